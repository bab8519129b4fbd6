/*
 * Turns flaws, texts and run records into phrases that larger sentences can take in. describe
 * picks a phrase by the kind of flaw and leaves a bad byte to bad_byte_words, which looks at the
 * byte and what surrounds it. The other functions format independently of it: quote makes input
 * bytes printable, and the rest name nodes, edge lines, labels and values, sharing joined for
 * their lists.
 */
#include "check/words.h"

#include <cstdint>
#include <cstdio>

#include "input/convert.h"

namespace net::check {

namespace {

// Counts bytes of the input, not characters printed: an escaped byte such as \x01 takes four
// characters but counts once.
constexpr size_t QUOTE_LIMIT = 24;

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

// The byte-order mark is tested first, since its first byte would otherwise be told as a stray
// 0xEF. It needs all three bytes at the very start of the file.
std::string bad_byte_words(TextView t, size_t index, bool starts_file) {
    const auto c = static_cast<unsigned char>(t.p[index]);
    if (starts_file && index == 0 && t.n >= 3 && c == 0xEF &&
        static_cast<unsigned char>(t.p[1]) == 0xBB && static_cast<unsigned char>(t.p[2]) == 0xBF)
        return "the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which becomes "
               "part of this number";
    // In "12 " the blank at index 2 is trailing; in "1 2" the one at index 1 is followed by more
    // text.
    if (c == ' ')
        return blanks_from(t, index) ? "a trailing blank" : "a blank followed by more text";
    if (c == '\t') return "a tab (byte 9)";
    if (c == '\n') return "a line feed (byte 10)";
    // Printable ASCII is shown as itself; other control bytes and those from 127 up are given in
    // hex.
    if (c > 32 && c < 127) return std::string("the stray character '") + char(c) + "'";
    return "the stray byte " + byte_text(c);
}

}  // namespace

std::string describe(const FlawAt& flaw, TextView t, bool starts_file) {
    switch (flaw.kind) {
        case Flaw::EMPTY: return "it is empty";
        case Flaw::BLANKS_ONLY: return "it holds nothing but blanks";
        case Flaw::BAD_BYTE: return bad_byte_words(t, flaw.at, starts_file);
        case Flaw::INCOMPLETE: return std::string("no digit follows '") + t.p[flaw.at] + "'";
        case Flaw::DECIMAL_OVERFLOW: return "it overflows, passing " + std::to_string(MAX_DECIMAL);
        case Flaw::HEX_OVERFLOW:
            return "it overflows, needing more than " + std::to_string(INTEGER_BITS) + " bits";
        case Flaw::EXPONENT_RANGE:
            return "its exponent is outside " + std::to_string(-MAX_EXPONENT) + ".." +
                   std::to_string(MAX_EXPONENT);
        case Flaw::SCALE_RANGE:
            // For 1.25E40 the power is 40 - 2 = 38, so it can differ from the exponent written in
            // the file.
            return "its power of ten, 10^" + std::to_string(flaw.scale) +
                   " (the exponent less the digits after the point), is outside 10^" +
                   std::to_string(MIN_SCALE) + "..10^" + std::to_string(MAX_SCALE);
        case Flaw::DIGITS_OVERFLOW:
            return "it overflows, since its digits, taken as one whole number with the point "
                   "left out, reach 2^127 (about 1.7E38)";
        case Flaw::VALUE_OVERFLOW:
            return "it overflows, reaching 2^127 (about 1.7E38), too large for the real type";
        case Flaw::UNDERFLOW: return "it is too small for the real type (below about 2.9E-39)";
    }
    // Reached only by a kind that has no case above.
    return "it cannot be read";
}

std::string quote(TextView t) {
    std::string q = "'";
    const size_t shown = t.n < QUOTE_LIMIT ? t.n : QUOTE_LIMIT;
    for (size_t i = 0; i < shown; ++i) {
        // Read as unsigned so that bytes from 128 up meet the c >= 127 test even where char is
        // signed.
        const auto c = static_cast<unsigned char>(t.p[i]);
        if (c == '\t') {
            q += "\\t";
        } else if (c == '\n') {
            q += "\\n";
        } else if (c < 32 || c >= 127 || c == '\\') {
            // substr(2) drops the "0x", so byte 1 becomes \x01. A backslash is doubled to tell it
            // from the start of an escape.
            q += c == '\\' ? std::string("\\\\") : "\\x" + byte_text(c).substr(2);
        } else {
            q += char(c);
        }
    }
    q += "'";
    // The dots stand outside the closing quote, so they cannot be taken for part of the text.
    if (shown < t.n) q += "...";
    return q;
}

namespace {

std::string joined(const std::vector<int32_t>& numbers, const char* between) {
    std::string s;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) s += between;
        s += std::to_string(numbers[i]);
    }
    return s;
}

}  // namespace

std::string nodes_text(const std::vector<int16_t>& nodes) {
    return joined(std::vector<int32_t>(nodes.begin(), nodes.end()), " ");
}

// Only a single line takes the singular; an empty list gives the plural with no numbers after it.
std::string lines_text(const std::vector<int32_t>& lines) {
    return std::string(lines.size() == 1 ? "edge line " : "edge lines ") + joined(lines, ", ");
}

std::string worth_text(const std::optional<uint64_t>& value) {
    return value ? value_text(*value) : std::string("no value (a product on it overflows)");
}

std::string label_text(const Label& label) {
    const auto value = value_of(label);
    return "bottleneck " + std::to_string(label.bottleneck) + ", product " +
           real_text(label.product) + ", value " + worth_text(value);
}

std::string edge_words(const Run& run, int32_t line) {
    // The line number must belong to an edge of this run, since it picks the record without a
    // check.
    const EdgeRecord& rec = run.network.edges.pool[out_record_of(line)];
    return "edge line " + std::to_string(line) + " (" + std::to_string(rec.tail) + " -> " +
           std::to_string(rec.head) + ")";
}

}  // namespace net::check
