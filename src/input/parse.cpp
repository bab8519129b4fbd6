#include "input/parse.h"

#include "base/checks.h"
#include "input/common_decimal.h"
#include "input/convert.h"
#include "input/swar.h"

namespace net {

namespace {

int32_t integer_or_zero(TextView t) { return parse_integer(t.p, t.n).value_or(0); }

}  // namespace

// One to nine plain digits ended by a blank in the same pass that finds the
// blank, any other token through the first-blank split and the integer
// conversion.  Kept out of line and handed the text by value, so that the
// common path below keeps it in registers.
[[gnu::noinline]] Cut next_integer_by_bytes(TextView rest, Blanks blanks) {
    if (blanks == Blanks::SKIPPED) remove_leading_blanks(rest);
    constexpr size_t PLAIN_DIGITS = 9;  // no nine-digit number can overflow
    const size_t limit = rest.n < PLAIN_DIGITS + 1 ? rest.n : PLAIN_DIGITS + 1;
    uint32_t v = 0;
    size_t i = 0;
    for (; i < limit; ++i) {
        const unsigned d = unsigned(uint8_t(rest.p[i])) - '0';
        if (d > 9) break;
        v = v * 10 + d;
    }
    if (i - 1 < PLAIN_DIGITS && i < rest.n && rest.p[i] == ' ')  // 1..9 digits, the blank
        return Cut{int32_t(v), TextView{rest.p + i + 1, rest.n - i - 1}};
    const int32_t value = integer_or_zero(split_first_blank(rest));
    return Cut{value, rest};
}

namespace {

// The number of the next token.  Where eight characters are left, the common
// token, one to seven plain digits and a blank among the first eight
// characters, is read from one word: the same number the byte-by-byte path
// gives it, which takes every other token.  The common token begins with a
// digit, so there are no blanks in front of it to skip.
[[gnu::always_inline]] inline int32_t next_integer(TextView& rest, Blanks blanks) {
    if constexpr (swar::USABLE) {
        if (rest.n >= swar::WORD) {
            const uint64_t w = swar::load(rest.p);
            const uint64_t others = swar::non_digits(w);
            // a blank among the eight gives a mark; none means eight digits
            const size_t k = others != 0 ? swar::first_marked(others) : swar::WORD;
            if (k != 0 && k < swar::WORD && rest.p[k] == ' ') {
                rest.p += k + 1;
                rest.n -= k + 1;
                return int32_t(swar::digits_value(w << (8 * (swar::WORD - k))));
            }
        }
    }
    const Cut cut = next_integer_by_bytes(rest, blanks);
    rest = cut.rest;
    return cut.value;
}

// What the program's own parsers tell: nothing.  A failed range check
// stops the run.
struct NoRecord {
    static void cut(TextView, TextView, int32_t, Blanks) {}
    static void rest(TextView, int32_t) {}
    static bool check(int32_t v, Bounds b, Site site) {
        range_check(v, b, site);
        return true;
    }
};

// What the recording parsers tell: each token, from the text before it was
// cut and the text left after it, and the range check that fails.
struct Recorder {
    LineRecord& record;

    void cut(TextView before, TextView after, int32_t value, Blanks blanks) {
        if (blanks == Blanks::SKIPPED) remove_leading_blanks(before);
        const size_t taken = before.n - after.n;  // the token and the blank that ended it
        record.tokens[record.count++] =
            Token{before, TextView{before.p, taken ? taken - 1 : 0}, value};
    }
    void rest(TextView text, int32_t value) {
        record.tokens[record.count++] = Token{text, text, value};
    }
    bool check(int32_t v, Bounds b, Site site) {
        if (within(v, b)) return true;
        record.stopped = site;
        return false;
    }
};

// The next token as a number checked against its bounds: false when the
// check fails and the tap does not stop the run.
template <class Tap>
[[gnu::always_inline]] inline bool checked_token(TextView& rest, Bounds b, Site site, int32_t& v,
                                                 Tap& tap, Blanks blanks = Blanks::KEPT) {
    const TextView before = rest;
    v = next_integer(rest, blanks);
    tap.cut(before, rest, v, blanks);
    return tap.check(v, b, site);
}

// The edge-line parser, inlined into its callers: the run's step stores the
// line right after it, with no call in between.
template <class Tap>
[[gnu::always_inline]] inline void parse_edge_line(const LineText& line, EdgeLine& out, Tap& tap) {
    TextView rest = view(line);
    int32_t v = 0;
    if (!checked_token(rest, INT16_BOUNDS, Site::EDGE_TAIL_RANGE, v, tap)) return;
    out.tail = int16_t(v);
    if (!checked_token(rest, INT16_BOUNDS, Site::EDGE_HEAD_RANGE, v, tap, Blanks::SKIPPED)) return;
    out.head = int16_t(v);
    if (!checked_token(rest, UINT16_BOUNDS, Site::EDGE_CAPACITY_RANGE, v, tap, Blanks::SKIPPED))
        return;
    out.capacity = uint16_t(v);
    // the common form without a call; a failed conversion gives 0
    uint64_t k = 0;
    if (!common_decimal_image(rest.p, rest.n, k)) k = parse_real_image_in_steps(rest.p, rest.n);
    out.coefficient = k == TEXT_FAILED ? 0 : k;
    tap.rest(rest, 0);
}

template <class Tap>
void parse_first_line(const LineText& line, FirstLine& out, Tap& tap) {
    TextView rest = view(line);
    int32_t v = 0;
    if (!checked_token(rest, INT16_BOUNDS, Site::NODE_COUNT_RANGE, v, tap)) return;
    out.node_count = int16_t(v);
    out.edge_line_count = integer_or_zero(rest);
    tap.rest(rest, out.edge_line_count);
}

template <class Tap>
void parse_last_line(const LineText& line, LastLine& out, Tap& tap) {
    TextView rest = view(line);
    int32_t v = 0;
    if (!checked_token(rest, INT16_BOUNDS, Site::START_NODE_RANGE, v, tap)) return;
    out.start = int16_t(v);
    const int32_t end = integer_or_zero(rest);
    tap.rest(rest, end);
    if (!tap.check(end, INT16_BOUNDS, Site::END_NODE_RANGE)) return;
    out.end = int16_t(end);
}

}  // namespace

void read_first_line(const LineText& line, FirstLine& out) {
    NoRecord tap;
    parse_first_line(line, out, tap);
}

void read_last_line(const LineText& line, LastLine& out) {
    NoRecord tap;
    parse_last_line(line, out, tap);
}

void read_edge_line(const LineText& line, EdgeLine& out) {
    NoRecord tap;
    parse_edge_line(line, out, tap);
}

Cut next_integer_cut(TextView rest, Blanks blanks) {
    const int32_t value = next_integer(rest, blanks);
    return Cut{value, rest};
}

void read_and_store_edge_line(const LineText& line, EdgeStore& store) {
    EdgeLine e{};
    NoRecord tap;
    parse_edge_line(line, e, tap);
    store_edge(store, e);
}

void record_first_line(const LineText& line, FirstLine& out, LineRecord& record) {
    Recorder tap{record};
    parse_first_line(line, out, tap);
}

void record_edge_line(const LineText& line, EdgeLine& out, LineRecord& record) {
    Recorder tap{record};
    parse_edge_line(line, out, tap);
}

void record_last_line(const LineText& line, LastLine& out, LineRecord& record) {
    Recorder tap{record};
    parse_last_line(line, out, tap);
}

}  // namespace net
