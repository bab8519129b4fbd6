// The wide form of a product: the search's own way of holding a label's
// coefficient product, the multiply that takes and gives it, and the
// approximate key (real/approx.h) of a capacity times it.
//
// The wide form of a real is the bit pattern of the double of the same
// value.  The value is exact as a double: 40 significant bits fit in 53, and
// an exponent byte e in 1..255 is the double exponent field e + 894 (in
// 895..1149, far inside 1..2046); the fraction's 39 bits are the top 39 of
// the double's 52, the sign is the double's.  Zero is 0.  So the wide form
// is a one-to-one image of every real whose zero is six zero bytes (as every
// result of the arithmetic is), and the search, which multiplies a label's
// product by an edge's coefficient and then takes the double of a capacity
// times it, finds in it both the significand and the double without
// unpacking anything.
#pragma once

#include <bit>
#include <cstdint>

#include "real/approx.h"
#include "real/format.h"
#include "real/real.h"
#include "real/round.h"

namespace net {

// No real has this wide form (a double exponent field of all ones): it
// stands for an overflow.
constexpr uint64_t WIDE_OVERFLOW = ~uint64_t{0};

namespace detail {

constexpr uint64_t WIDE_SIGN = uint64_t{1} << 63;
constexpr unsigned WIDE_EXP_SHIFT = 52;
constexpr uint64_t WIDE_EXP_FIELD = 0x7FF;
// the fraction of an image (bits 8..46) moves up to the double's bits 13..51
constexpr unsigned WIDE_FRACTION_SHIFT = 5;
// the exponent field of the smallest and of the largest approximated
// exponent byte, 1 and APPROX_TOP_EXP
constexpr uint64_t WIDE_LOW_FIELD = 1 + DOUBLE_EXP_OFFSET;

// A significand placed in bits 24..63 of a word (its leading 1 in bit 63):
// a wide form moved up by 11 places (the sign, which lands on bit 63, is
// overwritten by the leading 1).  Bits 24..47 are the significand's low 24
// bits, which the short form looks at; in an image they are bits 8..31.
constexpr unsigned WIDE_TO_TOP = 11;
constexpr uint64_t TOP_LOW24 = LOW24 << 24;
constexpr uint64_t IMAGE_LOW24 = LOW24 << 8;
// An image's sign, bit 47, moved to a double's, bit 63.
constexpr unsigned IMAGE_SIGN_TO_WIDE = 16;

inline unsigned wide_field(uint64_t w) { return unsigned((w >> WIDE_EXP_SHIFT) & WIDE_EXP_FIELD); }

}  // namespace detail

// The wide form of the image of a real whose zero is 0, and the image of
// the wide form of a real (an overflow is neither: mul_wide_exact maps it).
inline uint64_t wide_of_image(uint64_t image) {
    using namespace detail;
    if (image_exp(image) == 0) return 0;
    return ((uint64_t(image_exp(image)) + DOUBLE_EXP_OFFSET) << WIDE_EXP_SHIFT) |
           ((image & IMAGE_FRACTION) << WIDE_FRACTION_SHIFT) |
           ((image & IMAGE_SIGN) << IMAGE_SIGN_TO_WIDE);
}

inline uint64_t image_of_wide(uint64_t w) {
    using namespace detail;
    if (w == 0) return 0;
    return (uint64_t(wide_field(w)) - DOUBLE_EXP_OFFSET) |
           ((w >> WIDE_FRACTION_SHIFT) & IMAGE_FRACTION) | ((w & WIDE_SIGN) >> IMAGE_SIGN_TO_WIDE);
}

// The wide form of 1.0 (ONE_IMAGE): the double 1.0.
constexpr uint64_t WIDE_ONE = uint64_t{1023} << 52;

// Whether a capacity times the real of wide form w has an approximate key:
// approximable(image_of_wide(w)), the exponent byte in 1..APPROX_TOP_EXP.
inline bool wide_approximable(uint64_t w) {
    using namespace detail;
    return wide_field(w) - unsigned(WIDE_LOW_FIELD) < APPROX_TOP_EXP;
}

// approx_value_key(q, image_of_wide(w)) for an approximable w.  The double
// d = q * w is rounded as q * |w| is (the rounding is symmetric), so its
// magnitude's bits are approx_value_key's; d is negative exactly where w is
// (a zero q gives -0.0, whose sign bit is set too), and then the sign bit
// and the complement of the magnitude, which the last step makes of the
// bits, are -1 less the magnitude as a signed number.
inline int64_t wide_value_key(uint16_t q, uint64_t w) {
    const auto d = std::bit_cast<uint64_t>(double(q) * std::bit_cast<double>(w));
    const uint64_t magnitude_mask = (uint64_t{0} - (d >> 63)) >> 1;  // ones below a set sign
    return int64_t(d ^ magnitude_mask);
}

// The product of wide form w (of a real) times the image y, as a wide
// form, where a capacity times it has an approximate key
// (wide_approximable): the fast path, which declines (false) elsewhere.
// It takes both factors non-zero and long (neither significand has its low
// 24 bits clear), and mul_image the full form, Z = (m1 * m2) div 2^32; with
// m1_top = m1 * 2^24 the 128-bit m1_top * m2 is m1 * m2 * 2^24, so Z is it
// div 2^56.
// The exponent byte of w is its field less 894, so the provisional exponent
// E is mul_image's.  round_step moves E by one at most (down by the shift,
// up by the carry), so for E in 2..APPROX_TOP_EXP - 1 the rounded exponent
// byte lies in 1..APPROX_TOP_EXP, where round_image's image is that byte,
// the fraction bits 8..46 of the rounded Z and the sign; elsewhere the fast
// path declines.  Here those are the exponent field, the fraction bits
// 13..51 and bit 63.  The rounded Z div 2^8 is the significand with its
// leading 1 in bit 39, or 2^40 on a carry (fraction 0, exponent one
// higher): moved up by 13, its leading 1 adds one to the field, or two on a
// carry, so the field is E less the shift plus 893 with it added.  The sign
// of the product is the sign bits' XOR.
inline bool mul_wide_approximable(uint64_t w, uint64_t y, uint64_t& product) {
    using namespace detail;
    const uint64_t m1_top = (w << WIDE_TO_TOP) | WIDE_SIGN;
    // a zero w is 0, whose significand reads as short
    if ((m1_top & TOP_LOW24) == 0 || (y & IMAGE_LOW24) == 0 || image_exp(y) == 0) return false;
    const int E = int(wide_field(w)) - int(DOUBLE_EXP_OFFSET) + int(image_exp(y)) - 128;
    if (unsigned(E - 2) >= APPROX_TOP_EXP - 2) return false;
    constexpr unsigned CUT = 56;
    uint64_t Z = uint64_t((static_cast<unsigned __int128>(m1_top) * image_sig(y)) >> CUT);
    // round_step's shift and rounding, its carry left in Z
    const unsigned low = unsigned(Z >> 47) ^ 1u;
    Z = (Z << low) + 128;
    constexpr unsigned SIG_TO_WIDE = 13;
    product = ((uint64_t(unsigned(E) - low) + DOUBLE_EXP_OFFSET - 1) << WIDE_EXP_SHIFT) +
              ((Z >> 8) << SIG_TO_WIDE) + ((w ^ (y << IMAGE_SIGN_TO_WIDE)) & WIDE_SIGN);
    return true;
}

// wide_of_image(mul_image(image_of_wide(w), y)) for a wide form w of a real:
// WIDE_OVERFLOW for an overflow.  The exact form is kept out of line, so
// that a caller's fast path shares nothing with it.
[[gnu::noinline, gnu::cold]] inline uint64_t mul_wide_exact(uint64_t w, uint64_t y) {
    const uint64_t image = mul_image(image_of_wide(w), y);
    return image == IMAGE_OVERFLOW ? WIDE_OVERFLOW : wide_of_image(image);
}

inline uint64_t mul_wide(uint64_t w, uint64_t y) {
    uint64_t product;
    if (mul_wide_approximable(w, y, product)) return product;
    return mul_wide_exact(w, y);
}

}  // namespace net
