#include "check/reading.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>

#include "base/checks.h"
#include "check/words.h"
#include "input/convert.h"
#include "input/parse.h"
#include "input/reader.h"
#include "predict/counting_platform.h"

namespace net::check {

namespace {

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
    // The file is INPUT_NAME of `os`, and `bytes` its contents.
    LineSource(std::string_view bytes, Platform& os) : bytes_(bytes), tap_(os) {
        F_.os = &tap_;
        F_.open = tap_.open_read(INPUT_NAME, F_.h) == 0;
    }

    // File offset of the next byte the reader would take.
    size_t offset() const { return size_t(tap_.bytes - (F_.cnt - F_.pos)); }

    // Whether every further line read gives empty text.
    bool at_end() const {
        const size_t next_byte = offset();
        return F_.ended || next_byte >= bytes_.size() || uint8_t(bytes_[next_byte]) == END_OF_TEXT;
    }

    Line next() {
        Line line;
        line.number = ++count_;
        line.start = offset();
        line.past_end = at_end();
        const bool ended_before = F_.ended;
        read_line(F_, pending_, line.text);
        // an end-of-text byte stays in the buffer, unread, once met
        new_end_of_text_ = !ended_before && F_.ended && F_.pos < F_.cnt;
        if (new_end_of_text_) end_of_text_ = offset();
        return line;
    }

    // The offset of the end-of-text byte the last read met, if it met one.
    std::optional<size_t> new_end_of_text() const {
        return new_end_of_text_ ? std::optional<size_t>(end_of_text_) : std::nullopt;
    }

private:
    std::string_view bytes_;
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

// An integer field of a line: its words, its text and what it converted to.
struct Field {
    const char* name;
    TextView before;  // what was left of the line when the field was cut off
    TextView text;
    std::optional<int32_t> parsed;
    int32_t value() const { return parsed.value_or(0); }
};

// The three integer fields of an edge line (tail, head, capacity) and the
// two of them that are nodes, with the checks the reading makes on them.
constexpr int EDGE_FIELDS = 3;
constexpr int EDGE_NODES = 2;
constexpr const char* EDGE_FIELD_NAMES[EDGE_FIELDS] = {"the tail node", "the head node",
                                                       "the capacity"};
constexpr Bounds EDGE_BOUNDS[EDGE_FIELDS] = {INT16_BOUNDS, INT16_BOUNDS, UINT16_BOUNDS};
constexpr Site EDGE_RANGE_SITES[EDGE_FIELDS] = {Site::EDGE_TAIL_RANGE, Site::EDGE_HEAD_RANGE,
                                                Site::EDGE_CAPACITY_RANGE};
constexpr Site EDGE_INDEX_SITES[EDGE_NODES] = {Site::EDGE_TAIL_INDEX, Site::EDGE_HEAD_INDEX};

// How the program's reading of an edge line ends: the field whose range
// check stops it, or the node whose index check does; -1 for none.
struct EdgeStop {
    int range = -1;
    int index = -1;
};

// The integer fields of an edge line as far as the reading gets, and the
// rest of the line after them, the coefficient.
struct EdgeFields {
    Field field[EDGE_FIELDS] = {};
    int reached = 0;  // the fields split off
    int group = -1;   // the first field left empty for want of a blank; -1 for none
    TextView rest{};

    // Whether the group runs to the end of the line, the coefficient with it.
    bool ends_line() const { return group >= 1 && field[group].before.n == 0; }
};

// Reads the file as a run reads it: the first line, M edge lines, the last
// line, up to the first check that stops the run.  Each line goes through
// the program's own line parsers (and, for an edge line, the index checks of
// its nodes), which decide the values and the check of the line that fails;
// the reading splits the line again with the same splits and conversions only
// to find the columns and the reasons.  The checks the main block makes after
// a parser (N above 1000, C and D as indexes) are the reading's own.
class Walk {
public:
    Walk(std::string_view bytes, Platform& os) : bytes_(bytes), src_(bytes, os) {}

    void run() {
        const Line first = next_line();
        if (!first_line(first)) return;
        for (int64_t k = 1; k <= M_; ++k) {
            const Line line = next_line();
            if (!edge_line(line, k)) return;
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

    static size_t col(const Line& line, TextView t) { return size_t(t.p - line.text.s) + 1; }

    static bool starts_file(const Line& line, TextView t) {
        return line.start == 0 && t.p == line.text.s;
    }

    Line next_line() {
        Line line = src_.next();
        line_checks(line);
        return line;
    }

    // What concerns the line as a whole: a cut at 255 characters, a line
    // feed inside it, an end-of-text byte that hides what follows it.
    void line_checks(const Line& line) {
        if (!line.past_end && line.text.len == LINE_CAPACITY) {
            const size_t cut = line.start + LINE_CAPACITY;
            size_t end = cut;
            while (end < bytes_.size() && uint8_t(bytes_[end]) != CR &&
                   uint8_t(bytes_[end]) != END_OF_TEXT)
                ++end;
            if (end > cut)
                add(line.number, LINE_CAPACITY + 1, Severity::WARNING,
                    "the line is longer than " + std::to_string(LINE_CAPACITY) +
                        " characters: the " + std::to_string(end - cut) + " bytes from column " +
                        std::to_string(LINE_CAPACITY + 1) + " on are dropped");
        }
        if (const void* line_feed = std::memchr(line.text.s, LF, line.text.len)) {
            add(line.number, size_t(static_cast<const char*>(line_feed) - line.text.s) + 1,
                Severity::WARNING,
                "a line feed without a carriage return ends no line: what follows it belongs "
                "to this line (does the file use LF-only line ends?)");
        }
        end_of_text_check(line);
    }

    // An end-of-text byte that the read of the line met, with data after it.
    void end_of_text_check(const Line& line) {
        if (const auto end_of_text = src_.new_end_of_text();
            end_of_text && *end_of_text + 1 < bytes_.size()) {
            add(line.number, *end_of_text - line.start + 1, Severity::WARNING,
                "an end-of-text byte (" + std::to_string(END_OF_TEXT) + "): the " +
                    std::to_string(bytes_.size() - *end_of_text - 1) +
                    " bytes after it are never read");
        }
    }

    // A number that reads as 0 (or, for a coefficient, as zero) though its
    // text is there.  fatal is the tail of the message when the 0 stops the
    // run; it makes the finding an error.
    void flawed(const Line& line, const std::string& name, TextView t, const FlawAt& flaw,
                const std::string& fatal) {
        const TextView shown = trimmed(t);
        add(line.number, col(line, t) + flaw.at,
            fatal.empty() ? Severity::WARNING : Severity::ERROR,
            name + " " + quote(shown) + " reads as 0: " + describe(flaw, t, starts_file(line, t)) +
                fatal);
    }

    // The last number of a line, made of the whole rest of it.
    void rest_flawed(const Line& line, const std::string& name, TextView rest,
                     const std::optional<FlawAt>& flaw, const std::string& after,
                     const std::string& fatal) {
        const Severity s = fatal.empty() ? Severity::WARNING : Severity::ERROR;
        if (flaw->kind == Flaw::EMPTY) {
            add(line.number, col(line, rest), s,
                name + " is missing: the line ends after " + after + ", so it reads as 0" + fatal);
        } else if (flaw->kind == Flaw::BLANKS_ONLY) {
            add(line.number, col(line, rest), s,
                name + " is missing: only blanks follow " + after + ", so it reads as 0" + fatal);
        } else {
            flawed(line, name, rest, *flaw, fatal);
        }
    }

    // The first field of a line, when it is empty.
    void first_missing(const Line& line, const std::string& name, TextView before,
                       const std::string& rest_name, const std::string& fatal) {
        const Severity s = fatal.empty() ? Severity::WARNING : Severity::ERROR;
        if (before.n > 0 && before.p[0] == ' ') {
            add(line.number, 1, s,
                "the line begins with a blank, so " + name + " is empty and reads as 0" + fatal);
        } else {
            add(line.number, 1, s,
                name + " is missing: the line has no blank, so it reads as 0 and " + quote(before) +
                    " is taken as " + rest_name + fatal);
        }
    }

    // "the tail node 5": the field's words and its value.
    static std::string named(const Field& field) {
        return std::string(field.name) + " " + std::to_string(field.value());
    }

    void out_of_range(const Line& line, const Field& field, Bounds b) {
        add(line.number, col(line, trimmed(field.text)), Severity::ERROR,
            named(field) + " is outside " + bounds_text(b) + ": the run stops here");
    }

    // A node number that reads well but is no index of the tables.
    void bad_index(const Line& line, const Field& field) {
        add(line.number, col(line, trimmed(field.text)), Severity::ERROR,
            named(field) + " is outside " + bounds_text(NODE_BOUNDS) +
                ": it is used as an index and the run stops here");
    }

    // A node number above N is allowed; said once per node, where it first
    // appears.
    void note_node(const Line& line, const Field& field) {
        const int32_t v = field.value();
        if (v < 1 || v > MAX_NODES || v <= N_ || seen_[size_t(v)]) return;
        seen_[size_t(v)] = true;
        const std::string prepared =
            N_ < 1 ? "with the node count " + std::to_string(N_) +
                         " the run prepares the tables of no node"
                   : "the run prepares the tables of nodes 1.." + std::to_string(N_) + " only";
        add(line.number, col(line, trimmed(field.text)), Severity::WARNING,
            "node " + std::to_string(v) + " is above the node count " + std::to_string(N_) +
                ": allowed, but " + prepared);
    }

    static std::string line_words(const Line& line) {
        return "line " + std::to_string(line.number);
    }

    void stop_at(Site site, const Line& line, std::string what) {
        stop = StopAt{site, line.number, std::move(what)};
    }

    // The program's parser on the line: the check that stops it, if one does.
    bool first_line(const Line& line);
    bool edge_line(const Line& line, int64_t k);
    bool last_line(const Line& line);

    // The steps of an edge line.
    bool plain_edge_line(const Line& line);
    static EdgeStop edge_stop(const Line& line);
    bool missing_edge_line(const Line& line, int64_t k);
    static EdgeFields split_edge_fields(const Line& line, const EdgeStop& ends);
    void edge_field(const Line& line, const EdgeFields& fields, int i, const EdgeStop& ends);
    void missing_group(const Line& line, TextView before, int i, bool fatal);
    void coefficient(const Line& line, TextView rest);
    void edge_range_stop(const Line& line, const Field& field, int i);
    void edge_index_stop(const Line& line, const EdgeFields& fields, int i);
    void last_line_stop(const Line& line, Site site, const Field& c, const Field& d);
    void after_last(int last);

    std::string_view bytes_;
    LineSource src_;
    int16_t N_ = 0;
    int32_t M_ = 0;
    std::bitset<MAX_NODES + 1> seen_;
};

bool Walk::first_line(const Line& line) {
    std::optional<Site> failed;  // only the range check of N can fail
    FirstLine parsed{0, 0};
    try {
        read_first_line(line.text, parsed);
    } catch (const Stop& stop) {
        failed = stop.site;
    }
    N_ = parsed.node_count;
    M_ = parsed.edge_line_count;
    if (line.past_end || line.text.len == 0) {
        add(line.number, 1, Severity::WARNING,
            std::string(line.past_end ? "the file is empty" : "the first line is empty") +
                ": the node count and the edge-line count read as 0");
        return true;
    }
    TextView rest = view(line.text);
    Field n{"the node count", rest, split_first_blank(rest), std::nullopt};
    n.parsed = parse_integer(n.text.p, n.text.n);
    if (n.text.n == 0) {
        first_missing(line, "the node count", n.before, "the edge-line count", "");
    } else if (!n.parsed) {
        flawed(line, "the node count", n.text, *integer_flaw(n.text.p, n.text.n), "");
    }
    if (failed) {
        out_of_range(line, n, INT16_BOUNDS);
        stop_at(*failed, line,
                "range check of the node count on line 1 (" + std::to_string(n.value()) +
                    " is outside " + bounds_text(INT16_BOUNDS) + ")");
        return false;
    }

    if (const auto flaw = integer_flaw(rest.p, rest.n))
        rest_flawed(line, "the edge-line count", rest, flaw, "the node count", "");
    if (M_ < 0)
        add(line.number, col(line, trimmed(rest)), Severity::WARNING,
            "the edge-line count " + std::to_string(M_) +
                " is below 0: no edge line is read, and line 2 is "
                "the last line");

    if (N_ > MAX_NODES) {
        add(line.number, col(line, n.text), Severity::ERROR,
            "the node count " + std::to_string(N_) + " is above " + std::to_string(MAX_NODES) +
                ": the run stops when it prepares the tables of node " +
                std::to_string(MAX_NODES + 1));
        stop_at(Site::PREPARE_LIST_INDEX, line,
                "the node count " + std::to_string(N_) + " on line 1 is above " +
                    std::to_string(MAX_NODES) + " (node " + std::to_string(MAX_NODES + 1) +
                    " used as an index)");
        return false;
    }
    return true;
}

// The edge line is followed through the steps of its reading in the order
// the run takes them: each finding depends on how far the reading got.
bool Walk::edge_line(const Line& line, int64_t k) {
    if (plain_edge_line(line)) return true;
    const EdgeStop ends = edge_stop(line);
    if (missing_edge_line(line, k)) return false;
    const EdgeFields fields = split_edge_fields(line, ends);
    for (int i = 0; i < fields.reached; ++i) edge_field(line, fields, i, ends);
    if (ends.range >= 0) {
        edge_range_stop(line, fields.field[ends.range], ends.range);
        return false;
    }
    if (!fields.ends_line()) coefficient(line, fields.rest);
    if (ends.index >= 0) {
        edge_index_stop(line, fields, ends.index);
        return false;
    }
    note_node(line, fields.field[0]);
    note_node(line, fields.field[1]);
    return true;
}

// An edge line with nothing to tell: read whole, every number nonzero (a
// number that cannot be read reads as 0, so each of these was read as
// written) and both nodes within 1..N, and not the last line of the text.
// Most lines of a large file are such lines; they are told with one reading.
bool Walk::plain_edge_line(const Line& line) {
    if (line.past_end || src_.at_end()) return false;
    EdgeLine parsed{};
    try {
        read_edge_line(line.text, parsed);
        check_edge_nodes(parsed);
    } catch (const Stop&) {
        return false;
    }
    const auto node_within = [this](int16_t v) { return v >= 1 && v <= N_; };
    return node_within(parsed.tail) && node_within(parsed.head) && parsed.capacity != 0 &&
           detail::image_exp(parsed.coefficient) != 0;
}

// The range check of field i stops the run.
void Walk::edge_range_stop(const Line& line, const Field& field, int i) {
    stop_at(EDGE_RANGE_SITES[i], line,
            "range check of " + std::string(field.name) + " on " + line_words(line) + " (" +
                std::to_string(field.value()) + " is outside " + bounds_text(EDGE_BOUNDS[i]) + ")");
}

// The index check of node i stops the run, after the records of the line
// are stored.  The tail is checked first: when the head stops the run, the
// tail passed its check and is noted like any other node.
void Walk::edge_index_stop(const Line& line, const EdgeFields& fields, int i) {
    const Field& field = fields.field[i];
    stop_at(EDGE_INDEX_SITES[i], line,
            "node number " + std::to_string(field.value()) + " used as an index on " +
                line_words(line) + " (" + field.name + ")");
    if (i == 1) note_node(line, fields.field[0]);
}

// The program's reading of the edge line, up to the range check of a
// number or, once the records are stored, the index check of the tail or
// the head that stops it.
EdgeStop Walk::edge_stop(const Line& line) {
    std::optional<Site> failed;
    try {
        EdgeLine parsed{};
        read_edge_line(line.text, parsed);
        check_edge_nodes(parsed);
    } catch (const Stop& stop) {
        failed = stop.site;
    }
    EdgeStop ends;
    for (int i = 0; i < EDGE_FIELDS; ++i) {
        if (failed == EDGE_RANGE_SITES[i]) ends.range = i;
    }
    for (int i = 0; i < EDGE_NODES; ++i) {
        if (failed == EDGE_INDEX_SITES[i]) ends.index = i;
    }
    return ends;
}

// A line that is not there (the text ends before it) or is empty stops the
// run at its tail node; a line that ends the text is read all the same.
bool Walk::missing_edge_line(const Line& line, int64_t k) {
    const std::string of_m = "edge line " + std::to_string(k) + " of " + std::to_string(M_);
    if (line.past_end) {
        add(line.number, 1, Severity::ERROR,
            "fewer edge lines than the edge-line count " + std::to_string(M_) +
                ": the text ends before this line (" + of_m +
                "), which reads as empty; its tail node 0 is used as an index and the run "
                "stops here");
        stop_at(
            Site::EDGE_TAIL_INDEX, line,
            "node number 0 used as an index on " + line_words(line) + " (" + of_m + " is missing)");
        return true;
    }
    if (src_.at_end())
        add(line.number, 1, Severity::WARNING,
            "fewer lines than the edge-line count " + std::to_string(M_) +
                " asks for: the text ends with this line, which is read as " + of_m +
                (k == M_ ? ", not as the line of the start and end nodes" : ""));
    if (line.text.len == 0) {
        add(line.number, 1, Severity::ERROR,
            "the edge line is empty: all four numbers read as 0; its tail node 0 is used as "
            "an index and the run stops here");
        stop_at(Site::EDGE_TAIL_INDEX, line,
                "node number 0 used as an index on " + line_words(line) +
                    " (the tail node of an empty line)");
        return true;
    }
    return false;
}

// The three numbers split off as the edge-line parser splits them, up to the
// one whose range check stops the run.  A field left empty because no blank
// is left begins a group: it and every field after it up to the capacity are
// empty, and the text stays whole.
EdgeFields Walk::split_edge_fields(const Line& line, const EdgeStop& ends) {
    EdgeFields fields;
    fields.reached = ends.range >= 0 ? ends.range + 1 : EDGE_FIELDS;
    fields.rest = view(line.text);
    for (int i = 0; i < fields.reached; ++i) {
        Field& field = fields.field[i];
        if (i > 0) remove_leading_blanks(fields.rest);
        field.name = EDGE_FIELD_NAMES[i];
        field.before = fields.rest;
        field.text = split_first_blank(fields.rest);
        field.parsed = parse_integer(field.text.p, field.text.n);
        const bool begins_with_blank = i == 0 && field.before.p[0] == ' ';
        if (fields.group < 0 && field.text.n == 0 && !begins_with_blank) fields.group = i;
    }
    return fields;
}

// What field i of the edge line reads as, and the check it stops the run at.
void Walk::edge_field(const Line& line, const EdgeFields& fields, int i, const EdgeStop& ends) {
    if (i == fields.group) missing_group(line, fields.field[i].before, i, ends.index >= i);
    if (fields.group >= 0 && i >= fields.group) return;
    const Field& field = fields.field[i];
    const std::string fatal = ends.index == i ? STOPS_HERE : "";
    if (i == 0 && field.text.n == 0) {
        // not a group: the line begins with a blank
        first_missing(line, field.name, field.before, "", fatal);
    } else if (!field.parsed) {
        flawed(line, field.name, field.text, *integer_flaw(field.text.p, field.text.n), fatal);
    } else if (i == ends.range) {
        out_of_range(line, field, EDGE_BOUNDS[i]);
    } else if (i == ends.index) {
        bad_index(line, field);
    }
}

// The fields from field i up to the capacity, empty for want of a blank:
// either nothing follows the blanks before them, or the rest of the line is
// one word, which is taken as the coefficient.
void Walk::missing_group(const Line& line, TextView before, int i, bool fatal) {
    static const char* const NAMES[EDGE_FIELDS] = {"the tail node, the head node and the capacity",
                                                   "the head node and the capacity",
                                                   "the capacity"};
    static const char* const ENDED[EDGE_FIELDS] = {
        "", "the head node, the capacity and the coefficient", "the capacity and the coefficient"};
    const std::string tail = fatal ? STOPS_HERE : "";
    const Severity severity = fatal ? Severity::ERROR : Severity::WARNING;
    const bool one = i == EDGE_FIELDS - 1;
    if (before.n == 0) {
        add(line.number, col(line, before), severity,
            std::string(ENDED[i]) + " are missing: nothing follows column " +
                std::to_string(col(line, before) - 1) + ", so they read as 0" + tail);
    } else {
        add(line.number, col(line, before), severity,
            std::string(NAMES[i]) + (one ? " is" : " are") + " missing: no blank follows " +
                quote(before) + ", so " + (one ? "it reads" : "they read") + " as 0 and " +
                quote(before) + " is taken as the coefficient" + tail);
    }
}

// The coefficient: the rest of the line.  A coefficient that does not
// convert reads as zero; the run goes on.
void Walk::coefficient(const Line& line, TextView rest) {
    const auto flaw = real_flaw(rest.p, rest.n);
    if (!flaw) return;
    if (flaw->kind == Flaw::EMPTY || flaw->kind == Flaw::BLANKS_ONLY) {
        rest_flawed(line, "the coefficient", rest, flaw, "the capacity", "");
        return;
    }
    add(line.number, col(line, rest) + flaw->at, Severity::WARNING,
        "the coefficient " + quote(trimmed(rest)) +
            " reads as zero: " + describe(*flaw, rest, false));
}

bool Walk::last_line(const Line& line) {
    // the last line's parser stops at the range check of C or of D; after it
    // the main block uses C as an index, and then the reach marking D
    std::optional<Site> failed;
    LastLine parsed{0, 0};
    try {
        read_last_line(line.text, parsed);
    } catch (const Stop& stop) {
        failed = stop.site;
    }
    if (line.past_end || line.text.len == 0) {
        add(line.number, 1, Severity::ERROR,
            std::string(line.past_end ? "the last line is missing: the text ends before this "
                                        "line, which reads as empty, so"
                                      : "the last line is empty:") +
                " the start node and the end node read as 0; start node 0 is used as an index and "
                "the run "
                "stops here");
        stop_at(Site::START_IN_LIST_INDEX, line,
                "node number 0 used as an index on " + line_words(line) + " (the start node; " +
                    (line.past_end ? "the line is missing)" : "the line is empty)"));
        return false;
    }
    TextView rest = view(line.text);
    Field c{"the start node", rest, split_first_blank(rest), std::nullopt};
    c.parsed = parse_integer(c.text.p, c.text.n);
    const bool c_in_range = failed != Site::START_NODE_RANGE;
    Field d{"the end node", rest, rest, std::nullopt};
    if (c_in_range) d.parsed = parse_integer(rest.p, rest.n);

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
        first_missing(line, "the start node", c.before, "the end node", c_fatal);
    } else if (!c.parsed) {
        flawed(line, "the start node", c.text, *integer_flaw(c.text.p, c.text.n), c_fatal);
    } else if (site == Site::START_NODE_RANGE) {
        out_of_range(line, c, INT16_BOUNDS);
    } else if (site == Site::START_IN_LIST_INDEX) {
        bad_index(line, c);
    }
    if (c_in_range) {
        const std::string d_fatal = site == Site::REACH_END_INDEX ? STOPS_HERE : "";
        if (!d.parsed) {
            rest_flawed(line, "the end node", rest, integer_flaw(rest.p, rest.n), "the start node",
                        d_fatal);
        } else if (site == Site::END_NODE_RANGE) {
            out_of_range(line, d, INT16_BOUNDS);
        } else if (site == Site::REACH_END_INDEX) {
            bad_index(line, d);
        }
    }
    C = parsed.start;
    D = parsed.end;

    if (stops) {
        last_line_stop(line, site, c, d);
        if (site == Site::REACH_END_INDEX) note_node(line, c);
        return false;
    }
    note_node(line, c);
    note_node(line, d);
    return true;
}

// The check of the last line that stops the run: the range check of C or D,
// or C or D used as an index.
void Walk::last_line_stop(const Line& line, Site site, const Field& c, const Field& d) {
    const Field& stopping =
        site == Site::START_NODE_RANGE || site == Site::START_IN_LIST_INDEX ? c : d;
    const std::string which = &stopping == &c ? "the start node" : "the end node";
    if (site == Site::START_NODE_RANGE || site == Site::END_NODE_RANGE) {
        stop_at(site, line,
                "range check of " + std::string(stopping.name) + " on " + line_words(line) + " (" +
                    std::to_string(stopping.value()) + " is outside " + bounds_text(INT16_BOUNDS) +
                    ")");
    } else {
        stop_at(site, line,
                "node number " + std::to_string(stopping.value()) + " used as an index on " +
                    line_words(line) + " (" + which + ")");
    }
}

// The lines after the last line, never read; line ends alone are no news.
// An end-of-text byte among them or right after them is told as well.
void Walk::after_last(int last) {
    int first_extra = 0;
    int last_extra = 0;
    for (bool end = false; !end;) {
        end = src_.at_end();
        const Line line = src_.next();
        end_of_text_check(line);
        if (end || line.text.len == 0) continue;
        if (first_extra == 0) first_extra = line.number;
        last_extra = line.number;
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

}  // namespace

// The findings are put in the order of their places in the file.
Reading read_findings(std::string_view bytes, Platform& os) {
    Walk walk(bytes, os);
    walk.run();
    Reading r{std::move(walk.findings), walk.stop, walk.C, walk.D};
    std::stable_sort(r.findings.begin(), r.findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return r;
}

}  // namespace net::check
