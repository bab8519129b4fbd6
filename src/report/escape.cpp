#include "report/escape.h"

namespace net {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;

// The letter of a byte's short escape; 0 when it has none.
char short_escape(unsigned char byte) {
    switch (byte) {
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\\': return '\\';
        default: return 0;
    }
}

}  // namespace

std::string escape_bytes(std::string_view bytes, char quote) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char letter = quote != 0 && c == quote ? quote : short_escape(byte);
        if (letter != 0) {
            text += '\\';
            text += letter;
        } else if (byte >= FIRST_PRINTABLE && byte < DELETE) {
            text += c;
        } else {
            text += "\\x";
            text += HEX_DIGITS[byte >> 4];
            text += HEX_DIGITS[byte & 0xFu];
        }
    }
    return text;
}

}  // namespace net
