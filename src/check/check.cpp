#include "check/check.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "base/checks.h"
#include "check/counting_platform.h"
#include "check/explain.h"
#include "input/convert.h"
#include "input/parse.h"
#include "input/reader.h"
#include "platform/memory.h"
#include "run/run.h"

namespace net::check {

namespace {

constexpr char INPUT_NAME[] = "network.inp";
constexpr char OUTPUT_NAME[] = "network.out";
constexpr char STOPS_HERE[] = "; node 0 is used as an index and the run stops here";

// One line as a run reads it.
struct Line {
    int number = 0;         // the count of line reads, this one included
    size_t start = 0;       // file offset of its column 1
    bool past_end = false;  // read at the end of the text: empty, and no line of the file
    LineText text;
};

// The file read line by line through the program's own reader.
class LineSource {
public:
    explicit LineSource(std::string_view bytes) : bytes_(bytes), tap_(os_) {
        os_.put_file(INPUT_NAME, std::string(bytes));
        F_.os = &tap_;
        F_.open = tap_.open_read(INPUT_NAME, F_.h) == 0;
    }

    // File offset of the next byte the reader would take.
    size_t offset() const { return size_t(tap_.bytes - (F_.cnt - F_.pos)); }

    // Whether every further line read gives empty text.
    bool at_end() const {
        const size_t at = offset();
        return F_.ended || at >= bytes_.size() || uint8_t(bytes_[at]) == END_OF_TEXT;
    }

    Line next() {
        Line l;
        l.number = ++count_;
        l.start = offset();
        l.past_end = at_end();
        const bool ended_before = F_.ended;
        read_line(F_, pending_, l.text);
        // an end-of-text byte stays in the buffer, unread, once met
        new_end_of_text_ = !ended_before && F_.ended && F_.pos < F_.cnt;
        if (new_end_of_text_) end_of_text_ = offset();
        return l;
    }

    // The offset of the end-of-text byte the last read met, if it met one.
    std::optional<size_t> new_end_of_text() const {
        return new_end_of_text_ ? std::optional<size_t>(end_of_text_) : std::nullopt;
    }

private:
    std::string_view bytes_;
    MemoryPlatform os_;
    CountingPlatform tap_;
    InFile F_;
    int pending_ = 0;
    int count_ = 0;
    bool new_end_of_text_ = false;
    size_t end_of_text_ = 0;
};

bool within(int32_t v, Bounds b) { return v >= b.low && v <= b.high; }

std::string bounds_text(Bounds b) { return std::to_string(b.low) + ".." + std::to_string(b.high); }

TextView trimmed(TextView t) {
    remove_leading_blanks(t);
    return t;
}

// Where the run stops while it reads, as the walk sees it.
struct StopAt {
    Site site;
    int line;
    std::string what;
};

// An integer field of a line: its words, its text and what it converted to.
struct Field {
    const char* name;
    TextView before;  // what was left of the line when the field was cut off
    TextView text;
    std::optional<int32_t> parsed;
    int32_t value() const { return parsed.value_or(0); }
};

// Reads the file as a run reads it: the first line, M edge lines, the last
// line, up to the first check that stops the run.  Each line goes through
// the program's own line parsers (and, for an edge line, the
// index checks of its nodes), which decide the values and the check of the line that fails; the
// walk splits the line again with the same splits and conversions only to
// find the columns and the reasons.  The checks the main block makes after
// a parser (N above 1000, C and D as indexes) are the walk's own.
class Walk {
public:
    explicit Walk(std::string_view bytes) : bytes_(bytes), src_(bytes) {}

    void run() {
        const Line first = next_line();
        if (!first_line(first)) return;
        for (int64_t k = 1; k <= M_; ++k) {
            const Line l = next_line();
            if (!edge_line(l, k)) return;
        }
        const Line last = next_line();
        if (!last_line(last)) return;
        after_last(last.number);
    }

    std::vector<Finding> findings;
    std::optional<StopAt> stop;
    int16_t C = 0;
    int16_t D = 0;

private:
    void add(int line, size_t column, Severity s, std::string text) {
        findings.push_back(Finding{line, int(column), s, std::move(text)});
    }

    static size_t col(const Line& l, TextView t) { return size_t(t.p - l.text.s) + 1; }

    static bool starts_file(const Line& l, TextView t) { return l.start == 0 && t.p == l.text.s; }

    Line next_line() {
        Line l = src_.next();
        line_checks(l);
        return l;
    }

    // What concerns the line as a whole: a cut at 255 characters, a line
    // feed inside it, an end-of-text byte that hides what follows it.
    void line_checks(const Line& l) {
        if (!l.past_end && l.text.len == LINE_CAPACITY) {
            const size_t at = l.start + LINE_CAPACITY;
            size_t end = at;
            while (end < bytes_.size() && uint8_t(bytes_[end]) != CR &&
                   uint8_t(bytes_[end]) != END_OF_TEXT)
                ++end;
            if (end > at)
                add(l.number, LINE_CAPACITY + 1, Severity::WARNING,
                    "the line is longer than " + std::to_string(LINE_CAPACITY) +
                        " characters: the " + std::to_string(end - at) + " bytes from column " +
                        std::to_string(LINE_CAPACITY + 1) + " on are dropped");
        }
        if (const void* lf = std::memchr(l.text.s, LF, l.text.len)) {
            add(l.number, size_t(static_cast<const char*>(lf) - l.text.s) + 1, Severity::WARNING,
                "a line feed without a carriage return ends no line: what follows it belongs "
                "to this line (does the file use LF-only line ends?)");
        }
        end_of_text_check(l);
    }

    // An end-of-text byte that the read of the line met, with data after it.
    void end_of_text_check(const Line& l) {
        if (const auto at = src_.new_end_of_text(); at && *at + 1 < bytes_.size()) {
            add(l.number, *at - l.start + 1, Severity::WARNING,
                "an end-of-text byte (" + std::to_string(END_OF_TEXT) + "): the " +
                    std::to_string(bytes_.size() - *at - 1) + " bytes after it are never read");
        }
    }

    // A number that reads as 0 (or, for a coefficient, as zero) though its
    // text is there.  fatal is the tail of the message when the 0 stops the
    // run; it makes the finding an error.
    void flawed(const Line& l, const std::string& name, TextView t, const FlawAt& f,
                const std::string& fatal) {
        const TextView shown = trimmed(t);
        add(l.number, col(l, t) + f.at, fatal.empty() ? Severity::WARNING : Severity::ERROR,
            name + " " + quote(shown) + " reads as 0: " + describe(f, t, starts_file(l, t)) +
                fatal);
    }

    // The last number of a line, made of the whole rest of it.
    void rest_flawed(const Line& l, const std::string& name, TextView rest,
                     const std::optional<FlawAt>& f, const std::string& after,
                     const std::string& fatal) {
        const Severity s = fatal.empty() ? Severity::WARNING : Severity::ERROR;
        if (f->kind == Flaw::EMPTY) {
            add(l.number, col(l, rest), s,
                name + " is missing: the line ends after " + after + ", so it reads as 0" + fatal);
        } else if (f->kind == Flaw::BLANKS_ONLY) {
            add(l.number, col(l, rest), s,
                name + " is missing: only blanks follow " + after + ", so it reads as 0" + fatal);
        } else {
            flawed(l, name, rest, *f, fatal);
        }
    }

    // The first field of a line, when it is empty.
    void first_missing(const Line& l, const std::string& name, TextView before,
                       const std::string& rest_name, const std::string& fatal) {
        const Severity s = fatal.empty() ? Severity::WARNING : Severity::ERROR;
        if (before.n > 0 && before.p[0] == ' ') {
            add(l.number, 1, s,
                "the line begins with a blank, so " + name + " is empty and reads as 0" + fatal);
        } else {
            add(l.number, 1, s,
                name + " is missing: the line has no blank, so it reads as 0 and " + quote(before) +
                    " is taken as " + rest_name + fatal);
        }
    }

    // "N = 5" for a named number, "the tail node 5" for the others.
    static std::string named(const Field& f) {
        return std::string(f.name) + (f.name[1] == 0 ? " = " : " ") + std::to_string(f.value());
    }

    void out_of_range(const Line& l, const Field& f, Bounds b) {
        add(l.number, col(l, trimmed(f.text)), Severity::ERROR,
            named(f) + " is outside " + bounds_text(b) + ": the run stops here");
    }

    // A node number that reads well but is no index of the tables.
    void bad_index(const Line& l, const Field& f) {
        add(l.number, col(l, trimmed(f.text)), Severity::ERROR,
            named(f) + " is outside " + bounds_text(NODE_BOUNDS) +
                ": it is used as an index and the run stops here");
    }

    // A node number above N is allowed; said once per node, where it first
    // appears.
    void note_node(const Line& l, const Field& f) {
        const int32_t v = f.value();
        if (v < 1 || v > MAX_NODES || v <= N_ || seen_[size_t(v)]) return;
        seen_[size_t(v)] = true;
        const std::string prepared =
            N_ < 1 ? "with N = " + std::to_string(N_) + " the run prepares the tables of no node"
                   : "the run prepares the tables of nodes 1.." + std::to_string(N_) + " only";
        add(l.number, col(l, trimmed(f.text)), Severity::WARNING,
            "node " + std::to_string(v) + " is above N = " + std::to_string(N_) +
                ": allowed, but " + prepared);
    }

    static std::string line_words(const Line& l) { return "line " + std::to_string(l.number); }

    void stop_at(Site site, const Line& l, std::string what) {
        stop = StopAt{site, l.number, std::move(what)};
    }

    // The program's parser on the line: the check that stops it, if one does.
    bool first_line(const Line& l);
    bool edge_line(const Line& l, int64_t k);
    bool last_line(const Line& l);
    void after_last(int last);

    std::string_view bytes_;
    LineSource src_;
    int16_t N_ = 0;
    int32_t M_ = 0;
    std::bitset<MAX_NODES + 1> seen_;
};

bool Walk::first_line(const Line& l) {
    std::optional<Site> failed;  // only the range check of N can fail
    FirstLine parsed{0, 0};
    try {
        read_first_line(l.text, parsed);
    } catch (const Stop& stop) {
        failed = stop.site;
    }
    N_ = parsed.node_count;
    M_ = parsed.edge_line_count;
    if (l.past_end || l.text.len == 0) {
        add(l.number, 1, Severity::WARNING,
            std::string(l.past_end ? "the file is empty" : "the first line is empty") +
                ": N and M read as 0");
        return true;
    }
    TextView S = view(l.text);
    Field n{"N", S, split_first_blank(S), std::nullopt};
    n.parsed = parse_integer(n.text.p, n.text.n);
    if (n.text.n == 0) {
        first_missing(l, "N", n.before, "M", "");
    } else if (!n.parsed) {
        flawed(l, "N", n.text, *integer_flaw(n.text.p, n.text.n), "");
    }
    if (failed) {
        out_of_range(l, n, INT16_BOUNDS);
        stop_at(*failed, l,
                "range check of N on line 1 (" + std::to_string(n.value()) + " is outside " +
                    bounds_text(INT16_BOUNDS) + ")");
        return false;
    }

    if (const auto flaw = integer_flaw(S.p, S.n)) rest_flawed(l, "M", S, flaw, "N", "");
    if (M_ < 0)
        add(l.number, col(l, trimmed(S)), Severity::WARNING,
            "M = " + std::to_string(M_) +
                " is below 0: no edge line is read, and line 2 is "
                "the last line");

    if (N_ > MAX_NODES) {
        add(l.number, col(l, n.text), Severity::ERROR,
            "N = " + std::to_string(N_) + " is above " + std::to_string(MAX_NODES) +
                ": the run stops when it prepares the tables of node " +
                std::to_string(MAX_NODES + 1));
        stop_at(Site::PREPARE_LIST_INDEX, l,
                "N = " + std::to_string(N_) + " on line 1 is above " + std::to_string(MAX_NODES) +
                    " (node " + std::to_string(MAX_NODES + 1) + " used as an index)");
        return false;
    }
    return true;
}

// One function on purpose: it follows the edge line through the steps of
// its reading in the order the run takes them, and each finding depends on
// how far the reading got.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool Walk::edge_line(const Line& l, int64_t k) {
    // the edge line's reading stops at the range check of a number or, once
    // the records are stored, at the index check of the tail or the head
    static const Site RANGE_SITES[3] = {Site::EDGE_TAIL_RANGE, Site::EDGE_HEAD_RANGE,
                                        Site::EDGE_CAPACITY_RANGE};
    std::optional<Site> failed;
    try {
        EdgeLine parsed{};
        read_edge_line(l.text, parsed);
        check_edge_nodes(parsed);
    } catch (const Stop& stop) {
        failed = stop.site;
    }
    int range_stop = -1;
    for (int i = 0; i < 3; ++i) {
        if (failed == RANGE_SITES[i]) range_stop = i;
    }
    const int index_stop = failed == Site::EDGE_TAIL_INDEX   ? 0
                           : failed == Site::EDGE_HEAD_INDEX ? 1
                                                             : -1;

    const std::string of_m = "edge line " + std::to_string(k) + " of " + std::to_string(M_);
    if (l.past_end) {
        add(l.number, 1, Severity::ERROR,
            "fewer edge lines than M = " + std::to_string(M_) +
                ": the text ends before this line (" + of_m +
                "), which reads as empty; its tail node 0 is used as an index and the run "
                "stops here");
        stop_at(
            Site::EDGE_TAIL_INDEX, l,
            "node number 0 used as an index on " + line_words(l) + " (" + of_m + " is missing)");
        return false;
    }
    if (src_.at_end())
        add(l.number, 1, Severity::WARNING,
            "fewer lines than M = " + std::to_string(M_) +
                " asks for: the text ends with this line, which is read as " + of_m +
                (k == M_ ? ", not as the line of C and D" : ""));
    if (l.text.len == 0) {
        add(l.number, 1, Severity::ERROR,
            "the edge line is empty: all four numbers read as 0; its tail node 0 is used as "
            "an index and the run stops here");
        stop_at(Site::EDGE_TAIL_INDEX, l,
                "node number 0 used as an index on " + line_words(l) +
                    " (the tail node of an "
                    "empty line)");
        return false;
    }

    // The three numbers split off as the edge-line parser splits them, up to the one
    // whose range check stops the run.
    static const Bounds BOUNDS[3] = {INT16_BOUNDS, INT16_BOUNDS, UINT16_BOUNDS};
    Field f[3] = {
        {"the tail node", {}, {}, {}}, {"the head node", {}, {}, {}}, {"the capacity", {}, {}, {}}};
    TextView S = view(l.text);
    const int reached = range_stop >= 0 ? range_stop + 1 : 3;
    for (int i = 0; i < reached; ++i) {
        if (i > 0) remove_leading_blanks(S);
        f[i].before = S;
        f[i].text = split_first_blank(S);
        f[i].parsed = parse_integer(f[i].text.p, f[i].text.n);
    }

    // A field left empty because no blank is left: it and every field after
    // it up to the capacity are empty, and the text stays whole.
    int group = -1;
    for (int i = 0; i < reached && group < 0; ++i) {
        if (f[i].text.n == 0 && !(i == 0 && f[0].before.p[0] == ' ')) group = i;
    }
    for (int i = 0; i < reached; ++i) {
        const std::string fatal = index_stop == i ? STOPS_HERE : "";
        if (i == group) {
            static const char* const NAMES[3] = {"the tail node, the head node and the capacity",
                                                 "the head node and the capacity", "the capacity"};
            static const char* const ENDED[3] = {"",
                                                 "the head node, the capacity and the coefficient",
                                                 "the capacity and the coefficient"};
            const std::string tail = index_stop >= i ? STOPS_HERE : "";
            const Severity s = tail.empty() ? Severity::WARNING : Severity::ERROR;
            const TextView before = f[i].before;
            if (before.n == 0) {
                add(l.number, col(l, before), s,
                    std::string(ENDED[i]) + " are missing: nothing follows column " +
                        std::to_string(col(l, before) - 1) + ", so they read as 0" + tail);
            } else {
                add(l.number, col(l, before), s,
                    std::string(NAMES[i]) + (i == 2 ? " is" : " are") +
                        " missing: no blank follows " + quote(before) + ", so " +
                        (i == 2 ? "it reads" : "they read") + " as 0 and " + quote(before) +
                        " is taken as the coefficient" + tail);
            }
        }
        if (group >= 0 && i >= group) continue;
        if (i == 0 && f[0].text.n == 0) {
            // not a group: the line begins with a blank
            first_missing(l, f[0].name, f[0].before, "", fatal);
        } else if (!f[i].parsed) {
            flawed(l, f[i].name, f[i].text, *integer_flaw(f[i].text.p, f[i].text.n), fatal);
        } else if (i == range_stop) {
            out_of_range(l, f[i], BOUNDS[i]);
        } else if (i == index_stop) {
            bad_index(l, f[i]);
        }
    }
    if (range_stop >= 0) {
        stop_at(RANGE_SITES[range_stop], l,
                "range check of " + std::string(f[range_stop].name) + " on " + line_words(l) +
                    " (" + std::to_string(f[range_stop].value()) + " is outside " +
                    bounds_text(BOUNDS[range_stop]) + ")");
        return false;
    }

    // the coefficient: the rest of the line
    const bool ended_group = group >= 1 && f[group].before.n == 0;
    if (!ended_group) {
        if (const auto flaw = real_flaw(S.p, S.n)) {
            if (flaw->kind == Flaw::EMPTY || flaw->kind == Flaw::BLANKS_ONLY) {
                rest_flawed(l, "the coefficient", S, flaw, "the capacity", "");
            } else {
                const TextView shown = trimmed(S);
                add(l.number, col(l, S) + flaw->at, Severity::WARNING,
                    "the coefficient " + quote(shown) +
                        " reads as zero: " + describe(*flaw, S, false));
            }
        }
    }

    if (index_stop >= 0) {
        stop_at(index_stop == 0 ? Site::EDGE_TAIL_INDEX : Site::EDGE_HEAD_INDEX, l,
                "node number " + std::to_string(f[index_stop].value()) + " used as an index on " +
                    line_words(l) + " (" + f[index_stop].name + ")");
        if (index_stop == 1) note_node(l, f[0]);
        return false;
    }
    note_node(l, f[0]);
    note_node(l, f[1]);
    return true;
}

bool Walk::last_line(const Line& l) {
    // the last line's parser stops at the range check of C or of D; after it
    // the main block uses C as an index, and then the reach marking D
    std::optional<Site> failed;
    LastLine parsed{0, 0};
    try {
        read_last_line(l.text, parsed);
    } catch (const Stop& stop) {
        failed = stop.site;
    }
    if (l.past_end || l.text.len == 0) {
        add(l.number, 1, Severity::ERROR,
            std::string(l.past_end ? "the last line is missing: the text ends before this "
                                     "line, which reads as empty, so"
                                   : "the last line is empty:") +
                " C and D read as 0; C = 0 is used as an index and the run stops here");
        stop_at(Site::START_IN_LIST_INDEX, l,
                "node number 0 used as an index on " + line_words(l) + " (the start node C; " +
                    (l.past_end ? "the line is missing)" : "the line is empty)"));
        return false;
    }
    TextView S = view(l.text);
    Field c{"C", S, split_first_blank(S), std::nullopt};
    c.parsed = parse_integer(c.text.p, c.text.n);
    const bool c_in_range = failed != Site::START_NODE_RANGE;
    Field d{"D", S, S, std::nullopt};
    if (c_in_range) d.parsed = parse_integer(S.p, S.n);

    Site site = Site::START_ALLOC;
    bool stops = true;
    if (failed) {
        site = *failed;
    } else if (!within(parsed.start, NODE_BOUNDS)) {
        site = Site::START_IN_LIST_INDEX;
    } else if (!within(parsed.end, NODE_BOUNDS)) {
        site = Site::REACH_END_INDEX;
    } else {
        stops = false;
    }

    const std::string c_fatal = site == Site::START_IN_LIST_INDEX ? STOPS_HERE : "";
    if (c.text.n == 0) {
        first_missing(l, "C", c.before, "D", c_fatal);
    } else if (!c.parsed) {
        flawed(l, "C", c.text, *integer_flaw(c.text.p, c.text.n), c_fatal);
    } else if (site == Site::START_NODE_RANGE) {
        out_of_range(l, c, INT16_BOUNDS);
    } else if (site == Site::START_IN_LIST_INDEX) {
        bad_index(l, c);
    }
    if (c_in_range) {
        const std::string d_fatal = site == Site::REACH_END_INDEX ? STOPS_HERE : "";
        if (!d.parsed) {
            rest_flawed(l, "D", S, integer_flaw(S.p, S.n), "C", d_fatal);
        } else if (site == Site::END_NODE_RANGE) {
            out_of_range(l, d, INT16_BOUNDS);
        } else if (site == Site::REACH_END_INDEX) {
            bad_index(l, d);
        }
    }
    C = parsed.start;
    D = parsed.end;

    if (stops) {
        const Field& at =
            site == Site::START_NODE_RANGE || site == Site::START_IN_LIST_INDEX ? c : d;
        const std::string which = &at == &c ? "the start node C" : "the end node D";
        if (site == Site::START_NODE_RANGE || site == Site::END_NODE_RANGE) {
            stop_at(site, l,
                    "range check of " + std::string(at.name) + " on " + line_words(l) + " (" +
                        std::to_string(at.value()) + " is outside " + bounds_text(INT16_BOUNDS) +
                        ")");
        } else {
            stop_at(site, l,
                    "node number " + std::to_string(at.value()) + " used as an index on " +
                        line_words(l) + " (" + which + ")");
        }
        if (site == Site::REACH_END_INDEX) note_node(l, c);
        return false;
    }
    note_node(l, c);
    note_node(l, d);
    return true;
}

// The lines after the last line, never read; line ends alone are no news.
// An end-of-text byte among them or right after them is told as well.
void Walk::after_last(int last) {
    int first_extra = 0;
    int last_extra = 0;
    for (bool end = false; !end;) {
        end = src_.at_end();
        const Line l = src_.next();
        end_of_text_check(l);
        if (end || l.text.len == 0) continue;
        if (first_extra == 0) first_extra = l.number;
        last_extra = l.number;
    }
    if (first_extra == 0) return;
    const std::string lines =
        first_extra == last_extra
            ? "line " + std::to_string(first_extra) + " comes"
            : "lines " + std::to_string(first_extra) + ".." + std::to_string(last_extra) + " come";
    add(first_extra, 1, Severity::WARNING,
        lines + " after the last line (line " + std::to_string(last) + ") and " +
            (first_extra == last_extra ? "is" : "are") + " never read");
}

std::string status_text(int status) {
    char buf[8];
    (void)std::snprintf(buf, sizeof buf, "%03d", status & 0xFF);
    return buf;
}

// A stop the walk did not see coming: one after the reading, told by the
// check that failed.
std::string site_words(Site site) {
    switch (site) {
        case Site::SEARCH_DEPTH:
            return "the search nests deeper than " + std::to_string(SEARCH_DEPTH_LIMIT) +
                   " expansions";
        case Site::SEARCH_PRODUCT_OVERFLOW:
            return "real overflow in the search (a product of coefficients reaches 2^127)";
        case Site::SEARCH_CANDIDATE_OVERFLOW:
        case Site::SEARCH_CURRENT_OVERFLOW:
            return "real overflow in the search (a capacity times a product of coefficients "
                   "reaches 2^127)";
        case Site::VALUE_OVERFLOW: return "real overflow in the value of D";
        case Site::ROUTE_LENGTH:
            return "the route rebuilt from D is longer than " + std::to_string(MAX_NODES - 1) +
                   " nodes (a route of " + std::to_string(MAX_NODES) +
                   " nodes, or a chain of predecessors that never comes back to C)";
        case Site::OUT_RECORD_ALLOC:
        case Site::IN_RECORD_ALLOC: return "out of memory for edge records";
        case Site::REACH_DEPTH: return "the reach marking nests too deep";
        default: break;
    }
    char buf[40];
    (void)std::snprintf(buf, sizeof buf, "the check at 0000:%04X", unsigned(site));
    return buf;
}

Summary summarize(std::string_view bytes, const Walk& walk) {
    MemoryPlatform os;
    os.put_file(INPUT_NAME, std::string(bytes));
    const RunResult result = run_program(os);
    Summary s;
    s.status = result.status;
    s.site = result.site;
    if (result.status == 0) {
        const std::string out = os.file(OUTPUT_NAME);
        if (out == "0 0\r\n") {
            s.outcome = Outcome::NOT_REACHABLE;
            s.text = "the run ends normally: D = " + std::to_string(walk.D) +
                     " cannot be reached from C = " + std::to_string(walk.C) + " (0 0)";
            return s;
        }
        // the value line: the value text, a blank, the count of nodes
        const std::string first = out.substr(0, out.find('\r'));
        const size_t blank = first.find(' ');
        const std::string value = first.substr(0, blank);
        const std::string count = blank == std::string::npos ? "" : first.substr(blank + 1);
        s.outcome = Outcome::ROUTE;
        s.text = "the run ends normally: route of " + count + (count == "1" ? " node" : " nodes") +
                 ", value " + value;
        return s;
    }
    s.outcome = Outcome::STOP;
    std::string what;
    if (result.message && walk.stop && walk.stop->site == result.site) {
        what = walk.stop->what;
        s.line = walk.stop->line;
    } else if (result.message) {
        what = site_words(result.site);
    } else {
        what = "a break request";
    }
    s.text = "the run stops with " + status_text(result.status) + ": " + what;
    return s;
}

}  // namespace

Report check_input(std::string_view bytes) {
    Walk walk(bytes);
    walk.run();
    Report r;
    r.findings = std::move(walk.findings);
    std::stable_sort(r.findings.begin(), r.findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    r.summary = summarize(bytes, walk);
    return r;
}

int exit_status(const Report& report) {
    if (report.summary.status != 0) return 3;
    return report.findings.empty() ? 0 : 1;
}

std::string format_report(const Report& report, std::string_view file) {
    std::string out;
    for (const Finding& f : report.findings) {
        out.append(file).append(":").append(std::to_string(f.line));
        out.append(":").append(std::to_string(f.column)).append(": ");
        out.append(f.severity == Severity::ERROR ? "error: " : "warning: ");
        out.append(f.text).append("\n");
    }
    out += report.summary.text + "\n";
    return out;
}

}  // namespace net::check
