// The two lenient number conversions of the input file: a failure is
// reported as nullopt and the callers read it as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "real/real.h"

namespace net {

// The characters of the two number syntaxes.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr bool is_exponent_letter(char c) { return c == 'E' || c == 'e'; }
constexpr char HEX_MARK = '$';  // before the digits of a hexadecimal number
constexpr char POINT = '.';

// The position of the first character from i on that is not a blank; both
// conversions skip the blanks a token begins with.
constexpr size_t skip_blanks(const char* s, size_t n, size_t i = 0) {
    while (i < n && s[i] == ' ') ++i;
    return i;
}

// A hexadecimal digit's value (either case), -1 for any other character.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The limits of integer conversion: the largest magnitude written in
// decimal, and the bits hexadecimal digits fill, four to a digit.
constexpr uint32_t MAX_DECIMAL = 2147483647;
constexpr int INTEGER_BITS = 32;
constexpr int HEX_DIGIT_BITS = 4;

// One more decimal digit onto a magnitude; false once it passes
// MAX_DECIMAL, and the text then does not convert.  The magnitude is kept in
// 64 bits so that the step past MAX_DECIMAL cannot wrap.
constexpr bool add_decimal_digit(uint64_t& v, char digit) {
    v = v * 10 + uint64_t(digit - '0');
    return v <= MAX_DECIMAL;
}

// Whether one more hexadecimal digit fits: it shifts the magnitude left by
// HEX_DIGIT_BITS, and a 1-bit must not leave the INTEGER_BITS.
constexpr bool hex_digit_fits(uint32_t v) { return (v >> (INTEGER_BITS - HEX_DIGIT_BITS)) == 0; }

// The limits of text to real.  The exponent after the letter lies within
// -MAX_EXPONENT..MAX_EXPONENT.  The first EXACT_DIGITS digits are read as
// one integer, which is exact (10^12 < 2^40).  The digits are then scaled by
// 10^scale, scale being the exponent less the digits after the point: a
// scale below FIRST_SCALE_STEP is taken in two steps, by 10^-36 (the
// largest power the powers-of-ten table holds as one entry) and then by the
// rest, which scale by a power of ten takes within -38..38.  So a scale
// converts within MIN_SCALE..MAX_SCALE.
constexpr int MAX_EXPONENT = 63;
constexpr size_t EXACT_DIGITS = 12;
constexpr int FIRST_SCALE_STEP = -36;
constexpr int MIN_SCALE = FIRST_SCALE_STEP - SCALE10_LIMIT;  // -74
constexpr int MAX_SCALE = SCALE10_LIMIT;                     // 38

// Integer conversion: leading blanks, an optional sign, then decimal digits
// or "$" and hexadecimal digits, and nothing after them.  Decimal fails once
// the magnitude would pass 2147483647; hexadecimal once a 1-bit would leave
// the 32 bits, which are read as two's complement.
std::optional<int32_t> parse_integer(const char* s, size_t n);
// The same by the steps of the syntax alone: parse_integer's exact form, to
// which it hands every text but one to nine plain digits.
std::optional<int32_t> parse_integer_in_steps(const char* s, size_t n);

// Text to real: leading blanks, an optional sign, a digit part with an
// optional point, an optional exponent "E"/"e" in the integer syntax within
// -MAX_EXPONENT..MAX_EXPONENT, and nothing after it.  The digits are
// accumulated as one integer rounded to a Real at every step, then scaled by
// a power of ten.  The image of the value, or TEXT_FAILED.
constexpr uint64_t TEXT_FAILED = IMAGE_OVERFLOW;
uint64_t parse_real_image(const char* s, size_t n);
// The same by the steps above alone: parse_real_image's exact form, to
// which it hands every text but the common coefficient
// (input/common_decimal.h), whose image it reads from one word.
uint64_t parse_real_image_in_steps(const char* s, size_t n);

// The same as a Real; nullopt when the conversion fails.
inline std::optional<Real> parse_real(const char* s, size_t n) {
    return to_real(parse_real_image(s, n));
}

}  // namespace net
