// The common coefficient, digits, a point and one to eight digits, read
// from one word and scaled in the steps text to real takes for it: the fast
// path of parse_real_image, inline so that the edge-line parser takes it
// with no call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "input/convert.h"
#include "input/swar.h"
#include "real/divide.h"
#include "real/positive.h"

namespace net {

// The Real that holds v < 2^40 exactly, v > 0, taken apart.
inline Positive exact_positive(uint64_t v) {
    const int b = 64 - std::countl_zero(v);  // 1..40
    return Positive{128 + b, v << (40 - b)};
}

namespace common_decimal {

// 10^0 .. 10^8: the weight of the digits before the point.
constexpr uint64_t DECIMAL_POWERS[swar::WORD + 1] = {1,      10,      100,      1000,     10000,
                                                     100000, 1000000, 10000000, 100000000};

// The common coefficient: digits, a point and one to eight digits, and
// nothing else, at most EXACT_DIGITS digits in all, in a text of at least
// eight characters.  Gives the digits as one integer and the count after the
// point, as the syntax pass of parse_real_image finds them; false for any
// other text.  The digits after the point are the text's last eight
// characters with the ones before them cleared.
inline bool digits(const char* s, size_t n, uint64_t& v, size_t& places) {
    if constexpr (!swar::USABLE) return false;
    if (n < swar::WORD) return false;
    size_t i = 0;
    uint64_t whole = 0;
    for (; i < n && is_digit(s[i]); ++i) whole = whole * 10 + unsigned(s[i] - '0');
    places = n - i - 1;
    if (i == n || s[i] != POINT || places == 0 || places > swar::WORD || i + places > EXACT_DIGITS)
        return false;
    const uint64_t w = swar::load(s + n - swar::WORD);
    if (swar::last_bytes(swar::non_digits(w), places) != 0) return false;
    v = whole * DECIMAL_POWERS[places] + swar::digits_value(swar::last_bytes(w, places));
    return true;
}

// A power of ten 10^p, p = 1..8, as scale by a power of ten divides by it:
// its exponent byte, its significand and the significand's reciprocal.  These
// powers lie below 2^40, so the powers-of-ten table gives them exactly and
// the entries here are the same.
struct SmallPower {
    int exp;
    uint64_t sig;
    uint64_t reciprocal;
};

constexpr SmallPower small_power(uint64_t power) {
    const int b = 64 - std::countl_zero(power);
    const uint64_t sig = power << (40 - b);  // above 2^39: the reciprocal fits
    return SmallPower{128 + b, sig, reciprocal_of(sig)};
}

constexpr SmallPower SMALL_POWERS[swar::WORD + 1] = {
    {},
    small_power(10),
    small_power(100),
    small_power(1000),
    small_power(10000),
    small_power(100000),
    small_power(1000000),
    small_power(10000000),
    small_power(100000000),
};

// scale10_image(exact_image(v), -places) for v < 2^40 and places = 1..8,
// taken in the same steps: the quotient of the significands through the
// reciprocal with its one correction, then the rounding of real divide.
inline uint64_t scaled(uint64_t v, size_t places) {
    if (v == 0) return 0;
    const Positive x = exact_positive(v);
    const SmallPower& d = SMALL_POWERS[places];
    return divide_image(0, x.E, d.exp, quotient41_by(x.m, d.sig, d.reciprocal));
}

}  // namespace common_decimal

// The image parse_real_image gives a text of the common form; false, and
// image untouched, for any other text.
inline bool common_decimal_image(const char* s, size_t n, uint64_t& image) {
    uint64_t v = 0;
    size_t places = 0;
    if (!common_decimal::digits(s, n, v, places)) return false;
    image = common_decimal::scaled(v, places);
    return true;
}

}  // namespace net
