#include "input/convert.h"

namespace net {

namespace {

constexpr uint64_t MAX_DECIMAL = 2147483647;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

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

REAL exact_real(uint64_t v) {
    if (v == 0) return REAL_ZERO;
    const int b = 64 - __builtin_clzll(v);  // 1..40
    return pack(0, 128 + b, v << (40 - b));
}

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

    REAL value() const { return exact ? exact_real(whole) : acc; }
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
// by ten, then add the digit, rounded to the REAL at every step.  Up to 12
// digits the integer stays below 10^12 < 2^40, where every step is exact.
std::optional<REAL> accumulate(const char* s, size_t whole, const char* frac, size_t nfrac) {
    if (whole + nfrac <= 12) {
        uint64_t v = 0;
        for (size_t i = 0; i < whole; ++i) v = v * 10 + uint64_t(s[i] - '0');
        for (size_t i = 0; i < nfrac; ++i) v = v * 10 + uint64_t(frac[i] - '0');
        return exact_real(v);
    }
    Accumulator acc;
    for (size_t i = 0; i < whole; ++i) {
        if (!acc.add_digit(s[i] - '0')) return std::nullopt;
    }
    for (size_t i = 0; i < nfrac; ++i) {
        if (!acc.add_digit(frac[i] - '0')) return std::nullopt;
    }
    return acc.value();
}

size_t count_digits(const char* s, size_t n, size_t i) {
    const size_t start = i;
    while (i < n && is_digit(s[i])) ++i;
    return i - start;
}

}  // namespace

std::optional<REAL> parse_real(const char* s, size_t n) {
    size_t i = skip_blanks(s, n, 0);
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == n || !(is_digit(s[i]) || s[i] == '.')) return std::nullopt;

    // the syntax first: digits, an optional point and digits, an exponent
    const char* whole = s + i;
    const size_t nwhole = count_digits(s, n, i);
    i += nwhole;
    const char* frac = s + i;
    size_t nfrac = 0;  // digits after the point: at most 255
    if (i < n && s[i] == '.') {
        frac = s + i + 1;
        nfrac = count_digits(s, n, i + 1);
        i += 1 + nfrac;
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
    const auto digits = accumulate(whole, nwhole, frac, nfrac);
    if (!digits) return std::nullopt;
    REAL r = *digits;
    int e = exponent - int(nfrac);
    if (e < -36) {
        const auto scaled = real_scale10(r, -36);
        if (!scaled) return std::nullopt;
        r = *scaled;
        e += 36;
    }
    const auto scaled = real_scale10(r, e);
    if (!scaled) return std::nullopt;
    r = *scaled;
    if (is_zero(r)) return REAL_ZERO;
    if (negative) r.b[5] |= 0x80u;
    return r;
}

}  // namespace net
