// Why the text of a number does not convert.  The conversions of
// input/convert.h only answer "no", as fast as they can; these read the same
// text again, along the same syntax, with the same limits and the
// conversions' own steps, and find the first byte where the text leaves the
// syntax, or the step of the conversion that overflows.  They are meant for
// a text whose conversion has failed (or, for a coefficient, given zero) and
// never decide a value: the conversions themselves are asked for that.
#pragma once

#include <cstddef>
#include <optional>

namespace net {

enum class Flaw {
    EMPTY,             // no text at all
    BLANKS_ONLY,       // nothing but blanks
    BAD_BYTE,          // a byte the syntax does not allow
    INCOMPLETE,        // the text ends after a sign, "$" or the exponent letter
    DECIMAL_OVERFLOW,  // decimal digits past MAX_DECIMAL
    HEX_OVERFLOW,      // hexadecimal digits past INTEGER_BITS
    EXPONENT_RANGE,    // a coefficient's exponent outside -MAX_EXPONENT..MAX_EXPONENT
    SCALE_RANGE,       // exponent minus digits after the point outside MIN_SCALE..MAX_SCALE
    DIGITS_OVERFLOW,   // the digits, taken as one whole number, reach 2^127
    VALUE_OVERFLOW,    // the value itself reaches 2^127
    UNDERFLOW,         // a non-zero coefficient too small for the real type
};

// A flaw, and the byte of the text it is found at.
struct FlawAt {
    Flaw kind;
    size_t at;      // index into the text
    int scale = 0;  // the power of ten, for SCALE_RANGE
};

// Why integer conversion of the n bytes at s fails; nullopt when it
// succeeds.
std::optional<FlawAt> integer_flaw(const char* s, size_t n);

// Why text to real of the n bytes at s fails, or gives zero for a number
// written with a non-zero digit; nullopt when it reads as written.  A
// failure of a number whose digits are all 0 is no flaw: it reads as the
// zero it is.
std::optional<FlawAt> real_flaw(const char* s, size_t n);

}  // namespace net
