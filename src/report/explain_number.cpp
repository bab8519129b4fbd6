#include "report/explain_number.h"

#include <string>

#include "input/convert.h"

namespace net {

namespace {

// Where the integer syntax, from position i on (no blanks skipped), ends or
// is left: an optional sign, then decimal digits or "$" and hexadecimal
// digits, up to the end of the text.
struct IntegerSyntax {
    bool ok;
    size_t end;       // the first byte outside the syntax; the end of the text when ok
    bool incomplete;  // the text ended before the first digit
    bool hex;
    size_t first_digit;
};

bool integer_digit(char c, bool hex) { return hex ? hex_value(c) >= 0 : is_digit(c); }

IntegerSyntax integer_syntax(const char* s, size_t n, size_t i) {
    if (i < n && is_sign(s[i])) ++i;
    const bool hex = i < n && s[i] == HEX_MARK;
    if (hex) ++i;
    const size_t first = i;
    while (i < n && integer_digit(s[i], hex)) ++i;
    if (i == first) return IntegerSyntax{false, i, i == n, hex, first};
    return IntegerSyntax{i == n, i, false, hex, first};
}

// The digit at which the magnitude leaves its limit, taken by the
// conversion's own steps; the end of the text when it never does.
size_t decimal_overflow_at(const char* s, size_t n, size_t first_digit) {
    uint64_t v = 0;
    for (size_t i = first_digit; i < n; ++i) {
        if (!add_decimal_digit(v, s[i])) return i;
    }
    return n;
}

size_t hex_overflow_at(const char* s, size_t n, size_t first_digit) {
    uint32_t v = 0;
    for (size_t i = first_digit; i < n; ++i) {
        if (!hex_digit_fits(v)) return i;
        v = (v << HEX_DIGIT_BITS) | uint32_t(hex_value(s[i]));
    }
    return n;
}

// A syntax that is left, as a flaw: an early end points at the byte that
// asked for more (the sign, "$" or the exponent letter).
FlawAt syntax_flaw(const IntegerSyntax& syntax) {
    if (syntax.incomplete) return FlawAt{Flaw::INCOMPLETE, syntax.end - 1};
    return FlawAt{Flaw::BAD_BYTE, syntax.end};
}

// The parts of a coefficient's text that tell why it fails.
struct CoefficientParts {
    size_t digits_at = 0;  // the first byte of the digit part
    std::string digits;    // the digit part without its point
    int after_point = 0;   // the count of digits after the point
    size_t letter = 0;     // the exponent letter; the end of the text when there is none

    bool nonzero() const { return digits.find_first_not_of('0') != std::string::npos; }
};

// The syntax of text to real: where a text leaves it, or else its parts.
std::optional<FlawAt> real_syntax(const char* s, size_t n, CoefficientParts& parts) {
    if (n == 0) return FlawAt{Flaw::EMPTY, 0};
    size_t i = skip_blanks(s, n);
    if (i == n) return FlawAt{Flaw::BLANKS_ONLY, 0};
    if (is_sign(s[i])) ++i;
    if (i == n) return FlawAt{Flaw::INCOMPLETE, i - 1};
    if (!is_digit(s[i]) && s[i] != POINT) return FlawAt{Flaw::BAD_BYTE, i};

    parts.digits_at = i;
    for (; i < n && is_digit(s[i]); ++i) parts.digits += s[i];
    if (i < n && s[i] == POINT) {
        for (++i; i < n && is_digit(s[i]); ++i, ++parts.after_point) parts.digits += s[i];
    }
    parts.letter = n;
    if (i < n && is_exponent_letter(s[i])) {
        const IntegerSyntax exponent = integer_syntax(s, n, i + 1);
        if (!exponent.ok) return syntax_flaw(exponent);
        parts.letter = i;
        i = n;
    }
    if (i < n) return FlawAt{Flaw::BAD_BYTE, i};
    return std::nullopt;
}

// Why a coefficient of sound syntax and a non-zero digit fails: the steps of
// text to real in their order, the exponent, the power of ten, the digits
// taken as one whole number, the value.
FlawAt overflow_flaw(const char* s, size_t n, const CoefficientParts& parts) {
    int exponent = 0;
    if (parts.letter < n) {
        const auto value = parse_integer(s + parts.letter + 1, n - parts.letter - 1);
        if (!value || *value < -MAX_EXPONENT || *value > MAX_EXPONENT)
            return FlawAt{Flaw::EXPONENT_RANGE, parts.letter};
        exponent = *value;
    }
    const int scale = exponent - parts.after_point;
    if (scale < MIN_SCALE || scale > MAX_SCALE)
        return FlawAt{Flaw::SCALE_RANGE, parts.letter < n ? parts.letter : parts.digits_at, scale};
    if (!parse_real(parts.digits.data(), parts.digits.size()))
        return FlawAt{Flaw::DIGITS_OVERFLOW, parts.digits_at};
    return FlawAt{Flaw::VALUE_OVERFLOW, parts.digits_at};
}

}  // namespace

std::optional<FlawAt> integer_flaw(const char* s, size_t n) {
    if (parse_integer(s, n)) return std::nullopt;
    if (n == 0) return FlawAt{Flaw::EMPTY, 0};
    const size_t i = skip_blanks(s, n);
    if (i == n) return FlawAt{Flaw::BLANKS_ONLY, 0};
    const IntegerSyntax syntax = integer_syntax(s, n, i);
    if (!syntax.ok) return syntax_flaw(syntax);
    if (syntax.hex) return FlawAt{Flaw::HEX_OVERFLOW, hex_overflow_at(s, n, syntax.first_digit)};
    return FlawAt{Flaw::DECIMAL_OVERFLOW, decimal_overflow_at(s, n, syntax.first_digit)};
}

std::optional<FlawAt> real_flaw(const char* s, size_t n) {
    const std::optional<Real> value = parse_real(s, n);
    CoefficientParts parts;
    if (const auto flaw = real_syntax(s, n, parts)) return flaw;
    if (value) {
        if (is_zero(*value) && parts.nonzero()) return FlawAt{Flaw::UNDERFLOW, parts.digits_at};
        return std::nullopt;
    }
    if (!parts.nonzero()) return std::nullopt;  // it reads as the zero it is
    return overflow_flaw(s, n, parts);
}

}  // namespace net
