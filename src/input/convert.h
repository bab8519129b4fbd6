// The two lenient number conversions of the input file: a failure is
// reported as nullopt and the callers read it as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "real/real.h"

namespace net {

// The characters of the two number syntaxes.
constexpr uint32_t MAX_DECIMAL = 2147483647;  // the largest magnitude written in decimal

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A hexadecimal digit's value (either case), -1 for any other character.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Integer conversion: leading blanks, an optional sign, then decimal digits
// or "$" and hexadecimal digits, and nothing after them.  Decimal fails once
// the magnitude would pass 2147483647; hexadecimal once a 1-bit would leave
// the 32 bits, which are read as two's complement.
std::optional<int32_t> parse_integer(const char* s, size_t n);

// Text to real: leading blanks, an optional sign, a digit part with an
// optional point, an optional exponent "E"/"e" in the integer syntax within
// -63..63, and nothing after it.  The digits are accumulated as one integer
// rounded to a Real at every step, then scaled by a power of ten.  The
// image of the value, or TEXT_FAILED.
constexpr uint64_t TEXT_FAILED = IMAGE_OVERFLOW;
uint64_t parse_real_image(const char* s, size_t n);

// The same as a Real; nullopt when the conversion fails.
inline std::optional<Real> parse_real(const char* s, size_t n) {
    return to_real(parse_real_image(s, n));
}

}  // namespace net
