#include "real/real.h"

#include <algorithm>
#include <cstring>

#include "real/divide.h"
#include "real/order.h"

namespace net {

namespace {

// 10^n for 0 <= n <= 38 as scale by a power of ten forms it: the table entry
// for the whole fours, then multiply by ten for each remaining unit.
std::optional<Real> power_of_ten(int n) {
    std::optional<Real> p = POWERS_OF_TEN[n / 4];
    for (int i = 0; i < n % 4 && p; ++i) p = real_mul10(*p);
    return p;
}

// A power of ten ready to divide by: its image, its significand and the
// significand's reciprocal.
struct Divisor {
    uint64_t image;
    uint64_t sig;
    uint64_t reciprocal;
};

// The powers 10^0 .. 10^38 built once, as scale by a power of ten would
// build them on every call.
struct PowerCache {
    Divisor d[SCALE10_LIMIT + 1];
    // built once, out of the way of the callers' common path
    [[gnu::noinline, gnu::cold]] PowerCache() : d{} {
        for (int n = 0; n <= SCALE10_LIMIT; ++n) {
            // every power of the table is far inside the range: none overflows
            d[n].image = bits48(power_of_ten(n).value_or(REAL_ZERO));
            d[n].sig = detail::image_sig(d[n].image);
            d[n].reciprocal = reciprocal_of(d[n].sig);
        }
    }
};

const PowerCache& powers() {
    static const PowerCache cache;
    return cache;
}

}  // namespace

const Real POWERS_OF_TEN[10] = {
    {{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},  // 10^0
    {{0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C}},  // 10^4
    {{0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E}},  // 10^8
    {{0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68}},  // 10^12
    {{0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}},  // 10^16
    {{0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}},  // 10^20
    {{0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53}},  // 10^24
    {{0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01}},  // 10^28
    {{0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D}},  // 10^32
    {{0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}},  // 10^36
};

std::optional<Real> real_div(Real x, Real y) {
    if (is_zero(x)) return REAL_ZERO;
    if (is_zero(y)) return std::nullopt;  // never asked for; no value to give
    const RealParts a = unpack(x);
    const RealParts b = unpack(y);
    const uint64_t sign = uint64_t(a.sign ^ b.sign) << 47;
    return to_real(divide_image(sign, a.exp, b.exp, quotient41(a.sig, b.sig)));
}

int real_cmp(Real a, Real b) {
    const int64_t ka = order_key(bits48(a));
    const int64_t kb = order_key(bits48(b));
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

std::optional<Real> real_mul10(Real x) { return to_real(mul10_image(bits48(x))); }

uint64_t scale10_image(uint64_t x, int n) {
    if (n < -SCALE10_LIMIT || n > SCALE10_LIMIT) return IMAGE_OVERFLOW;
    const Divisor& d = powers().d[n < 0 ? -n : n];
    if (n >= 0) return mul_image(x, d.image);
    // real divide by the power, its quotient taken through the reciprocal;
    // the power is positive, so the quotient has the sign of x
    if (detail::image_exp(x) == 0) return 0;
    const uint64_t q = quotient41_by(detail::image_sig(x), d.sig, d.reciprocal);
    return divide_image(x & IMAGE_SIGN, int(detail::image_exp(x)), int(detail::image_exp(d.image)),
                        q);
}

std::optional<Real> real_scale10(Real x, int n) { return to_real(scale10_image(bits48(x), n)); }

std::optional<Real> real_add(Real x, Real y) { return to_real(add_image(bits48(x), bits48(y))); }

namespace {

// Twelve decimal digits g[0..11] and the decimal exponent k with
// |x| = about g1.g2...g12 * 10^k.
struct Digits {
    int g[12];
    int k;
};

Digits twelve_digits(Real x) {
    Digits out{};
    if (is_zero(x)) return out;  // twelve zeros, k = 0
    const int u = x.b[0] - 128;  // -127..127
    int k = (77 * u + 5) >> 8;   // arithmetic shift: rounds towards minus infinity
    if (k == -39) k = -38;
    Real ax = x;
    ax.b[5] &= 0x7Fu;
    // |x| * 10^-k lies in [1, 10) or just below 1; neither step can fail
    Real r = real_scale10(ax, -k).value_or(REAL_ZERO);
    if (r.b[0] < 129) {
        r = real_mul10(r).value_or(REAL_ZERO);
        --k;
    }
    const RealParts p = unpack(r);
    // r with 44 bits after the binary point; the exponent byte is 129..132
    uint64_t Y = (p.sig << 8) >> (132 - p.exp);
    constexpr uint64_t ONE = uint64_t{1} << 44;
    for (int& digit : out.g) {
        digit = int(Y >> 44);
        Y = (Y & (ONE - 1)) * 10;
    }
    out.k = k;
    return out;
}

// Keeps the digits up to the last decimal shown and rounds at the next one.
// Returns how many digits are kept; the rest read as 0.
int round_digits(Digits& digits, int d) {
    int n = digits.k + 1 + d;
    if (n < 0) return 0;
    if (n >= 12) n = 11;
    if (digits.g[n] >= 5) {
        int i = n - 1;
        while (i >= 0 && digits.g[i] == 9) {
            digits.g[i] = 0;  // a 10 is dropped, the 1 carried on
            --i;
        }
        if (i >= 0) {
            ++digits.g[i];
        } else {  // the carry went past the first digit
            digits.g[0] = 1;
            ++digits.k;
            return 1;
        }
    }
    return n;
}

}  // namespace

size_t real_to_fixed(Real x, int w, int d, char* out) {
    if (d > 11) d = 11;
    if (d < 0) d = 0;
    Digits digits = twelve_digits(x);
    const int kept = round_digits(digits, d);
    int next = 0;
    const auto digit = [&]() -> char { return char('0' + (next < kept ? digits.g[next++] : 0)); };

    char text[64];  // at most 1 + 39 + 1 + 11 characters
    size_t len = 0;
    if (sign_bit(x) && !is_zero(x)) text[len++] = '-';
    if (digits.k < 0) {
        text[len++] = '0';
    } else {
        for (int i = 0; i <= digits.k; ++i) text[len++] = digit();
    }
    if (d > 0) {
        text[len++] = '.';
        int shown = 0;
        if (digits.k < 0) {
            for (; shown < std::min(-digits.k - 1, d); ++shown) text[len++] = '0';
        }
        for (; shown < d; ++shown) text[len++] = digit();
    }

    const size_t pad = w > 0 && size_t(w) > len ? size_t(w) - len : 0;
    size_t total = 0;
    for (size_t i = 0; i < pad && total < LINE_CAPACITY; ++i) out[total++] = ' ';
    for (size_t i = 0; i < len && total < LINE_CAPACITY; ++i) out[total++] = text[i];
    return total;
}

}  // namespace net
