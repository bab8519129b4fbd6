// The two rounding finishers of the real type.  Every operation ends in one
// of them: multiply and divide in round_image, which rounds a 48-bit
// intermediate; multiply by ten and addition in round_sum, which first
// halves a sum that carried into bit 48.  Both round half up on bit 7 of
// the intermediate, so a result is the intermediate's top 40 bits rounded
// to nearest, ties away from zero.
#pragma once

#include <cstdint>

#include "real/format.h"

namespace net {

// The rounding step that multiply and divide share.  Z is a 48-bit
// intermediate whose highest set bit is bit 47 or bit 46; E is the
// provisional exponent byte of a significand taken from bits 47..8 of Z.
// Afterwards bits 46..8 of Z are the rounded fraction (what lies above them
// is no longer meaningful); E may lie outside 1..255 (zero below, overflow
// above).
struct Rounded {
    int E;
    uint64_t Z;
};

inline Rounded round_step(int E, uint64_t Z) {
    // bit 46 highest: one place to the left (a 0 enters at the bottom)
    const unsigned low = unsigned(Z >> 47) ^ 1u;
    Z <<= low;
    E -= int(low);
    // round half up on bit 7.  A carry out of bit 47 leaves 2^48 plus less
    // than 128: the significand is 2^47 with E one higher, and its fraction,
    // all zeros, is what bits 46..8 already hold, so Z needs no shift.
    Z += 128;
    E += int(Z >> 48);
    return Rounded{E, Z};
}

// The image of the rounded result, sign being the sign bit in its place (0
// or IMAGE_SIGN): zero when E ends at 0 or below, IMAGE_OVERFLOW at 256 or
// above.
inline uint64_t round_image(uint64_t sign, int E, uint64_t Z) {
    const Rounded r = round_step(E, Z);
    // one test on the common path: E in 1..255
    if (unsigned(r.E - 1) >= 255u) [[unlikely]]
        return r.E <= 0 ? 0 : IMAGE_OVERFLOW;
    return uint64_t(unsigned(r.E)) | (r.Z & detail::IMAGE_FRACTION) | sign;
}

// A positive value as multiply by ten and addition work on it between
// steps: its exponent byte E (which may pass 255 only as an overflow) and
// its significand m in [2^39, 2^40).
struct Positive {
    int E;
    uint64_t m;
};

// The last step of multiply by ten and of addition: U is a 48- or 49-bit
// sum of the significands (taken from bits 47..8) whose exponent byte is E.
// A 49-bit U is halved (only a 0 or, for the addition, a bit below the
// rounding place is lost), then U is rounded half up on bit 7; a carry out
// of bit 47 leaves 2^48 exactly, which is 2^47 with E one higher.
inline Positive round_sum(int E, uint64_t U) {
    using namespace detail;
    constexpr uint64_t BIT48 = uint64_t{1} << 48;
    if (U >= BIT48) {
        U >>= 1;
        ++E;
    }
    U += 128;
    if (U >= BIT48) {
        U = BIT47;
        ++E;
    }
    return Positive{E, U >> 8};
}

}  // namespace net
