// The program's 6-byte real: exponent byte biased by 129 (0 = zero), a
// 39-bit fraction with an implied leading 1, the sign in the top bit of the
// last byte.  Every operation is integer arithmetic on the unpacked parts, so
// the same bits come out on every machine.
//
// Byte layout (byte 0 first):
//   0      exponent e, biased by 129; 0 means zero
//   1..4   fraction bits 0..31
//   5      bits 0..6: fraction bits 32..38; bit 7: sign (1 = negative)
//
// The significand m is the 40-bit integer 2^39 + fraction; the magnitude is
// m * 2^(e - 168).  Zero is always stored as six zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace net {

struct REAL {
    uint8_t b[6];
};
static_assert(sizeof(REAL) == 6 && alignof(REAL) == 1);

// The parts the arithmetic works on.  For a non-zero value sig lies in
// [2^39, 2^40); for zero every field is 0.
struct RealParts {
    unsigned sign;  // 0 or 1
    int exp;        // exponent byte, 0..255
    uint64_t sig;   // 40-bit significand with the leading 1 restored
};

constexpr uint64_t SIG_TOP = uint64_t{1} << 39;
constexpr uint64_t FRACTION_MASK = SIG_TOP - 1;

constexpr REAL REAL_ZERO{};

constexpr bool is_zero(REAL x) { return x.b[0] == 0; }
constexpr bool sign_bit(REAL x) { return (x.b[5] & 0x80u) != 0; }

// The six bytes as one little-endian 48-bit number.
constexpr uint64_t bits48(REAL x) {
    uint64_t v = 0;
    for (int i = 5; i >= 0; --i) v = (v << 8) | x.b[i];
    return v;
}

constexpr REAL from_bits48(uint64_t v) {
    REAL r{};
    for (int i = 0; i < 6; ++i) r.b[i] = uint8_t(v >> (8 * i));
    return r;
}

constexpr RealParts unpack(REAL x) {
    if (is_zero(x)) return RealParts{0, 0, 0};
    const uint64_t v = bits48(x);
    return RealParts{unsigned(v >> 47) & 1u, int(v & 0xFFu), ((v >> 8) & FRACTION_MASK) | SIG_TOP};
}

// exp must be 1..255 and sig in [2^39, 2^40).
constexpr REAL pack(unsigned sign, int exp, uint64_t sig) {
    return from_bits48(uint64_t(unsigned(exp)) | ((sig & FRACTION_MASK) << 8) |
                       (uint64_t(sign) << 47));
}

// integer to real: exact for every 32-bit value.
REAL int_to_real(int32_t v);

// real multiply: short form when one significand has its low 24 bits clear,
// full form otherwise.  nullopt is overflow (a magnitude of 2^127 or more
// after rounding); a product too small for the format is zero.
std::optional<REAL> real_mul(REAL x, REAL y);

// real divide: the exactly rounded quotient; y must not be zero.
std::optional<REAL> real_div(REAL x, REAL y);

// multiply by ten: |x| * 10, exactly rounded, never negative.
std::optional<REAL> real_mul10(REAL x);

// scale by a power of ten: x * 10^n for n in -38..38 through the
// powers-of-ten table; nullopt for n outside that range or on overflow.
std::optional<REAL> real_scale10(REAL x, int n);

// real addition of two values that are each zero or positive.
std::optional<REAL> real_add(REAL x, REAL y);

// real comparison: -1 when a is below b, 0 when equal, 1 when above.
int real_cmp(REAL a, REAL b);

// Entry j is 10^(4j) rounded to the nearest REAL.
extern const REAL POWERS_OF_TEN[10];

// The longest text fixed-point text ever gives: the capacity of a line text.
constexpr size_t TEXT_CAPACITY = 255;

// fixed-point text of x with width w and d decimals (a d above 11 acts as
// 11), blanks in front up to w characters, cut to 255 characters.  Writes
// into out (room for TEXT_CAPACITY characters) and returns the length.
size_t real_to_fixed(REAL x, int w, int d, char* out);

}  // namespace net
