// Real divide by a divisor known ahead: the quotient of the significands
// through the divisor's reciprocal, then divide's own rounding.  Scale by a
// power of ten divides this way by its powers, and text to real by the
// powers of its common coefficient.
#pragma once

#include <cstdint>

#include "real/round.h"

namespace net {

// floor(a * 2^41 / d) for a, d in [2^39, 2^40): a quotient of at most 42
// bits, taken in two 64-bit steps so that no step overflows.  Real divide's
// own quotient, and the exact form of quotient41_by below.
inline uint64_t quotient41(uint64_t a, uint64_t d) {
    const uint64_t n1 = a << 20;  // < 2^60
    const uint64_t q1 = n1 / d;
    const uint64_t r1 = n1 % d;    // < 2^40
    const uint64_t n2 = r1 << 21;  // < 2^61
    return (q1 << 21) + n2 / d;
}

// The reciprocal of a significand d in [2^39, 2^40): floor(2^103 / d), held
// to 2^64 - 1 for d = 2^39.
constexpr uint64_t reciprocal_of(uint64_t d) {
    const auto r = (static_cast<unsigned __int128>(1) << 103) / d;
    return r > UINT64_MAX ? UINT64_MAX : uint64_t(r);
}

// quotient41(a, d), by a multiplication.  With
// the reciprocal R = reciprocal_of(d), R lies in [2^103 / d - 1, 2^103 / d],
// so a * R / 2^62 lies in [a * 2^41 / d - a / 2^62, a * 2^41 / d]: since
// a < 2^40 makes a / 2^62 < 1, its floor, the estimate, is the quotient or
// one below it.  The remainder is then below 2 * d, never negative, and
// exact in 64-bit arithmetic (a * 2^41 < 2^81 taken mod 2^64 still gives
// the small difference), and one correction step always suffices.
inline uint64_t quotient41_by(uint64_t a, uint64_t d, uint64_t reciprocal) {
    uint64_t q = uint64_t((static_cast<unsigned __int128>(a) * reciprocal) >> 62);
    const uint64_t r = (a << 41) - q * d;  // mod 2^64: the true remainder, below 2 * d
    if (r >= d) ++q;
    return q;
}

// The image of the end of real divide once the quotient q of the
// significands is known: exponent bytes dividend_exp (dividend) and
// divisor_exp (divisor).
inline uint64_t divide_image(uint64_t sign, int dividend_exp, int divisor_exp, uint64_t q) {
    const int E = dividend_exp - divisor_exp + 129;
    // q has 41 or 42 bits; the six 1-bits below it never change the rounding
    const uint64_t Z = (q << 6) + 63;
    return round_image(sign, E, Z);
}

}  // namespace net
