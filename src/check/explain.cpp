/*
 * Finds out why the text of a number does not convert, and says so in words. integer_flaw and
 * real_flaw ask the program's own conversion, then walk the text themselves to name the kind of
 * flaw and the byte where it lies. describe turns that flaw into a phrase and must get the same
 * text, because the flaw holds a position in it. quote makes the text itself printable. No state
 * is kept between calls.
 */
#include "check/explain.h"

#include <cstdint>
#include <cstdio>

#include "input/convert.h"

namespace net::check {

namespace {

// Counts bytes of the text, not characters shown: an escaped byte takes up to four, so a quote can
// be longer than this.
constexpr size_t QUOTE_LIMIT = 24;

// Only the blank itself is skipped, so a leading tab is left to be reported as a bad byte. A
// result equal to the length means that there was nothing but blanks, or nothing at all.
size_t skip_blanks(TextView t) {
    size_t i = 0;
    while (i < t.n && t.p[i] == ' ') ++i;
    return i;
}

// Where the integer syntax, from position i on (no blanks skipped), ends or
// is left: an optional sign, then decimal digits or "$" and hexadecimal
// digits, up to the end of the text.
struct Syntax {
    bool ok;
    size_t at;        // the first byte outside the syntax; the end when ok
    bool incomplete;  // the text ended before the first digit
    bool hex;
    size_t first_digit;
};

// At least one digit is required. "-12x" is left at 3, "+x" at 1, and "$" alone also at 1 but as
// incomplete, since the text ends there.
Syntax integer_syntax(const char* s, size_t n, size_t i) {
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const bool hex = i < n && s[i] == '$';
    if (hex) ++i;
    const size_t first = i;
    while (i < n && (hex ? hex_value(s[i]) >= 0 : is_digit(s[i]))) ++i;
    if (i == first) return Syntax{false, i, i == n, hex, first};
    return Syntax{i == n, i, false, hex, first};
}

// The digit at which the value leaves 32 bits.
size_t overflow_at(const char* s, size_t n, const Syntax& x) {
    uint64_t v = 0;
    for (size_t i = x.first_digit; i < n; ++i) {
        if (x.hex) {
            // Tested before the shift, which would push a used top digit out of 32 bits. For
            // "$123456789" the first eight digits fill the value, so the 9 is returned; leading
            // zeros use up nothing.
            if ((v >> 28) != 0) return i;
            v = (v << 4) | uint64_t(hex_value(s[i]));
        } else {
            v = v * 10 + uint64_t(s[i] - '0');
            // Tested after the digit is added: with the limit of 2147483647 that describe names,
            // "2147483648" is caught at its last digit. Returning at once also keeps v far from
            // the end of its 64 bits.
            if (v > MAX_DECIMAL) return i;
        }
    }
    return n;
}

// A syntax that is left at x.at, as a flaw: an early end points at the byte
// that asked for more (the sign, "$" or the exponent letter).
FlawAt syntax_flaw(const Syntax& x) {
    // There is a byte before x.at, because both callers get here only after a sign, a "$" or the
    // exponent letter.
    if (x.incomplete) return FlawAt{Flaw::INCOMPLETE, x.at - 1};
    return FlawAt{Flaw::BAD_BYTE, x.at};
}

// quote cuts off the two characters "0x", so the form must keep that prefix.
std::string byte_text(unsigned char c) {
    char buf[8];
    (void)std::snprintf(buf, sizeof buf, "0x%02X", unsigned(c));
    return buf;
}

bool blanks_from(TextView t, size_t i) {
    for (; i < t.n; ++i) {
        if (t.p[i] != ' ') return false;
    }
    return true;
}

std::string bad_byte_words(TextView t, size_t at, bool starts_file) {
    const auto c = static_cast<unsigned char>(t.p[at]);
    // The mark is named only when the number starts the file and fails at its first byte. Anywhere
    // else the byte EF is told as a stray byte.
    if (starts_file && at == 0 && t.n >= 3 && c == 0xEF &&
        static_cast<unsigned char>(t.p[1]) == 0xBB && static_cast<unsigned char>(t.p[2]) == 0xBF)
        return "the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which becomes "
               "part of this number";
    if (c == ' ') return blanks_from(t, at) ? "a trailing blank" : "a blank followed by more text";
    if (c == '\t') return "a tab (byte 9)";
    if (c == '\n') return "a line feed (byte 10)";
    if (c > 32 && c < 127) return std::string("the stray character '") + char(c) + "'";
    return "the stray byte " + byte_text(c);
}

}  // namespace

std::optional<FlawAt> integer_flaw(TextView t) {
    if (parse_integer(t.p, t.n)) return std::nullopt;
    if (t.n == 0) return FlawAt{Flaw::EMPTY, 0};
    const size_t i = skip_blanks(t);
    if (i == t.n) return FlawAt{Flaw::BLANKS_ONLY, 0};
    const Syntax x = integer_syntax(t.p, t.n, i);
    if (!x.ok) return syntax_flaw(x);
    // The conversion failed although the syntax is whole, which leaves only a value that is too
    // large.
    return FlawAt{x.hex ? Flaw::HEX_OVERFLOW : Flaw::DECIMAL_OVERFLOW, overflow_at(t.p, t.n, x)};
}

std::optional<FlawAt> real_flaw(TextView t) {
    const char* s = t.p;
    const size_t n = t.n;
    // Unlike in integer_flaw, a successful conversion does not settle the matter: a result of zero
    // from digits that are not all zero is an underflow, which can be told only after the digits
    // are collected.
    const auto value = parse_real(s, n);
    if (n == 0) return FlawAt{Flaw::EMPTY, 0};
    size_t i = skip_blanks(t);
    if (i == n) return FlawAt{Flaw::BLANKS_ONLY, 0};
    if (s[i] == '+' || s[i] == '-') ++i;
    if (i == n) return FlawAt{Flaw::INCOMPLETE, i - 1};
    if (!is_digit(s[i]) && s[i] != '.') return FlawAt{Flaw::BAD_BYTE, i};

    const size_t digits_at = i;
    std::string digits;  // the digit part without its point
    int after_point = 0;
    for (; i < n && is_digit(s[i]); ++i) digits += s[i];
    if (i < n && s[i] == '.') {
        for (++i; i < n && is_digit(s[i]); ++i, ++after_point) digits += s[i];
    }
    size_t letter = n;  // the exponent letter, n when there is none
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        // The exponent follows the integer syntax, so "1E-5" and "1E$A" both pass, while "1E" is
        // incomplete and the flaw points at the E.
        const Syntax x = integer_syntax(s, n, i + 1);
        if (!x.ok) return syntax_flaw(x);
        letter = i;
        i = n;
    }
    if (i < n) return FlawAt{Flaw::BAD_BYTE, i};

    const bool nonzero = digits.find_first_not_of('0') != std::string::npos;
    if (value) {
        if (is_zero(*value) && nonzero) return FlawAt{Flaw::UNDERFLOW, digits_at};
        return std::nullopt;
    }
    if (!nonzero) return std::nullopt;  // it reads as the zero it is

    int exponent = 0;
    if (letter < n) {
        const auto e = parse_integer(s + letter + 1, n - letter - 1);
        // An exponent too large for an integer, as in "1E99999999999", gives no value and is told
        // as out of range too.
        if (!e || *e < -63 || *e > 63) return FlawAt{Flaw::EXPONENT_RANGE, letter};
        exponent = *e;
    }
    // The digits count as one whole number, so each digit after the point lowers the power of ten:
    // "1.25E3" is 125 times 10^1, from 3 - 2.
    const int scale = exponent - after_point;
    if (scale < -74 || scale > 38)
        return FlawAt{Flaw::SCALE_RANGE, letter < n ? letter : digits_at, scale};
    // The digits are tried without point or exponent to tell the last two causes apart. In "5E38"
    // the digit 5 reads by itself and the scale of 38 is allowed, so the value as a whole is what
    // overflows.
    if (!parse_real(digits.data(), digits.size())) return FlawAt{Flaw::DIGITS_OVERFLOW, digits_at};
    return FlawAt{Flaw::VALUE_OVERFLOW, digits_at};
}

std::string describe(const FlawAt& f, TextView t, bool starts_file) {
    switch (f.flaw) {
        case Flaw::EMPTY: return "it is empty";
        case Flaw::BLANKS_ONLY: return "it holds nothing but blanks";
        case Flaw::BAD_BYTE: return bad_byte_words(t, f.at, starts_file);
        case Flaw::INCOMPLETE: return std::string("no digit follows '") + t.p[f.at] + "'";
        case Flaw::DECIMAL_OVERFLOW: return "it overflows, passing 2147483647";
        case Flaw::HEX_OVERFLOW: return "it overflows, needing more than 32 bits";
        case Flaw::EXPONENT_RANGE: return "its exponent is outside -63..63";
        case Flaw::SCALE_RANGE:
            return "its power of ten, 10^" + std::to_string(f.scale) +
                   " (the exponent less the digits after the point), is outside 10^-74..10^38";
        case Flaw::DIGITS_OVERFLOW:
            return "it overflows, since its digits, taken as one whole number with the point "
                   "left out, reach 2^127 (about 1.7E38)";
        case Flaw::VALUE_OVERFLOW:
            return "it overflows, reaching 2^127 (about 1.7E38), too large for the real type";
        case Flaw::UNDERFLOW: return "it is too small for the real type (below about 2.9E-39)";
    }
    return "it cannot be read";
}

std::string quote(TextView t) {
    std::string q = "'";
    const size_t shown = t.n < QUOTE_LIMIT ? t.n : QUOTE_LIMIT;
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(t.p[i]);
        if (c == '\t') {
            q += "\\t";
        } else if (c == '\n') {
            q += "\\n";
        } else if (c < 32 || c >= 127 || c == '\\') {
            // A backslash is doubled so that one in the text cannot be taken for the start of an
            // escape. Other bytes are shown in hexadecimal, so byte 13 becomes \x0D.
            q += c == '\\' ? std::string("\\\\") : "\\x" + byte_text(c).substr(2);
        } else {
            q += char(c);
        }
    }
    q += "'";
    // The dots stand outside the closing quote, so they are not mistaken for bytes of the text; a
    // text of exactly 24 bytes gets none.
    if (shown < t.n) q += "...";
    return q;
}

}  // namespace net::check
