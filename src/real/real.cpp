#include "real/real.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {

constexpr uint64_t BIT46 = uint64_t{1} << 46;
constexpr uint64_t BIT47 = uint64_t{1} << 47;
constexpr uint64_t BIT48 = uint64_t{1} << 48;
constexpr uint64_t LOW24 = (uint64_t{1} << 24) - 1;

// The shared last step of multiply and divide.  Z is a 48-bit intermediate
// whose highest set bit is bit 47 or bit 46; E is the provisional exponent
// byte of a significand taken from bits 47..8 of Z.
std::optional<REAL> round_pack(unsigned sign, int E, uint64_t Z) {
    if ((Z & BIT47) == 0) {  // highest bit 46: one place to the left
        Z <<= 1;
        --E;
    }
    Z += 128;  // round half up on bit 7
    if (Z >= BIT48) {
        Z = BIT47;
        ++E;
    }
    if (E <= 0) return REAL_ZERO;
    if (E >= 256) return std::nullopt;
    return pack(sign, E, Z >> 8);
}

// Short-form product: t is the top 16 bits of the short factor, L the other
// significand.  The low byte of L meets only the high byte of t, so Z may lie
// up to 254 below (t * L) / 2^8.
uint64_t short_product(uint64_t t, uint64_t L) {
    const uint64_t hi = L >> 24;             // 16 bits
    const uint64_t mid = (L >> 8) & 0xFFFF;  // 16 bits
    const uint64_t lo = L & 0xFF;            // 8 bits
    return ((t * hi) << 16) + t * mid + (t >> 8) * lo;
}

// floor(a * 2^41 / b) for a, b in [2^39, 2^40): a quotient of at most 42
// bits, taken in two 64-bit steps so that no step overflows.
uint64_t quotient41(uint64_t a, uint64_t b) {
    const uint64_t n1 = a << 20;  // < 2^60
    const uint64_t q1 = n1 / b;
    const uint64_t r1 = n1 % b;   // < 2^40
    const uint64_t n2 = r1 << 21;  // < 2^61
    return (q1 << 21) + n2 / b;
}

// 10^n for 0 <= n <= 38 as scale by a power of ten forms it: the table entry
// for the whole fours, then multiply by ten for each remaining unit.
std::optional<REAL> power_of_ten(int n) {
    std::optional<REAL> p = POWERS_OF_TEN[n / 4];
    for (int i = 0; i < n % 4 && p; ++i) p = real_mul10(*p);
    return p;
}

// The powers 10^0 .. 10^38 built once, as scale by a power of ten would
// build them on every call.
struct PowerCache {
    REAL p[39];
    bool ok[39];
    PowerCache() : p{}, ok{} {
        for (int n = 0; n <= 38; ++n) {
            const auto v = power_of_ten(n);
            ok[n] = v.has_value();
            p[n] = v.value_or(REAL_ZERO);
        }
    }
};

const PowerCache& powers() {
    static const PowerCache cache;
    return cache;
}

}  // namespace

const REAL POWERS_OF_TEN[10] = {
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

REAL int_to_real(int32_t v) {
    if (v == 0) return REAL_ZERO;
    const unsigned sign = v < 0 ? 1u : 0u;
    // |v| taken unsigned, so the smallest value gives 2^31 without overflow
    const uint64_t a = sign ? uint64_t(0u - uint32_t(v)) : uint64_t(uint32_t(v));
    const int b = 64 - __builtin_clzll(a);  // significant bits, 1..32
    return pack(sign, 128 + b, a << (40 - b));
}

std::optional<REAL> real_mul(REAL x, REAL y) {
    if (is_zero(x) || is_zero(y)) return REAL_ZERO;
    const RealParts a = unpack(x);
    const RealParts b = unpack(y);
    const unsigned sign = a.sign ^ b.sign;
    const int E = a.exp + b.exp - 128;
    uint64_t Z;
    if ((a.sig & LOW24) == 0) {
        Z = short_product(a.sig >> 24, b.sig);
    } else if ((b.sig & LOW24) == 0) {
        Z = short_product(b.sig >> 24, a.sig);
    } else {
        // the exact 80-bit product cut to its top 48 bits
        Z = uint64_t((static_cast<unsigned __int128>(a.sig) * b.sig) >> 32);
    }
    return round_pack(sign, E, Z);
}

std::optional<REAL> real_div(REAL x, REAL y) {
    if (is_zero(x)) return REAL_ZERO;
    if (is_zero(y)) return std::nullopt;  // never asked for; no value to give
    const RealParts a = unpack(x);
    const RealParts b = unpack(y);
    const unsigned sign = a.sign ^ b.sign;
    const int E = a.exp - b.exp + 129;
    // q has 41 or 42 bits; the six 1-bits below it never change the rounding
    const uint64_t Z = (quotient41(a.sig, b.sig) << 6) + 63;
    return round_pack(sign, E, Z);
}

std::optional<REAL> real_mul10(REAL x) {
    if (is_zero(x)) return x;
    const RealParts a = unpack(x);
    int e = a.exp;
    const uint64_t V = a.sig << 8;  // 48 bits, bit 47 set
    uint64_t U = V + (V >> 2);      // 1.25 * V, exact since V is a multiple of 4
    if (U >= BIT48) {
        U >>= 1;  // U is even here: nothing is lost
        ++e;
    }
    U += 128;
    if (U >= BIT48) {
        U = BIT47;
        ++e;
    }
    e += 3;
    if (e > 255) return std::nullopt;
    return pack(0, e, U >> 8);
}

std::optional<REAL> real_scale10(REAL x, int n) {
    if (n < -38 || n > 38) return std::nullopt;
    const int a = n < 0 ? -n : n;
    const PowerCache& cache = powers();
    if (!cache.ok[a]) return std::nullopt;
    return n >= 0 ? real_mul(x, cache.p[a]) : real_div(x, cache.p[a]);
}

std::optional<REAL> real_add(REAL x, REAL y) {
    if (is_zero(y)) return x;
    if (is_zero(x)) return y;
    RealParts u = unpack(x);
    RealParts v = unpack(y);
    if (v.exp > u.exp) std::swap(u, v);
    const int d = u.exp - v.exp;
    if (d >= 40) return x.b[0] >= y.b[0] ? x : y;
    uint64_t s = (u.sig << 8) + ((v.sig << 8) >> d);  // both 48 bits wide
    int e = u.exp;
    if (s >= BIT48) {
        s >>= 1;
        ++e;
    }
    s += 128;  // round half up on bit 7
    if (s >= BIT48) {
        s = BIT47;
        ++e;
    }
    if (e > 255) return std::nullopt;
    return pack(0, e, s >> 8);
}

int real_cmp(REAL a, REAL b) {
    // magnitude key: exponent byte above the fraction bits; zero is 0
    const auto key = [](REAL x) -> uint64_t {
        if (is_zero(x)) return 0;
        return (uint64_t(x.b[0]) << 39) | ((bits48(x) >> 8) & FRACTION_MASK);
    };
    const bool na = sign_bit(a) && !is_zero(a);
    const bool nb = sign_bit(b) && !is_zero(b);
    if (na != nb) return na ? -1 : 1;
    const uint64_t ka = key(a);
    const uint64_t kb = key(b);
    const int c = ka < kb ? -1 : (ka > kb ? 1 : 0);
    return na ? -c : c;
}

namespace {

// Twelve decimal digits g[0..11] and the decimal exponent k with
// |x| = about g1.g2...g12 * 10^k.
struct Digits {
    int g[12];
    int k;
};

Digits twelve_digits(REAL x) {
    Digits out{};
    if (is_zero(x)) return out;  // twelve zeros, k = 0
    const int u = x.b[0] - 128;  // -127..127
    int k = (77 * u + 5) >> 8;   // arithmetic shift: rounds towards minus infinity
    if (k == -39) k = -38;
    REAL ax = x;
    ax.b[5] &= 0x7Fu;
    // |x| * 10^-k lies in [1, 10) or just below 1; neither step can fail
    REAL r = real_scale10(ax, -k).value_or(REAL_ZERO);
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
int round_digits(Digits& dg, int d) {
    int n = dg.k + 1 + d;
    if (n < 0) return 0;
    if (n >= 12) n = 11;
    if (dg.g[n] >= 5) {
        int i = n - 1;
        while (i >= 0 && dg.g[i] == 9) {
            dg.g[i] = 0;  // a 10 is dropped, the 1 carried on
            --i;
        }
        if (i >= 0) {
            ++dg.g[i];
        } else {  // the carry went past the first digit
            dg.g[0] = 1;
            ++dg.k;
            return 1;
        }
    }
    return n;
}

}  // namespace

size_t real_to_fixed(REAL x, int w, int d, char* out) {
    if (d > 11) d = 11;
    if (d < 0) d = 0;
    Digits dg = twelve_digits(x);
    const int kept = round_digits(dg, d);
    int next = 0;
    const auto digit = [&]() -> char { return char('0' + (next < kept ? dg.g[next++] : 0)); };

    char text[64];  // at most 1 + 39 + 1 + 11 characters
    size_t len = 0;
    if (sign_bit(x) && !is_zero(x)) text[len++] = '-';
    if (dg.k < 0) {
        text[len++] = '0';
    } else {
        for (int i = 0; i <= dg.k; ++i) text[len++] = digit();
    }
    if (d > 0) {
        text[len++] = '.';
        int shown = 0;
        if (dg.k < 0) {
            for (; shown < std::min(-dg.k - 1, d); ++shown) text[len++] = '0';
        }
        for (; shown < d; ++shown) text[len++] = digit();
    }

    const size_t pad = w > 0 && size_t(w) > len ? size_t(w) - len : 0;
    size_t total = 0;
    for (size_t i = 0; i < pad && total < TEXT_CAPACITY; ++i) out[total++] = ' ';
    for (size_t i = 0; i < len && total < TEXT_CAPACITY; ++i) out[total++] = text[i];
    return total;
}

}  // namespace net
