// The order of reals as one signed number, which is how the search compares
// the values of labels: a single integer compare instead of a real
// comparison, with the same answer.
#pragma once

#include <bit>
#include <cstdint>

#include "real/real.h"
#include "real/round.h"

namespace net {

// The order of values as one signed number: the exponent byte above the
// fraction bits, zero as 0, negated for a negative value.  Order keys lie
// within +-2^47; KEY_OVERFLOW stands for an overflow.
constexpr int64_t KEY_OVERFLOW = INT64_MIN;

inline int64_t order_key(uint64_t image) {
    if (detail::image_exp(image) == 0) return 0;
    const int64_t mag = int64_t(((image & 0xFFu) << 39) | ((image >> 8) & FRACTION_MASK));
    return (image & IMAGE_SIGN) ? -mag : mag;
}

// The order key of the rounded result (round_image's value), formed
// straight from the rounding step without packing the image first: this
// is the search's inner step, and the packed image is never needed there.
inline int64_t round_key(uint64_t sign, int E, uint64_t Z) {
    const Rounded r = round_step(E, Z);
    if (r.E <= 0) return 0;
    if (r.E >= 256) return KEY_OVERFLOW;
    const int64_t mag = int64_t((uint64_t(unsigned(r.E)) << 39) | ((r.Z >> 8) & FRACTION_MASK));
    return sign ? -mag : mag;
}

// A capacity (integer to real of a 16-bit value: exact, and always a short
// factor) times y, as the order key of the product: the key of
// real_mul(int_to_real(q), y), or KEY_OVERFLOW.
inline int64_t capacity_mul_key(uint16_t q, uint64_t y) {
    using namespace detail;
    if (q == 0 || image_exp(y) == 0) return 0;
    const int b = 32 - std::countl_zero(uint32_t(q));  // 1..16 significant bits
    const uint64_t t = uint64_t(q) << (16 - b);        // the top 16 bits of q's significand
    const int E = (128 + b) + int(image_exp(y)) - 128;
    return round_key(y & IMAGE_SIGN, E, short_product(t, image_sig(y)));
}

}  // namespace net
