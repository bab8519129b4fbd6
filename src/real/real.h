// The program's 6-byte real: exponent byte biased by 129 (0 = zero), a
// 39-bit fraction with an implied leading 1, the sign in the top bit of the
// last byte.  Every operation is integer arithmetic on the unpacked parts, so
// the same bits come out on every machine.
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

struct REAL {
    uint8_t b[6];
};
static_assert(sizeof(REAL) == 6 && alignof(REAL) == 1);

// The parts the arithmetic works on.  For a non-zero value sig lies in
// [2^39, 2^40); for zero every field is 0.
struct RealParts {
    unsigned sign;  // 0 or 1
    int exp;        // exponent byte, 0..255
    uint64_t sig;   // 40-bit significand with the leading 1 restored
};

constexpr uint64_t SIG_TOP = uint64_t{1} << 39;
constexpr uint64_t FRACTION_MASK = SIG_TOP - 1;

constexpr REAL REAL_ZERO{};

constexpr bool is_zero(REAL x) { return x.b[0] == 0; }
constexpr bool sign_bit(REAL x) { return (x.b[5] & 0x80u) != 0; }

// The six bytes as one little-endian 48-bit number.
inline uint64_t bits48(REAL x) {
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

inline REAL from_bits48(uint64_t v) {
    REAL r;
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

// The parts of a REAL given as its 48-bit image.
inline RealParts unpack_image(uint64_t v) {
    if ((v & 0xFFu) == 0) return RealParts{0, 0, 0};
    return RealParts{unsigned(v >> 47) & 1u, int(v & 0xFFu), ((v >> 8) & FRACTION_MASK) | SIG_TOP};
}

inline RealParts unpack(REAL x) { return unpack_image(bits48(x)); }

// exp must be 1..255 and sig in [2^39, 2^40).
inline REAL pack(unsigned sign, int exp, uint64_t sig) {
    return from_bits48(uint64_t(unsigned(exp)) | ((sig & FRACTION_MASK) << 8) |
                       (uint64_t(sign) << 47));
}

// The arithmetic works on 48-bit images: one register per value, and no
// byte store between the steps.  IMAGE_OVERFLOW stands for an overflow; no
// REAL has that image.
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
    if (r.E <= 0) return 0;
    if (r.E >= 256) return IMAGE_OVERFLOW;
    return uint64_t(unsigned(r.E)) | (r.Z & detail::IMAGE_FRACTION) | sign;
}

// The order of values as one signed number: the exponent byte above the
// fraction bits, zero as 0, negated for a negative value.  Order keys lie
// within +-2^47; KEY_OVERFLOW stands for an overflow.
constexpr int64_t KEY_OVERFLOW = INT64_MIN;

inline int64_t order_key(uint64_t image) {
    if (detail::image_exp(image) == 0) return 0;
    const int64_t mag = int64_t(((image & 0xFFu) << 39) | ((image >> 8) & FRACTION_MASK));
    return (image & IMAGE_SIGN) ? -mag : mag;
}

// The order key of the rounded result, without packing it first.
inline int64_t round_key(uint64_t sign, int E, uint64_t Z) {
    const Rounded r = round_step(E, Z);
    if (r.E <= 0) return 0;
    if (r.E >= 256) return KEY_OVERFLOW;
    const int64_t mag = int64_t((uint64_t(unsigned(r.E)) << 39) | ((r.Z >> 8) & FRACTION_MASK));
    return sign ? -mag : mag;
}

// An image as a REAL; nullopt for an overflow.
inline std::optional<REAL> to_real(uint64_t image) {
    if (image == IMAGE_OVERFLOW) return std::nullopt;
    return from_bits48(image);
}

// Short-form product: t is the top 16 bits of the short factor, L the other
// significand, split into hi = L div 2^24, mid = (L div 2^8) mod 2^16 and
// lo = L mod 2^8:
//   Z = t * hi * 2^16 + t * mid + (t div 2^8) * lo
// where the first two terms are t * (L div 2^8).  The low byte of L meets
// only the high byte of t, so Z may lie up to 254 below (t * L) / 2^8.
inline uint64_t short_product(uint64_t t, uint64_t L) {
    return t * (L >> 8) + (t >> 8) * (L & 0xFF);
}

// real multiply on images: short form when one significand has its low 24
// bits clear (the first factor when both have), full form otherwise.
inline uint64_t mul_image(uint64_t x, uint64_t y) {
    using namespace detail;
    if (image_exp(x) == 0 || image_exp(y) == 0) return 0;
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
    return round_image(sign, E, Z);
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

// integer to real: exact for every 32-bit value.
inline REAL int_to_real(int32_t v) {
    if (v == 0) return REAL_ZERO;
    const unsigned sign = v < 0 ? 1u : 0u;
    // |v| taken unsigned, so the smallest value gives 2^31 without overflow
    const uint64_t a = sign ? uint64_t(0u - uint32_t(v)) : uint64_t(uint32_t(v));
    const int b = 64 - std::countl_zero(a);  // significant bits, 1..32
    return pack(sign, 128 + b, a << (40 - b));
}

// real multiply: nullopt is overflow (a magnitude of 2^127 or more after
// rounding); a product too small for the format is zero.
inline std::optional<REAL> real_mul(REAL x, REAL y) {
    return to_real(mul_image(bits48(x), bits48(y)));
}

// real comparison: -1 when a is below b, 0 when equal, 1 when above.  Zero
// is below every positive value and above every negative one.
inline int real_cmp(REAL a, REAL b) {
    const int64_t ka = order_key(bits48(a));
    const int64_t kb = order_key(bits48(b));
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// real divide: the exactly rounded quotient; y must not be zero.
std::optional<REAL> real_div(REAL x, REAL y);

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
std::optional<REAL> real_mul10(REAL x);

// scale by a power of ten: x * 10^n for n in -38..38 through the
// powers-of-ten table; nullopt for n outside that range or on overflow.
std::optional<REAL> real_scale10(REAL x, int n);

// scale by a power of ten on images: IMAGE_OVERFLOW for n outside -38..38
// or on overflow.
uint64_t scale10_image(uint64_t x, int n);

// real addition of two values that are each zero or positive.
std::optional<REAL> real_add(REAL x, REAL y);

// Entry j is 10^(4j) rounded to the nearest REAL.
extern const REAL POWERS_OF_TEN[10];

// The longest text fixed-point text ever gives: the capacity of a line text.
constexpr size_t TEXT_CAPACITY = 255;

// fixed-point text of x with width w and d decimals (a d above 11 acts as
// 11), blanks in front up to w characters, cut to 255 characters.  Writes
// into out (room for TEXT_CAPACITY characters) and returns the length.
size_t real_to_fixed(REAL x, int w, int d, char* out);

}  // namespace net
