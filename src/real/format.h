// The program's 6-byte real: exponent byte biased by 129 (0 = zero), a
// 39-bit fraction with an implied leading 1, the sign in the top bit of the
// last byte.  This header holds the storage format and its 48-bit images;
// real/real.h holds the operations.
//
// Byte layout (byte 0 first):
//   0      exponent e, biased by 129; 0 means zero
//   1..4   fraction bits 0..31
//   5      bits 0..6: fraction bits 32..38; bit 7: sign (1 = negative)
//
// The significand m is the 40-bit integer 2^39 + fraction; the magnitude is
// m * 2^(e - 168).  Zero is always stored as six zero bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace net {

struct Real {
    uint8_t b[6];
};
static_assert(sizeof(Real) == 6 && alignof(Real) == 1);

// The parts the arithmetic works on.  For a non-zero value sig lies in
// [2^39, 2^40); for zero every field is 0.
struct RealParts {
    unsigned sign;  // 0 or 1
    int exp;        // exponent byte, 0..255
    uint64_t sig;   // 40-bit significand with the leading 1 restored
};

constexpr uint64_t SIG_TOP = uint64_t{1} << 39;
constexpr uint64_t FRACTION_MASK = SIG_TOP - 1;

constexpr Real REAL_ZERO{};

constexpr bool is_zero(Real x) { return x.b[0] == 0; }
constexpr bool sign_bit(Real x) { return (x.b[5] & 0x80u) != 0; }

// The six bytes as one little-endian 48-bit number.
inline uint64_t bits48(Real x) {
    uint32_t lo;
    uint16_t hi;
    std::memcpy(&lo, x.b, 4);
    std::memcpy(&hi, x.b + 4, 2);
    if constexpr (std::endian::native == std::endian::little) {
        return uint64_t(lo) | (uint64_t(hi) << 32);
    } else {
        uint64_t v = 0;
        for (int i = 5; i >= 0; --i) v = (v << 8) | x.b[i];
        return v;
    }
}

inline Real from_bits48(uint64_t v) {
    Real r;
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t lo = uint32_t(v);
        const uint16_t hi = uint16_t(v >> 32);
        std::memcpy(r.b, &lo, 4);
        std::memcpy(r.b + 4, &hi, 2);
    } else {
        for (int i = 0; i < 6; ++i) r.b[i] = uint8_t(v >> (8 * i));
    }
    return r;
}

// The parts of a Real given as its 48-bit image.
inline RealParts unpack_image(uint64_t v) {
    if ((v & 0xFFu) == 0) return RealParts{0, 0, 0};
    return RealParts{unsigned(v >> 47) & 1u, int(v & 0xFFu), ((v >> 8) & FRACTION_MASK) | SIG_TOP};
}

inline RealParts unpack(Real x) { return unpack_image(bits48(x)); }

// exp must be 1..255 and sig in [2^39, 2^40).
inline Real pack(unsigned sign, int exp, uint64_t sig) {
    return from_bits48(uint64_t(unsigned(exp)) | ((sig & FRACTION_MASK) << 8) |
                       (uint64_t(sign) << 47));
}

// The arithmetic works on 48-bit images: one register per value, and no
// byte store between the steps.  IMAGE_OVERFLOW stands for an overflow; no
// Real has that image.
constexpr uint64_t IMAGE_OVERFLOW = ~uint64_t{0};
constexpr uint64_t IMAGE_SIGN = uint64_t{1} << 47;

namespace detail {

constexpr uint64_t BIT47 = uint64_t{1} << 47;
constexpr uint64_t LOW24 = (uint64_t{1} << 24) - 1;
// bits 8..46 of a rounded intermediate: the fraction, already in its place
// in the image
constexpr uint64_t IMAGE_FRACTION = FRACTION_MASK << 8;

inline unsigned image_exp(uint64_t v) { return unsigned(v & 0xFFu); }

// The significand with its leading 1.  The sign bit lands on bit 39, where
// the leading 1 goes anyway.
inline uint64_t image_sig(uint64_t v) { return (v >> 8) | SIG_TOP; }

}  // namespace detail

// An image as a Real; nullopt for an overflow.
inline std::optional<Real> to_real(uint64_t image) {
    if (image == IMAGE_OVERFLOW) return std::nullopt;
    return from_bits48(image);
}

}  // namespace net
