#include "input/convert.h"

#include <bit>

namespace net {

namespace {

size_t skip_blanks(const char* s, size_t n, size_t i) {
    while (i < n && s[i] == ' ') ++i;
    return i;
}

// Digits of the integer syntax after the sign, exactly up to the end of the
// text; the magnitude as 32 bits (hexadecimal keeps the bit pattern).
std::optional<uint32_t> integer_magnitude(const char* s, size_t n, size_t i) {
    if (i < n && s[i] == '$') {
        ++i;
        if (i == n) return std::nullopt;
        uint32_t v = 0;
        for (; i < n; ++i) {
            const int h = hex_value(s[i]);
            if (h < 0 || (v >> 28) != 0) return std::nullopt;
            v = (v << 4) | uint32_t(h);
        }
        return v;
    }
    if (i == n) return std::nullopt;
    uint64_t v = 0;
    for (; i < n; ++i) {
        if (!is_digit(s[i])) return std::nullopt;
        v = v * 10 + uint64_t(s[i] - '0');
        if (v > MAX_DECIMAL) return std::nullopt;
    }
    return uint32_t(v);
}

// The integer syntax from position i (no blanks skipped): sign and digits.
std::optional<int32_t> signed_integer(const char* s, size_t n, size_t i) {
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const auto mag = integer_magnitude(s, n, i);
    if (!mag) return std::nullopt;
    // negated in 32-bit two's complement, unsigned so that 2^31 cannot overflow
    return int32_t(negative ? 0u - *mag : *mag);
}

// The digit part accumulates exactly as an integer while it stays below
// 2^40: there every multiply by ten and every addition of a digit of the
// REAL accumulator is exact, so the integer and the REAL agree bit for bit.
constexpr uint64_t EXACT_LIMIT = uint64_t{1} << 40;

// The image of the REAL that holds v < 2^40 exactly.
uint64_t exact_image(uint64_t v) {
    if (v == 0) return 0;
    const int b = 64 - std::countl_zero(v);  // 1..40
    return uint64_t(128 + b) | (((v << (40 - b)) & FRACTION_MASK) << 8);
}

REAL exact_real(uint64_t v) { return from_bits48(exact_image(v)); }

struct Accumulator {
    uint64_t whole = 0;  // the exact value while exact is set
    bool exact = true;
    REAL acc = REAL_ZERO;

    // acc := multiply by ten (acc); acc := real addition (acc, digit)
    bool add_digit(int digit) {
        if (exact) {
            const uint64_t next = whole * 10 + uint64_t(digit);
            if (next < EXACT_LIMIT) {
                whole = next;
                return true;
            }
            exact = false;
            acc = exact_real(whole);
        }
        const auto times_ten = real_mul10(acc);
        if (!times_ten) return false;
        const auto sum = real_add(*times_ten, int_to_real(digit));
        if (!sum) return false;
        acc = *sum;
        return true;
    }

    uint64_t image() const { return exact ? exact_image(whole) : bits48(acc); }
};

}  // namespace

std::optional<int32_t> parse_integer(const char* s, size_t n) {
    // the common token: one to nine decimal digits, which cannot overflow
    if (n - 1 < 9) {
        uint32_t v = 0;
        size_t i = 0;
        for (; i < n; ++i) {
            const unsigned d = unsigned(uint8_t(s[i])) - '0';
            if (d > 9) break;
            v = v * 10 + d;
        }
        if (i == n) return int32_t(v);
    }
    return signed_integer(s, n, skip_blanks(s, n, 0));
}

namespace {

// The digits of a digit part accumulated as text to real does it: multiply
// by ten, then add the digit, rounded to the REAL at every step.  The image,
// or IMAGE_OVERFLOW when a step overflows.  Only for more than 12 digits:
// below that the integer is exact (see DigitPart).
[[gnu::noinline]] uint64_t accumulate(const char* s, size_t whole, const char* frac, size_t nfrac) {
    Accumulator acc;
    for (size_t i = 0; i < whole; ++i) {
        if (!acc.add_digit(s[i] - '0')) return IMAGE_OVERFLOW;
    }
    for (size_t i = 0; i < nfrac; ++i) {
        if (!acc.add_digit(frac[i] - '0')) return IMAGE_OVERFLOW;
    }
    return acc.image();
}

// The digits of a number, found in one pass: those before the point (whole,
// nwhole), those after it (frac, nfrac), and all of them read as one decimal
// integer v, which is exact while there are at most 12 (10^12 < 2^40) and
// meaningless beyond.
struct DigitPart {
    const char* whole;
    size_t nwhole;
    const char* frac;
    size_t nfrac;
    uint64_t v;

    bool exact() const { return nwhole + nfrac <= 12; }
};

// Digits from position i on; i moves past them.  v wraps for long runs of
// digits (unsigned, so well defined) and is then not used.
size_t scan_digits(const char* s, size_t n, size_t& i, uint64_t& v) {
    const size_t start = i;
    for (; i < n; ++i) {
        const unsigned d = unsigned(uint8_t(s[i])) - '0';
        if (d > 9) break;
        v = v * 10 + d;
    }
    return i - start;
}

}  // namespace

std::optional<REAL> parse_real(const char* s, size_t n) {
    size_t i = skip_blanks(s, n, 0);
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == n || !(is_digit(s[i]) || s[i] == '.')) return std::nullopt;

    // the syntax first: digits, an optional point and digits, an exponent
    DigitPart dp{s + i, 0, s + i, 0, 0};
    dp.nwhole = scan_digits(s, n, i, dp.v);
    dp.frac = s + i;
    if (i < n && s[i] == '.') {
        ++i;
        dp.frac = s + i;
        dp.nfrac = scan_digits(s, n, i, dp.v);  // at most 255
    }
    int exponent = 0;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        const auto e = signed_integer(s, n, i + 1);
        if (!e || *e < -63 || *e > 63) return std::nullopt;
        exponent = *e;
        i = n;
    }
    if (i != n) return std::nullopt;

    // then the value: the digits as one integer, scaled by a power of ten
    uint64_t r =
        dp.exact() ? exact_image(dp.v) : accumulate(dp.whole, dp.nwhole, dp.frac, dp.nfrac);
    if (r == IMAGE_OVERFLOW) return std::nullopt;
    int e = exponent - int(dp.nfrac);
    if (e < -36) {
        r = scale10_image(r, -36);
        if (r == IMAGE_OVERFLOW) return std::nullopt;
        e += 36;
    }
    r = scale10_image(r, e);
    if (r == IMAGE_OVERFLOW) return std::nullopt;
    if (r == 0) return REAL_ZERO;
    if (negative) r |= IMAGE_SIGN;
    return from_bits48(r);
}

}  // namespace net
