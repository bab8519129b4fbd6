#include "replay/text.h"

namespace net::replay {

namespace {

constexpr uint64_t FNV_OFFSET_BASIS = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

// SplitMix64's finalizer: its shifts and multipliers.
constexpr int MIX_SHIFT_1 = 30;
constexpr int MIX_SHIFT_2 = 27;
constexpr int MIX_SHIFT_3 = 31;
constexpr uint64_t MIX_MULTIPLIER_1 = 0xbf58476d1ce4e5b9ULL;
constexpr uint64_t MIX_MULTIPLIER_2 = 0x94d049bb133111ebULL;

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char FIRST_NON_ASCII = 0x80;

// The backslash form of a byte in a JSON string; 0 when it has none.
char short_escape(unsigned char byte) {
    switch (byte) {
        case '"': return '"';
        case '\\': return '\\';
        case '\r': return 'r';
        case '\n': return 'n';
        case '\t': return 't';
        default: return 0;
    }
}

void put_json_escape(std::string& text, unsigned char byte) {
    const char named = short_escape(byte);
    if (named != 0) {
        text += '\\';
        text += named;
        return;
    }
    // a control character, or the surrogate that stands for a stray byte
    text += byte < FIRST_NON_ASCII ? "\\u00" : "\\udc";
    put_hex_byte(text, byte, HexCase::LOWER);
}

}  // namespace

uint64_t fnv1a_64(std::string_view bytes) {
    uint64_t hash = FNV_OFFSET_BASIS;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= FNV_PRIME;
    }
    return hash;
}

uint64_t shard_hash(std::string_view path) {
    uint64_t hash = fnv1a_64(path);
    hash = (hash ^ (hash >> MIX_SHIFT_1)) * MIX_MULTIPLIER_1;
    hash = (hash ^ (hash >> MIX_SHIFT_2)) * MIX_MULTIPLIER_2;
    return hash ^ (hash >> MIX_SHIFT_3);
}

std::string json_string(std::string_view bytes) {
    std::string text = "\"";
    text.reserve(bytes.size() + 2);
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const size_t sequence = byte >= FIRST_NON_ASCII ? utf8_sequence(bytes.substr(i)) : 0;
        if (sequence > 0) {
            text.append(bytes.substr(i, sequence));
            i += sequence;
            continue;
        }
        if (byte < FIRST_PRINTABLE || byte >= FIRST_NON_ASCII || short_escape(byte) != 0)
            put_json_escape(text, byte);
        else
            text += static_cast<char>(byte);
        ++i;
    }
    return text + "\"";
}

}  // namespace net::replay
