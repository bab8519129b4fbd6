// Eight characters at a time: a text's bytes as one 64-bit word, the first
// character in the lowest byte.  The helpers hold only on a little-endian
// machine; the callers test for it and otherwise take their byte-by-byte
// path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace net::swar {

constexpr bool USABLE = std::endian::native == std::endian::little;

constexpr size_t WORD = 8;
constexpr uint64_t ONES = 0x0101010101010101u;
constexpr uint64_t HIGH = 0x8080808080808080u;
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;

// The eight bytes at p; all of them must lie inside the text.
inline uint64_t load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, WORD);
    return w;
}

// The top bit of each byte set exactly where w holds a byte that is not a
// decimal digit.  The low seven bits of every byte are added to without a
// carry into the next byte (0x7F + 0x50 < 0x100), so each byte is judged on
// its own: above '9' when adding 0x46 reaches 0x80, below '0' when adding
// 0x50 does not, and any byte with its top bit set.
inline uint64_t non_digits(uint64_t w) {
    const uint64_t low = w & LOW7;
    const uint64_t above_nine = low + ONES * (0x80 - '9' - 1);
    const uint64_t from_zero = low + ONES * (0x80 - '0');
    return (above_nine | ~from_zero | w) & HIGH;
}

// The top bit set in the lowest byte of w that equals c, and perhaps in
// bytes above it (a borrow runs upwards from that byte only): only the
// lowest mark counts.  0 when no byte of w equals c.
inline uint64_t first_byte_marks(uint64_t w, uint8_t c) {
    const uint64_t x = w ^ (ONES * c);  // zero bytes where w holds c
    return (x - ONES) & ~x & HIGH;
}

// The number of bytes of w before the first one whose top bit is set in
// mask; mask must not be 0.
inline size_t first_marked(uint64_t mask) { return size_t(std::countr_zero(mask)) / 8; }

// The bytes of w from the (8 - k)-th on kept, the lower ones cleared: the
// last k characters; k is 1..8.
inline uint64_t last_bytes(uint64_t w, size_t k) { return w & (~uint64_t{0} << (8 * (WORD - k))); }

// The decimal value of eight digit characters, the first the most
// significant; a byte cleared to 0 counts as a leading zero digit.  Each step
// joins neighbouring groups: digit pairs, then groups of four, then eight.
inline uint32_t digits_value(uint64_t w) {
    uint64_t v = w & (ONES * 0x0F);
    v = (v * (10 * 0x100 + 1)) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * (100 * 0x10000 + 1)) >> 16;
    v = ((v & 0x0000FFFF0000FFFFu) * (10000 * 0x100000000u + 1)) >> 32;
    return uint32_t(v);
}

}  // namespace net::swar
