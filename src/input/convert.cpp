#include "input/convert.h"

#include <bit>

#include "input/common_decimal.h"

namespace net {

namespace {

// Digits of the integer syntax after the sign, exactly up to the end of the
// text; the magnitude as 32 bits (hexadecimal keeps the bit pattern).
std::optional<uint32_t> integer_magnitude(const char* s, size_t n, size_t i) {
    if (i < n && s[i] == HEX_MARK) {
        ++i;
        if (i == n) return std::nullopt;
        uint32_t v = 0;
        for (; i < n; ++i) {
            const int digit = hex_value(s[i]);
            if (digit < 0 || !hex_digit_fits(v)) return std::nullopt;
            v = (v << HEX_DIGIT_BITS) | uint32_t(digit);
        }
        return v;
    }
    if (i == n) return std::nullopt;
    uint64_t v = 0;
    for (; i < n; ++i) {
        if (!is_digit(s[i]) || !add_decimal_digit(v, s[i])) return std::nullopt;
    }
    return uint32_t(v);
}

// The integer syntax from position i (no blanks skipped): sign and digits.
std::optional<int32_t> signed_integer(const char* s, size_t n, size_t i) {
    bool negative = false;
    if (i < n && is_sign(s[i])) negative = s[i++] == '-';
    const auto mag = integer_magnitude(s, n, i);
    if (!mag) return std::nullopt;
    // negated in 32-bit two's complement, unsigned so that 2^31 cannot overflow
    return int32_t(negative ? 0u - *mag : *mag);
}

// The digit part accumulates exactly as an integer while it stays below
// 2^40: there every multiply by ten and every addition of a digit of the
// Real accumulator is exact, so the integer and the Real agree bit for bit.
constexpr uint64_t EXACT_LIMIT = uint64_t{1} << 40;

// The image of the Real that holds v < 2^40 exactly.
uint64_t exact_image(uint64_t v) { return v == 0 ? 0 : pack_positive(exact_positive(v)); }

// acc := multiply by ten (acc); acc := real addition (acc, digit); false
// when either step overflows.  acc is at least 2^36 here, so the digit is
// never the larger addend.
bool add_digit(Positive& acc, unsigned digit) {
    if (!mul10_positive(acc)) return false;
    return digit == 0 || add_positive(acc, exact_positive(digit));
}

// The most decimal digits that cannot pass MAX_DECIMAL.
constexpr size_t SAFE_DECIMAL_DIGITS = 9;

}  // namespace

std::optional<int32_t> parse_integer(const char* s, size_t n) {
    // the common token: one to nine decimal digits, which cannot overflow
    if (n - 1 < SAFE_DECIMAL_DIGITS) {
        uint32_t v = 0;
        size_t i = 0;
        for (; i < n; ++i) {
            const unsigned d = unsigned(uint8_t(s[i])) - '0';
            if (d > 9) break;
            v = v * 10 + d;
        }
        if (i == n) return int32_t(v);
    }
    return parse_integer_in_steps(s, n);
}

std::optional<int32_t> parse_integer_in_steps(const char* s, size_t n) {
    return signed_integer(s, n, skip_blanks(s, n, 0));
}

namespace {

// The digits of a number, found in one pass: those before the point (whole,
// nwhole), those after it (frac, nfrac), and the first EXACT_DIGITS of them
// read as one decimal integer v, exact since 10^12 < 2^40.
struct DigitPart {
    const char* whole;
    size_t nwhole;
    const char* frac;
    size_t nfrac;
    uint64_t v;

    size_t count() const { return nwhole + nfrac; }
    bool exact() const { return count() <= EXACT_DIGITS; }
    // digit k of the digit part, the point left out
    unsigned digit(size_t k) const {
        return unsigned(uint8_t(k < nwhole ? whole[k] : frac[k - nwhole])) - '0';
    }
};

// Digits from position i on; i moves past them.  The first `room` of them
// also go into v, room counting down.
size_t scan_digits(const char* s, size_t n, size_t& i, uint64_t& v, size_t& room) {
    const size_t start = i;
    for (; i < n && room != 0; ++i, --room) {
        const unsigned d = unsigned(uint8_t(s[i])) - '0';
        if (d > 9) return i - start;
        v = v * 10 + d;
    }
    while (i < n && is_digit(s[i])) ++i;
    return i - start;
}

// The digits of a digit part longer than EXACT_DIGITS, accumulated as text to
// real does it: multiply by ten, then add the digit, rounded to the Real at
// every step.  The image, or IMAGE_OVERFLOW when a step overflows.
[[gnu::noinline]] uint64_t accumulate(const DigitPart& digits) {
    // exact as an integer while the value stays below 2^40: there every
    // step of the Real accumulator is exact too
    uint64_t v = digits.v;
    size_t i = EXACT_DIGITS;
    const size_t n = digits.count();
    for (; i < n; ++i) {
        const uint64_t next = v * 10 + digits.digit(i);
        if (next >= EXACT_LIMIT) break;
        v = next;
    }
    if (i == n) return exact_image(v);
    Positive acc = exact_positive(v);  // v >= (2^40 - 9) / 10 here
    for (; i < n; ++i) {
        if (!add_digit(acc, digits.digit(i))) return IMAGE_OVERFLOW;
    }
    return pack_positive(acc);
}

// The exponent after the "E", in the integer syntax from position i: the
// usual one, a sign and one or two decimal digits, read at once.
std::optional<int32_t> exponent_value(const char* s, size_t n, size_t i) {
    size_t j = i;
    if (j < n && is_sign(s[j])) ++j;
    const size_t digits = n - j;
    if (digits == 0 || digits > 2 || !is_digit(s[j]) || !is_digit(s[n - 1]))
        return signed_integer(s, n, i);
    const int32_t v = digits == 1 ? s[j] - '0' : (s[j] - '0') * 10 + (s[j + 1] - '0');
    return s[i] == '-' ? -v : v;
}

}  // namespace

uint64_t parse_real_image(const char* s, size_t n) {
    // the common text first: its integer is exact, and it is scaled by
    // 10^-places with no exponent, as the steps would scale it
    uint64_t common = 0;
    if (common_decimal_image(s, n, common)) return common;
    return parse_real_image_in_steps(s, n);
}

uint64_t parse_real_image_in_steps(const char* s, size_t n) {
    size_t i = skip_blanks(s, n, 0);
    bool negative = false;
    if (i < n && is_sign(s[i])) negative = s[i++] == '-';
    if (i == n || !(is_digit(s[i]) || s[i] == POINT)) return TEXT_FAILED;

    // the syntax first: digits, an optional point and digits, an exponent
    DigitPart digits{s + i, 0, s + i, 0, 0};
    size_t room = EXACT_DIGITS;
    digits.nwhole = scan_digits(s, n, i, digits.v, room);
    digits.frac = s + i;
    if (i < n && s[i] == POINT) {
        ++i;
        digits.frac = s + i;
        digits.nfrac = scan_digits(s, n, i, digits.v, room);  // at most 255
    }
    int exponent = 0;
    if (i < n && is_exponent_letter(s[i])) {
        const auto e = exponent_value(s, n, i + 1);
        if (!e || *e < -MAX_EXPONENT || *e > MAX_EXPONENT) return TEXT_FAILED;
        exponent = *e;
        i = n;
    }
    if (i != n) return TEXT_FAILED;

    // then the value: the digits as one integer, scaled by a power of ten
    uint64_t r = digits.exact() ? exact_image(digits.v) : accumulate(digits);
    if (r == IMAGE_OVERFLOW) return TEXT_FAILED;
    int e = exponent - int(digits.nfrac);
    if (e < FIRST_SCALE_STEP) {
        r = scale10_image(r, FIRST_SCALE_STEP);
        if (r == IMAGE_OVERFLOW) return TEXT_FAILED;
        e -= FIRST_SCALE_STEP;
    }
    r = scale10_image(r, e);
    if (r == IMAGE_OVERFLOW) return TEXT_FAILED;
    if (r != 0 && negative) r |= IMAGE_SIGN;
    return r;
}

}  // namespace net
