/*
 * Shows arbitrary bytes as printable text and measures the UTF-8 in them. A table keyed by the
 * lead byte feeds the check of one sequence, and the character count walks a text by the lengths
 * that check returns. Escaping tries a backslash letter, then printable ASCII, then hexadecimal.
 */
#include "report/escape.h"

#include <algorithm>

namespace net {

namespace {

constexpr char UPPER_HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char LOWER_HEX_DIGITS[] = "0123456789abcdef";
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;

constexpr unsigned char FIRST_NON_ASCII = 0x80;
constexpr unsigned char CONTINUATION_MASK = 0xC0;

// The range the byte after a UTF-8 lead byte must lie in, and the length
// of the whole sequence; length 0 for a byte that leads none.
struct Lead {
    unsigned char low;
    unsigned char high;
    size_t length;
};

// The narrowed second-byte ranges after 0xE0 and 0xF0 keep out overlong forms, as does leaving out
// 0xC0 and 0xC1. 0xED must be tested before the range 0xE1 to 0xEF, which contains it.
Lead utf8_lead(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {0x80, 0xBF, 2};
    if (byte == 0xE0) return {0xA0, 0xBF, 3};
    if (byte == 0xED) return {0x80, 0x9F, 3};  // no surrogates
    if (byte >= 0xE1 && byte <= 0xEF) return {0x80, 0xBF, 3};
    if (byte == 0xF0) return {0x90, 0xBF, 4};
    if (byte >= 0xF1 && byte <= 0xF3) return {0x80, 0xBF, 4};
    if (byte == 0xF4) return {0x80, 0x8F, 4};  // nothing above U+10FFFF
    return {0, 0, 0};
}

}  // namespace

size_t utf8_sequence(std::string_view rest) {
    if (rest.empty()) return 0;
    const Lead lead = utf8_lead(static_cast<unsigned char>(rest[0]));
    // The size test must come before rest[1] and the later bytes are read.
    if (lead.length == 0 || rest.size() < lead.length) return 0;
    const auto second = static_cast<unsigned char>(rest[1]);
    if (second < lead.low || second > lead.high) return 0;
    for (size_t i = 2; i < lead.length; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & CONTINUATION_MASK) != FIRST_NON_ASCII) return 0;
    }
    return lead.length;
}

size_t characters(std::string_view bytes) {
    size_t count = 0;
    // A length of 0 is raised to 1 so that the walk moves on: the bytes 61 C3 A9 FF advance by 1,
    // 2 and 1 and count as 3.
    for (size_t i = 0; i < bytes.size(); ++count)
        i += std::max<size_t>(utf8_sequence(bytes.substr(i)), 1);
    return count;
}

void put_hex_byte(std::string& text, unsigned char byte, HexCase letters) {
    const char* digits = letters == HexCase::UPPER ? UPPER_HEX_DIGITS : LOWER_HEX_DIGITS;
    text += digits[byte >> 4];
    text += digits[byte & 0xFu];
}

char backslash_letter(unsigned char byte, char quote) {
    if (quote != 0 && byte == static_cast<unsigned char>(quote)) return quote;
    switch (byte) {
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\\': return '\\';
        default: return 0;
    }
}

std::string escape_bytes(std::string_view bytes, char quote) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char letter = backslash_letter(byte, quote);
        // The letter goes first because the backslash and the quote are printable too and would
        // pass unescaped in the next branch.
        if (letter != 0) {
            text += '\\';
            text += letter;
        } else if (byte >= FIRST_PRINTABLE && byte < DELETE) {
            text += c;
        } else {
            text += "\\x";
            put_hex_byte(text, byte, HexCase::UPPER);
        }
    }
    return text;
}

}  // namespace net
