// The operations of the program's 6-byte real (its format is in
// real/format.h, its rounding finishers in real/round.h).  Every operation
// is integer arithmetic on the unpacked parts, so the same bits come out on
// every machine.  The complete set: integer to real, multiply, divide,
// comparison, multiply by ten, addition, scale by a power of ten and
// fixed-point text.  Overflow is an image of its own, IMAGE_OVERFLOW, on
// the image forms, and nullopt on the forms that take and give a Real.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/limits.h"
#include "real/format.h"
#include "real/positive.h"
#include "real/round.h"

namespace net {

// Short-form product: t is the top 16 bits of the short factor, L the other
// significand, split into hi = L div 2^24, mid = (L div 2^8) mod 2^16 and
// lo = L mod 2^8:
//   Z = t * hi * 2^16 + t * mid + (t div 2^8) * lo
// where the first two terms are t * (L div 2^8).  The low byte of L meets
// only the high byte of t, so Z may lie up to 254 below (t * L) / 2^8.
inline uint64_t short_product(uint64_t t, uint64_t L) {
    return t * (L >> 8) + (t >> 8) * (L & 0xFF);
}

// The multiply before its rounding: the sign in its place, and the
// provisional exponent byte E and the 48-bit intermediate Z that round_step
// takes; `zero` for a zero factor, whose product is zero (E and Z then mean
// nothing).  Short form when one significand has its low 24 bits clear (the
// first factor when both have), full form otherwise.
struct Unrounded {
    bool zero;
    uint64_t sign;
    int E;
    uint64_t Z;
};

inline Unrounded mul_unrounded(uint64_t x, uint64_t y) {
    using namespace detail;
    if (image_exp(x) == 0 || image_exp(y) == 0) return Unrounded{true, 0, 0, 0};
    const uint64_t sign = (x ^ y) & IMAGE_SIGN;
    const int E = int(image_exp(x) + image_exp(y)) - 128;
    const uint64_t mx = image_sig(x);
    const uint64_t my = image_sig(y);
    uint64_t Z;
    if ((mx & LOW24) == 0) {
        Z = short_product(mx >> 24, my);
    } else if ((my & LOW24) == 0) {
        Z = short_product(my >> 24, mx);
    } else {
        // the exact 80-bit product cut to its top 48 bits
        Z = uint64_t((static_cast<unsigned __int128>(mx) * my) >> 32);
    }
    return Unrounded{false, sign, E, Z};
}

// real multiply on images.
inline uint64_t mul_image(uint64_t x, uint64_t y) {
    const Unrounded u = mul_unrounded(x, y);
    return u.zero ? 0 : round_image(u.sign, u.E, u.Z);
}

// The image of 1.0.  mul_image(x, ONE_IMAGE) is x itself, bit for bit, for
// every x whose zero is six zero bytes (as every result of the arithmetic
// is): 1.0 is a short factor, t = 2^15, and a non-zero x's significand m
// gives Z = 2^15 * (m div 2^8) + 2^7 * (m mod 2^8) = 2^7 * m, exactly, when x
// is the long factor, and Z = (m div 2^24) * 2^31 = 2^7 * m when x is short
// too.  Z has bit 46 highest, so the rounding step doubles it to 2^8 * m and
// lowers E = e + 129 - 128 to e; adding 128 changes no bit from 8 up: the
// exponent byte, fraction and sign of x come back unchanged.
constexpr uint64_t ONE_IMAGE = 0x81;

// integer to real: exact for every 32-bit value.
inline Real int_to_real(int32_t v) {
    if (v == 0) return REAL_ZERO;
    const unsigned sign = v < 0 ? 1u : 0u;
    // |v| taken unsigned, so the smallest value gives 2^31 without overflow
    const uint64_t a = sign ? uint64_t(0u - uint32_t(v)) : uint64_t(uint32_t(v));
    const int b = 64 - std::countl_zero(a);  // significant bits, 1..32
    return pack(sign, 128 + b, a << (40 - b));
}

// real multiply: nullopt is overflow (a magnitude of 2^127 or more after
// rounding); a product too small for the format is zero.
inline std::optional<Real> real_mul(Real x, Real y) {
    return to_real(mul_image(bits48(x), bits48(y)));
}

// real comparison: -1 when a is below b, 0 when equal, 1 when above.  Zero
// is below every positive value and above every negative one.  The program
// itself compares images by their order keys (real/order.h); this one, like
// real_div and real_add, is kept for the complete set of operations, which
// the tests use.
int real_cmp(Real a, Real b);

// real divide: the exactly rounded quotient; y must not be zero.  Kept for
// the complete set of operations: the program divides only by powers of
// ten, through scale10_image.
std::optional<Real> real_div(Real x, Real y);
// multiply by ten on images: |x| * 10, exactly rounded, never negative;
// zero stays zero.
inline uint64_t mul10_image(uint64_t x) {
    if (detail::image_exp(x) == 0) return 0;
    Positive p = unpack_positive(x);
    return mul10_positive(p) ? pack_positive(p) : IMAGE_OVERFLOW;
}

// real addition on images of two values that are each zero or positive.
inline uint64_t add_image(uint64_t x, uint64_t y) {
    using namespace detail;
    if (image_exp(y) == 0) return x;
    if (image_exp(x) == 0) return y;
    const uint64_t u = image_exp(y) > image_exp(x) ? y : x;  // the larger exponent
    const uint64_t v = u == x ? y : x;
    Positive sum = unpack_positive(u);
    return add_positive(sum, unpack_positive(v)) ? pack_positive(sum) : IMAGE_OVERFLOW;
}

// multiply by ten: |x| * 10, exactly rounded, never negative.
std::optional<Real> real_mul10(Real x);

// The powers of ten scale by a power of ten takes: 10^-38 .. 10^38.
constexpr int SCALE10_LIMIT = 38;

// scale by a power of ten: x * 10^n for n in -38..38 through the
// powers-of-ten table; nullopt for n outside that range or on overflow.
std::optional<Real> real_scale10(Real x, int n);

// scale by a power of ten on images: IMAGE_OVERFLOW for n outside -38..38
// or on overflow.
uint64_t scale10_image(uint64_t x, int n);

// real addition of two values that are each zero or positive.  Kept for
// the complete set of operations: the program adds on images (add_image).
std::optional<Real> real_add(Real x, Real y);

// Entry j is 10^(4j) rounded to the nearest Real.
extern const Real POWERS_OF_TEN[10];

// fixed-point text of x with width w and d decimals (a d above 11 acts as
// 11), blanks in front up to w characters, cut to 255 characters.  Writes
// into out (room for LINE_CAPACITY characters: a text is a line text) and returns the length.
size_t real_to_fixed(Real x, int w, int d, char* out);

}  // namespace net
