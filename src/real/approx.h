// Approximate order keys of values: what the search compares first, so that
// the exact value key (real/order.h), a short-form multiply and its rounding,
// is formed only when two values lie too close for the approximation to
// tell them apart.
//
// A value here is always a capacity q (0..65535) times a product y, as
// capacity_mul_key(q, y) forms it.  Its approximate key is the order of the
// double D = q * y (y is exact as a double: 40 significant bits, an exponent
// far inside double's range; D is rounded once) as one signed number: the
// bits of |D|, or -1 less them for a negative y.  Among doubles that order
// is exact.
//
// The bound.  Let X = q * y exactly and V the value of capacity_mul_key(q, y)
// (the key's real), both taken with an unbounded exponent.  With b the bit
// length of q, t = q * 2^(16 - b) (16 bits, t >= 2^15) and L the significand
// of y (40 bits, L >= 2^39), the short form gives Z with
//     t * L / 2^8 - 255 < Z <= t * L / 2^8,   2^46 <= t * L / 2^8 < 2^48
// (short_product in real/real.h: the low byte of L meets only the high byte
// of t, which loses (L mod 2^8) * (t mod 2^8) / 2^8 <= 255^2 / 2^8 < 255),
// and the rounding step moves Z by at most half its unit, 128 (64 when bit
// 46 is Z's highest).  So |V - X| < 383 * 2^-46 * X < 2^-37.4 * X, and
// |D - X| <= 2^-53 * X, hence |D - V| < 2^-37 * min(|D|, |V|).  D and V have
// the sign of y (or are zero); between min(|D|, |V|) and max(|D|, |V|)
// doubles lie at least 2^-53 * min(|D|, |V|) apart and consecutive doubles
// of one sign have consecutive keys, so the keys of D and V differ by at
// most 2^16 <= APPROX_ERROR.
//
// That holds when V is neither zero by underflow nor an overflow, which
// approximable(y) makes sure of by y's exponent byte e: the key's exponent
// byte is b + e before the rounding step, which moves it by one at most, so
// for e in 1..APPROX_TOP_EXP and b in 1..16 it ends in 1..255, where V is
// the key's exact value.  A zero capacity gives D = 0 and V = 0, whose
// keys differ by 1 at most.  For a larger e, or a zero y, the exact key
// must be formed.
#pragma once

#include <bit>
#include <cstdint>

#include "real/format.h"
#include "real/order.h"

namespace net {

// The largest distance between an approximate key and the key of the
// exact value (exact_approx_key); the bound above gives 2^16.  Every
// approximate key lies within +-2^62.2.
constexpr int64_t APPROX_ERROR = int64_t{1} << 17;

namespace detail {

// The largest exponent byte of y for which D is taken: 255 less the 16
// bits of the largest capacity, less the carry of the rounding step.
constexpr unsigned APPROX_TOP_EXP = 255 - 16 - 1;

// The exponent field of a double is the exponent byte plus this.
constexpr int64_t DOUBLE_EXP_OFFSET = 1023 - 129;

}  // namespace detail

// The magnitude of a non-zero image as a double, exactly.
inline double image_magnitude(uint64_t y) {
    using namespace detail;
    const uint64_t bits =
        ((uint64_t(image_exp(y)) + DOUBLE_EXP_OFFSET) << 52) | ((y & IMAGE_FRACTION) << 5);
    return std::bit_cast<double>(bits);
}

// Whether y's value times any capacity has an approximate key: y non-zero,
// its exponent byte at most APPROX_TOP_EXP.
inline bool approximable(uint64_t y) { return detail::image_exp(y) - 1 < detail::APPROX_TOP_EXP; }

// The approximate key of capacity_mul_key(q, y) (within APPROX_ERROR of
// exact_approx_key of it) for an approximable y: the bits of |D| = q * |y|,
// and for a negative y -1 less them (their complement), which orders
// negative doubles as the bits of positive ones order positive doubles.
inline int64_t approx_value_key(uint16_t q, uint64_t y) {
    const auto mag = std::bit_cast<uint64_t>(double(q) * image_magnitude(y));
    const uint64_t negative = uint64_t{0} - ((y >> 47) & 1);  // all ones for a negative y
    return int64_t(mag ^ negative);
}

// The approximate key of the exact value of an order key: the key itself
// in the double's layout (exponent byte and fraction moved up to the
// double's places), so no distance at all.
inline int64_t exact_approx_key(int64_t key) {
    if (key == 0) return 0;
    const int64_t mag = ((key < 0 ? -key : key) << 13) + (detail::DOUBLE_EXP_OFFSET << 52);
    return key < 0 ? -1 - mag : mag;
}

// How two values compare by their approximate keys, each within
// APPROX_ERROR of its exact one: a clear answer when the keys lie farther
// apart than twice that, otherwise CLOSE (the exact keys must decide).
enum class Closeness { ABOVE, NOT_ABOVE, CLOSE };

inline Closeness approx_compare(int64_t a, int64_t b) {
    // |b| < 2^62.2, so b +- 2 * APPROX_ERROR does not overflow
    if (a > b + 2 * APPROX_ERROR) return Closeness::ABOVE;
    if (a < b - 2 * APPROX_ERROR) return Closeness::NOT_ABOVE;
    return Closeness::CLOSE;
}

}  // namespace net
