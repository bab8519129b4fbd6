// A positive value taken apart, and the steps of multiply by ten and
// addition on it.  Text to real runs these digit by digit on one value,
// without packing it between the digits; the image forms in real/real.h
// are one step each.
#pragma once

#include <cstdint>

#include "real/format.h"
#include "real/round.h"

namespace net {

// x := |x| * 10 = 1.25 * |x| * 8, exactly rounded; false on an overflow.
inline bool mul10_positive(Positive& x) {
    const uint64_t V = x.m << 8;  // 48 bits, bit 47 set, a multiple of 4
    x = round_sum(x.E + 3, V + (V >> 2));
    return x.E <= 255;
}

// x := x + y for y no larger in exponent than x.  Below forty binary places
// apart the smaller is aligned to the larger and the sum rounded; farther
// apart the larger is the sum.  False on an overflow.
inline bool add_positive(Positive& x, Positive y) {
    const unsigned d = unsigned(x.E - y.E);
    if (d >= 40) return true;
    x = round_sum(x.E, (x.m << 8) + ((y.m << 8) >> d));
    return x.E <= 255;
}

// A non-zero image taken apart (its sign ignored), and put back together.
inline Positive unpack_positive(uint64_t image) {
    return Positive{int(detail::image_exp(image)), detail::image_sig(image)};
}

inline uint64_t pack_positive(Positive x) {
    return uint64_t(unsigned(x.E)) | ((x.m & FRACTION_MASK) << 8);
}

}  // namespace net
