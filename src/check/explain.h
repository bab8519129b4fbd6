// Why a number of the input file does not read as what it seems to say.  The
// conversions themselves only answer "no"; these look at the same text again
// and find the first byte where it leaves the syntax, or the step that
// overflowed.  They are asked only after the conversion itself has failed
// (or, for a coefficient, given zero), so they never decide a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "input/line.h"

namespace net::check {

enum class Flaw {
    EMPTY,             // no text at all
    BLANKS_ONLY,       // nothing but blanks
    BAD_BYTE,          // a byte the syntax does not allow
    INCOMPLETE,        // the text ends after a sign, "$" or the exponent letter
    DECIMAL_OVERFLOW,  // decimal digits past 2147483647
    HEX_OVERFLOW,      // hexadecimal digits past 32 bits
    EXPONENT_RANGE,    // a coefficient's exponent outside -63..63
    SCALE_RANGE,       // exponent minus digits after the point outside -74..38
    DIGITS_OVERFLOW,   // the digits, taken as one whole number, reach 2^127
    VALUE_OVERFLOW,    // the value itself reaches 2^127
    UNDERFLOW,         // a non-zero coefficient too small for the real type
};

struct FlawAt {
    Flaw flaw;
    size_t at;      // index into the text: the byte the flaw is found at
    int scale = 0;  // the power of ten, for SCALE_RANGE
};

// Why integer conversion of t fails; nullopt when it succeeds.
std::optional<FlawAt> integer_flaw(TextView t);

// Why text to real of t fails, or gives zero for a number written with a
// non-zero digit; nullopt when it reads as written.  A failure of a number
// whose digits are all 0 is no flaw: it reads as the zero it is.
std::optional<FlawAt> real_flaw(TextView t);

// The flaw in words, e.g. "a trailing blank" or "the stray character ','".
// starts_file says that t begins at the first byte of the file.
std::string describe(const FlawAt& f, TextView t, bool starts_file);

// The text in single quotes, control and non-ASCII bytes escaped, cut to a
// readable length.
std::string quote(TextView t);

}  // namespace net::check
