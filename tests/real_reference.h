// An exact model of the 6-byte real for the tests, written apart from the
// program's arithmetic: a value is an integer times a power of two (or a
// ratio of integers), rounded once to 40 significant bits with halves away
// from zero, then placed in the format's exponent range.  The one operation
// that is not exactly rounded, the short form of multiply, is modelled bit
// for bit from the exact product and the one term that form leaves out.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "real/real.h"

namespace net::test {

using u128 = unsigned __int128;

// The random checks take fewer operands under the sanitizers, which make
// every step many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// A Real written as its six bytes, byte 0 (the exponent) first.
constexpr Real bytes(int b0, int b1, int b2, int b3, int b4, int b5) {
    return Real{{uint8_t(b0), uint8_t(b1), uint8_t(b2), uint8_t(b3), uint8_t(b4), uint8_t(b5)}};
}

using Rng = std::mt19937_64;

inline int uniform(Rng& g, int lo, int hi) { return lo + int(g() % uint64_t(hi - lo + 1)); }

// A random 32-bit integer of any length, either sign: every bit count
// equally likely, so short and long values both come up often.
inline int32_t random_int32(Rng& g) {
    uint32_t bits = uint32_t(g()) >> uniform(g, 0, 31);
    if (g() & 1) bits = 0u - bits;
    return int32_t(bits);
}

constexpr uint64_t TOP_BIT = uint64_t{1} << 39;  // the implied leading 1
constexpr uint64_t SIG_LIMIT = uint64_t{1} << 40;

inline int bit_length(u128 v) {
    const uint64_t hi = uint64_t(v >> 64);
    if (hi != 0) return 128 - std::countl_zero(hi);
    return 64 - std::countl_zero(uint64_t(v));
}

// A Real from sign, exponent byte (1..255) and 40-bit significand, packed by
// hand so that the tests do not lean on the program's own packing.
inline Real make_real(unsigned sign, int exp, uint64_t sig) {
    const uint64_t fraction = sig - TOP_BIT;
    Real r{};
    r.b[0] = uint8_t(exp);
    for (int i = 0; i < 4; ++i) r.b[1 + i] = uint8_t(fraction >> (8 * i));
    r.b[5] = uint8_t((fraction >> 32) & 0x7F) | uint8_t(sign ? 0x80 : 0);
    return r;
}

struct Decoded {
    unsigned sign;
    int exp;       // 0 for zero
    uint64_t sig;  // 0 for zero
};

inline Decoded decode(Real x) {
    if (x.b[0] == 0) return {0, 0, 0};
    uint64_t fraction = uint64_t(x.b[5] & 0x7F) << 32;
    for (int i = 0; i < 4; ++i) fraction |= uint64_t(x.b[1 + i]) << (8 * i);
    return {unsigned(x.b[5] >> 7), x.b[0], fraction | TOP_BIT};
}

inline bool same_bytes(Real a, Real b) { return std::memcmp(a.b, b.b, 6) == 0; }

inline std::string hex(Real x) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", x.b[0], x.b[1], x.b[2],
                  x.b[3], x.b[4], x.b[5]);
    return text;
}

inline std::string hex(const std::optional<Real>& x) { return x ? hex(*x) : "overflow"; }

// The rounded magnitude of an exact value, with the exponent not yet bounded.
struct Exact {
    int exp = 0;        // exponent byte the rounded value would have
    uint64_t sig = 0;   // rounded 40-bit significand
    bool exact = true;  // no non-zero bit was rounded away

    bool underflows() const { return exp <= 0; }
    bool overflows() const { return exp >= 256; }

    // Position among all magnitudes (neighbours differ by 1), the exponent
    // unbounded, so results either side of the range limits stay comparable.
    int64_t key() const { return int64_t(exp) * int64_t(TOP_BIT) + int64_t(sig - TOP_BIT); }

    // The Real the format holds: zero below 2^-128, nullopt at 2^127 or more.
    std::optional<Real> real(unsigned sign) const {
        if (underflows()) return Real{};
        if (overflows()) return std::nullopt;
        return make_real(sign, exp, sig);
    }
};

// (q + f) * 2^s rounded, for an integer q > 0 and some f in [0, 1) that is
// non-zero exactly when `sticky`.  Rounding up whenever the dropped part is at
// least half a unit is the same as rounding the exact value half away from
// zero, because f never reaches the next integer.
inline Exact round_exact(u128 q, int s, bool sticky = false) {
    Exact r;
    const int shift = bit_length(q) - 40;
    if (shift <= 0) {
        r.sig = uint64_t(q) << -shift;
        r.exact = !sticky;
    } else {
        const u128 dropped = q & ((u128(1) << shift) - 1);
        r.sig = uint64_t(q >> shift);
        r.exact = dropped == 0 && !sticky;
        if (dropped >= (u128(1) << (shift - 1))) ++r.sig;
    }
    // value = sig * 2^(shift + s) = sig * 2^(exp - 168)
    r.exp = shift + s + 168;
    if (r.sig == SIG_LIMIT) {
        r.sig = TOP_BIT;
        ++r.exp;
    }
    return r;
}

// num / den * 2^s rounded; num, den > 0 and below 2^127.  Long division
// takes the quotient to at least 41 bits, the rest of it becomes the sticky
// bit.
inline Exact round_ratio(u128 num, u128 den, int s) {
    const int lift = 127 - bit_length(num);
    const u128 n = num << lift;
    u128 q = n / den;
    u128 rem = n % den;
    int k = lift;
    while (bit_length(q) < 41) {
        rem <<= 1;
        q <<= 1;
        if (rem >= den) {
            rem -= den;
            q |= 1;
        }
        ++k;
    }
    return round_exact(q, s - k, rem != 0);
}

// Whether a significand can be the short factor of a product: its low 24
// bits are clear, so only its top 16 bits take part.
inline bool is_short_sig(uint64_t sig) { return (sig & ((uint64_t{1} << 24) - 1)) == 0; }

// The exactly rounded product x * y.
inline std::optional<Real> rounded_product(Real x, Real y) {
    const Decoded a = decode(x);
    const Decoded b = decode(y);
    if (a.exp == 0 || b.exp == 0) return Real{};
    return round_exact(u128(a.sig) * b.sig, a.exp + b.exp - 336).real(a.sign ^ b.sign);
}

// The product as the program forms it, bit for bit.  With neither factor
// short it is the exactly rounded product.  With a short one, whose top 16
// bits are t, the long significand L is taken a byte at a time below its top
// 16 bits, and the partial product of t's low byte with L's low byte never
// enters the sum: the exact product t * L less that one term, in units of
// 2^8, is what gets rounded.  The dropped term is below 2^16, so at most two
// units of the last place come off, and none when either byte is 0.
inline std::optional<Real> model_product(Real x, Real y) {
    Decoded a = decode(x);
    Decoded b = decode(y);
    if (a.exp == 0 || b.exp == 0) return Real{};
    if (!is_short_sig(a.sig) && !is_short_sig(b.sig)) return rounded_product(x, y);
    if (!is_short_sig(a.sig)) std::swap(a, b);  // a is the short factor
    const u128 t = a.sig >> 24;
    const u128 dropped = (t & 0xFF) * (b.sig & 0xFF);
    const u128 sum = (t * b.sig - dropped) >> 8;  // exact: the rest is a multiple of 2^8
    // the value is sum * 2^8 * 2^24 * 2^(e1 - 168) * 2^(e2 - 168)
    return round_exact(sum, a.exp + b.exp - 304).real(a.sign ^ b.sign);
}

inline u128 pow10_u128(int n) {
    u128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// The Real nearest to num / den (num > 0), as the format holds it.
inline std::optional<Real> nearest(u128 num, u128 den, unsigned sign = 0) {
    return round_ratio(num, den, 0).real(sign);
}

}  // namespace net::test
