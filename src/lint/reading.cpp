#include "lint/reading.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>

#include "base/checks.h"
#include "input/convert.h"
#include "input/parse.h"
#include "input/reader.h"
#include "predict/counting_platform.h"
#include "report/explain_number.h"
#include "report/sentences.h"
#include "run/check_order.h"

namespace net::check {

namespace {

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
    LineSource(predict::FileBytes& bytes, Platform& os) : bytes_(bytes), tap_(os) {
        input_.os = &tap_;
        input_.open = tap_.open_read(INPUT_NAME, input_.handle) == 0;
    }

    // File offset of the next byte the reader would take.
    size_t offset() const { return size_t(tap_.bytes - (input_.filled - input_.pos)); }

    // Whether every further line read gives empty text.
    bool at_end() const {
        const size_t next_byte = offset();
        return input_.ended || next_byte >= bytes_.size() || bytes_.at(next_byte) == END_OF_TEXT;
    }

    Line next() {
        Line line;
        line.number = ++count_;
        line.start = offset();
        line.past_end = at_end();
        const bool ended_before = input_.ended;
        read_line(input_, pending_, line.text);
        // an end-of-text byte stays in the buffer, unread, once met
        new_end_of_text_ = !ended_before && input_.ended && input_.pos < input_.filled;
        if (new_end_of_text_) end_of_text_ = offset();
        return line;
    }

    // The offset of the end-of-text byte the last read met, if it met one.
    std::optional<size_t> new_end_of_text() const {
        return new_end_of_text_ ? std::optional<size_t>(end_of_text_) : std::nullopt;
    }

private:
    predict::FileBytes& bytes_;
    CountingPlatform tap_;
    InFile input_;
    int pending_ = 0;
    int count_ = 0;
    bool new_end_of_text_ = false;
    size_t end_of_text_ = 0;
};

std::string bounds_text(Bounds b) { return std::to_string(b.low) + ".." + std::to_string(b.high); }

// Where a number's text shows its first character: after the blanks in
// front of it.
TextView trimmed(TextView t) {
    remove_leading_blanks(t);
    return t;
}

Severity severity_of(bool fatal) { return fatal ? Severity::ERROR : Severity::WARNING; }

// An integer field of a line as the parser cut it: its words, the text left
// of the line when it was cut, its text, what it converted to, and why it
// did not convert.
struct Field {
    const char* name = "";
    TextView before{};
    TextView text{};
    int32_t value = 0;
    std::optional<FlawAt> flaw;
};

Field field_of(const char* name, const Token& token) {
    return Field{name, token.before, token.text, token.value,
                 integer_flaw(token.text.p, token.text.n)};
}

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

// The program's reading of an edge line: what its parser recorded, and the
// field whose range check stops the run or the node whose index check does
// once the records are stored; -1 for none.
struct EdgeRead {
    EdgeLine parsed{};
    LineRecord record;
    int range = -1;
    int index = -1;
};

EdgeRead read_edge(const LineText& text) {
    EdgeRead r;
    record_edge_line(text, r.parsed, r.record);
    for (int i = 0; i < EDGE_FIELDS; ++i) {
        if (r.record.stopped == EDGE_RANGE_SITES[i]) r.range = i;
    }
    if (r.record.stopped) return r;
    // storing the line checks both nodes as indexes
    const std::optional<Site> failed =
        stop_among({{Site::EDGE_TAIL_INDEX, !within(r.parsed.tail, NODE_BOUNDS)},
                    {Site::EDGE_HEAD_INDEX, !within(r.parsed.head, NODE_BOUNDS)}});
    for (int i = 0; i < EDGE_NODES; ++i) {
        if (failed == EDGE_INDEX_SITES[i]) r.index = i;
    }
    return r;
}

// The integer fields of an edge line as far as the parser got, and the rest
// of the line after them, the coefficient.  A field left empty because no
// blank is left begins a group: it and every field after it up to the
// capacity are empty, and the text stays whole.
struct EdgeFields {
    Field field[EDGE_FIELDS] = {};
    int reached = 0;  // the fields cut
    int group = -1;   // the first field left empty for want of a blank; -1 for none
    TextView rest{};

    // Whether the group runs to the end of the line, the coefficient with it.
    bool ends_line() const { return group >= 1 && field[group].before.n == 0; }
};

EdgeFields edge_fields(const EdgeRead& read) {
    EdgeFields fields;
    fields.reached = read.record.count < EDGE_FIELDS ? read.record.count : EDGE_FIELDS;
    for (int i = 0; i < fields.reached; ++i) {
        Field& field = fields.field[i];
        field = field_of(EDGE_FIELD_NAMES[i], read.record.tokens[i]);
        const bool begins_with_blank = i == 0 && field.before.n > 0 && field.before.p[0] == ' ';
        if (fields.group < 0 && field.text.n == 0 && !begins_with_blank) fields.group = i;
    }
    if (read.record.count > EDGE_FIELDS) fields.rest = read.record.tokens[EDGE_FIELDS].text;
    return fields;
}

// Reads the file as a run reads it: the first line, M edge lines, the last
// line, up to the first check that stops the run.  Each line goes through
// the program's own line parsers, which record the tokens they cut and the
// range check that stops them, and, for an edge line, the index checks of
// its nodes; the columns and the reasons come from that record.  The checks
// the main block makes after a parser (N above 1000, C and D as indexes)
// are foreseen here; where two of them would fail, the run's order of its
// checks (run/check_order.h) tells which one stops it.
class LineFindings {
public:
    LineFindings(predict::FileBytes& bytes, Platform& os) : bytes_(bytes), src_(bytes, os) {}

    void run() {
        read_lines();
        negative_note();
    }

    std::vector<Finding> findings;
    std::optional<StopAt> stop;
    LineStart last_read;
    int16_t start = 0;  // the start node and the end node, as the last line reads
    int16_t end = 0;

private:
    void read_lines() {
        const Line first = next_line();
        if (!first_line(first)) return;
        for (int64_t k = 1; k <= edge_line_count_; ++k) {
            const Line line = next_line();
            if (!edge_line(line, k)) return;
        }
        const Line last = next_line();
        last_read = LineStart{last.number, last.start};
        if (!last_line(last)) return;
        after_last(last.number);
    }

    // An edge line stored with a negative coefficient, counted; the first
    // one's line told once, with the count.
    void count_sign(const Line& line, int64_t k, const EdgeRead& read) {
        const uint64_t coefficient = read.parsed.coefficient;
        if ((coefficient & IMAGE_SIGN) == 0 || detail::image_exp(coefficient) == 0) return;
        if (negatives_ == 0) {
            first_negative_ = line.number;
            first_negative_edge_ = k;
        }
        ++negatives_;
    }
    void negative_note() {
        if (negatives_ == 0) return;
        add(first_negative_, 1, Severity::NOTE, Code::NEGATIVE_COEFFICIENT,
            {{"lines", negatives_ == 1
                           ? "edge line " + std::to_string(first_negative_edge_) + " has"
                           : std::to_string(negatives_) + " edge lines have"},
             {"first", negatives_ == 1 ? std::string()
                                       : " (the first: edge line " +
                                             std::to_string(first_negative_edge_) + ")"}});
    }
    int64_t negatives_ = 0;
    int first_negative_ = 0;
    int64_t first_negative_edge_ = 0;

    void add(int line, size_t column, Severity s, Code code, const Slots& slots = {}) {
        findings.push_back(make_finding(line, column, s, code, slots));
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
            while (end < bytes_.size() && bytes_.at(end) != CR && bytes_.at(end) != END_OF_TEXT)
                ++end;
            if (end > cut)
                add(line.number, LINE_CAPACITY + 1, Severity::WARNING, Code::LINE_TOO_LONG,
                    {{"capacity", std::to_string(LINE_CAPACITY)},
                     {"count", std::to_string(end - cut)},
                     {"column", std::to_string(LINE_CAPACITY + 1)}});
        }
        if (const void* line_feed = std::memchr(line.text.s, LF, line.text.len)) {
            add(line.number, size_t(static_cast<const char*>(line_feed) - line.text.s) + 1,
                Severity::WARNING, Code::LINE_FEED_ALONE);
        }
        end_of_text_check(line);
    }

    // An end-of-text byte that the read of the line met, with data after it.
    void end_of_text_check(const Line& line) {
        if (const auto end_of_text = src_.new_end_of_text();
            end_of_text && *end_of_text + 1 < bytes_.size()) {
            add(line.number, *end_of_text - line.start + 1, Severity::WARNING, Code::END_OF_TEXT,
                {{"byte", std::to_string(END_OF_TEXT)},
                 {"count", std::to_string(bytes_.size() - *end_of_text - 1)}});
        }
    }

    // A number that reads as 0 (or, for a coefficient, as zero) though its
    // text is there.  fatal says that the 0 stops the run, used as an index;
    // it makes the finding an error.
    void flawed(const Line& line, const char* name, TextView t, const FlawAt& flaw, bool fatal,
                const char* zero = "0") {
        Slots slots = flaw_slots(flaw, t);
        slots.push_back({"field", name});
        slots.push_back({"text", quote(trimmed(t))});
        slots.push_back({"zero", zero});
        slots.push_back(fatal_slot(fatal));
        add(line.number, col(line, t) + flaw.at, severity_of(fatal),
            flaw_code(flaw, t, starts_file(line, t)), slots);
    }

    // The last number of a line, made of the whole rest of it.
    void rest_flawed(const Line& line, const char* name, TextView rest, const FlawAt& flaw,
                     const char* after, bool fatal, const char* zero = "0") {
        if (flaw.kind == Flaw::EMPTY || flaw.kind == Flaw::BLANKS_ONLY) {
            add(line.number, col(line, rest), severity_of(fatal), flaw_code(flaw, rest, false),
                {{"field", name}, {"after", after}, fatal_slot(fatal)});
        } else {
            flawed(line, name, rest, flaw, fatal, zero);
        }
    }

    // The first field of a line, when it is empty.
    void first_missing(const Line& line, const char* name, TextView before, const char* next,
                       bool fatal) {
        if (before.n > 0 && before.p[0] == ' ') {
            add(line.number, 1, severity_of(fatal), Code::LINE_BEGINS_WITH_BLANK,
                {{"field", name}, fatal_slot(fatal)});
        } else {
            add(line.number, 1, severity_of(fatal), Code::NO_BLANK,
                {{"field", name}, {"text", quote(before)}, {"next", next}, fatal_slot(fatal)});
        }
    }

    void out_of_range(const Line& line, const Field& field, Bounds b) {
        add(line.number, col(line, trimmed(field.text)), Severity::ERROR, Code::OUT_OF_RANGE,
            {{"field", field.name},
             {"value", std::to_string(field.value)},
             {"bounds", bounds_text(b)}});
    }

    // A node number that reads well but is no index of the tables.
    void bad_index(const Line& line, const Field& field) {
        add(line.number, col(line, trimmed(field.text)), Severity::ERROR, Code::BAD_INDEX,
            {{"field", field.name},
             {"value", std::to_string(field.value)},
             {"bounds", bounds_text(NODE_BOUNDS)}});
    }

    // A node number above N is allowed; said once per node, where it first
    // appears.
    void note_node(const Line& line, const Field& field) {
        const int32_t v = field.value;
        if (v < 1 || v > MAX_NODES || v <= node_count_ || seen_[size_t(v)]) return;
        seen_[size_t(v)] = true;
        add(line.number, col(line, trimmed(field.text)), Severity::WARNING,
            node_count_ < 1 ? Code::NODE_ABOVE_NO_TABLES : Code::NODE_ABOVE_COUNT,
            {{"node", std::to_string(v)}, {"count", std::to_string(node_count_)}});
    }

    void stop_at(Site site, const Line& line, Slots slots) {
        slots.push_back({"line", std::to_string(line.number)});
        stop = StopAt{site, line.number, stop_sentence(site, slots)};
    }

    // The stop of a range check, or of a node used as an index.
    void range_stop(Site site, const Line& line, const Field& field, Bounds b) {
        stop_at(site, line,
                {{"field", field.name},
                 {"value", std::to_string(field.value)},
                 {"bounds", bounds_text(b)}});
    }
    void index_stop(Site site, const Line& line, int32_t value, std::string which) {
        stop_at(site, line, {{"value", std::to_string(value)}, {"which", std::move(which)}});
    }

    // The program's parser on the line: the check that stops it, if one does.
    bool first_line(const Line& line);
    bool edge_line(const Line& line, int64_t k);
    bool last_line(const Line& line);
    bool last_line_fields(const Line& line);

    // The steps of an edge line.
    bool plain_edge_line(const Line& line, const EdgeRead& read) const;
    bool missing_edge_line(const Line& line, int64_t k);
    void edge_field(const Line& line, const EdgeFields& fields, int i, const EdgeRead& read);
    void missing_group(const Line& line, TextView before, int i, bool fatal);
    void coefficient(const Line& line, TextView rest);
    void edge_index_stop(const Line& line, const EdgeFields& fields, int i);
    void last_line_stop(const Line& line, Site site, const Field& c, const Field& d);
    void after_last(int last);

    predict::FileBytes& bytes_;
    LineSource src_;
    int16_t node_count_ = 0;
    int32_t edge_line_count_ = 0;
    std::bitset<MAX_NODES + 1> seen_;
};

bool LineFindings::first_line(const Line& line) {
    FirstLine parsed{0, 0};
    LineRecord record;
    record_first_line(line.text, parsed, record);  // only the range check of N can stop it
    node_count_ = parsed.node_count;
    edge_line_count_ = parsed.edge_line_count;
    if (line.past_end || line.text.len == 0) {
        add(line.number, 1, Severity::WARNING,
            line.past_end ? Code::EMPTY_FILE : Code::EMPTY_FIRST_LINE);
        return true;
    }
    const Field n = field_of("the node count", record.tokens[0]);
    if (n.text.n == 0) {
        first_missing(line, n.name, n.before, "the edge-line count", false);
    } else if (n.flaw) {
        flawed(line, n.name, n.text, *n.flaw, false);
    }
    if (record.stopped) {
        out_of_range(line, n, INT16_BOUNDS);
        range_stop(*record.stopped, line, n, INT16_BOUNDS);
        return false;
    }

    const TextView rest = record.tokens[1].text;
    if (const auto flaw = integer_flaw(rest.p, rest.n))
        rest_flawed(line, "the edge-line count", rest, *flaw, "the node count", false);
    if (edge_line_count_ < 0)
        add(line.number, col(line, trimmed(rest)), Severity::WARNING,
            Code::NEGATIVE_EDGE_LINE_COUNT, {{"count", std::to_string(edge_line_count_)}});

    if (node_count_ > MAX_NODES) {
        const Slots slots = {{"count", std::to_string(node_count_)},
                             {"limit", std::to_string(MAX_NODES)},
                             {"next", std::to_string(MAX_NODES + 1)}};
        add(line.number, col(line, n.text), Severity::ERROR, Code::NODE_COUNT_ABOVE_LIMIT, slots);
        stop_at(Site::PREPARE_LIST_INDEX, line, slots);
        return false;
    }
    return true;
}

// The edge line is followed through the steps of its reading in the order
// the run takes them: each finding depends on how far the reading got.
bool LineFindings::edge_line(const Line& line, int64_t k) {
    const EdgeRead read = read_edge(line.text);
    if (plain_edge_line(line, read)) {
        count_sign(line, k, read);
        return true;
    }
    if (missing_edge_line(line, k)) return false;
    const EdgeFields fields = edge_fields(read);
    for (int i = 0; i < fields.reached; ++i) edge_field(line, fields, i, read);
    if (read.range >= 0) {
        range_stop(EDGE_RANGE_SITES[read.range], line, fields.field[read.range],
                   EDGE_BOUNDS[read.range]);
        return false;
    }
    if (!fields.ends_line()) coefficient(line, fields.rest);
    // the line is stored before its nodes are checked as indexes
    count_sign(line, k, read);
    if (read.index >= 0) {
        edge_index_stop(line, fields, read.index);
        return false;
    }
    note_node(line, fields.field[0]);
    note_node(line, fields.field[1]);
    return true;
}

// An edge line with nothing to tell: read whole, every number nonzero (a
// number that cannot be read reads as 0, so each of these was read as
// written) and both nodes within 1..N, and not the last line of the text.
// Most lines of a large file are such lines; they are told from the
// parser's numbers alone.
bool LineFindings::plain_edge_line(const Line& line, const EdgeRead& read) const {
    if (line.past_end || src_.at_end() || read.range >= 0 || read.index >= 0) return false;
    const auto node_within = [this](int16_t v) { return v >= 1 && v <= node_count_; };
    return node_within(read.parsed.tail) && node_within(read.parsed.head) &&
           read.parsed.capacity != 0 && detail::image_exp(read.parsed.coefficient) != 0;
}

// The index check of node i stops the run, after the records of the line
// are stored.  The tail is checked first: when the head stops the run, the
// tail passed its check and is noted like any other node.
void LineFindings::edge_index_stop(const Line& line, const EdgeFields& fields, int i) {
    const Field& field = fields.field[i];
    index_stop(EDGE_INDEX_SITES[i], line, field.value, field.name);
    if (i == 1) note_node(line, fields.field[0]);
}

// A line that is not there (the text ends before it) or is empty stops the
// run at its tail node; a line that ends the text is read all the same.
bool LineFindings::missing_edge_line(const Line& line, int64_t k) {
    const std::string of_m =
        "edge line " + std::to_string(k) + " of " + std::to_string(edge_line_count_);
    const std::string count = std::to_string(edge_line_count_);
    if (line.past_end) {
        add(line.number, 1, Severity::ERROR, Code::EDGE_LINE_MISSING,
            {{"count", count}, {"which", of_m}});
        index_stop(Site::EDGE_TAIL_INDEX, line, 0, of_m + " is missing");
        return true;
    }
    if (src_.at_end())
        add(line.number, 1, Severity::WARNING,
            k == edge_line_count_ ? Code::LAST_LINE_READ_AS_EDGE_LINE : Code::TEXT_ENDS_EARLY,
            {{"count", count}, {"which", of_m}});
    if (line.text.len == 0) {
        add(line.number, 1, Severity::ERROR, Code::EMPTY_EDGE_LINE);
        index_stop(Site::EDGE_TAIL_INDEX, line, 0, "the tail node of an empty line");
        return true;
    }
    return false;
}

// What field i of the edge line reads as, and the check it stops the run at.
void LineFindings::edge_field(const Line& line, const EdgeFields& fields, int i,
                              const EdgeRead& read) {
    if (i == fields.group) missing_group(line, fields.field[i].before, i, read.index >= i);
    if (fields.group >= 0 && i >= fields.group) return;
    const Field& field = fields.field[i];
    const bool fatal = read.index == i;
    if (i == 0 && field.text.n == 0) {
        // not a group: the line begins with a blank
        first_missing(line, field.name, field.before, "", fatal);
    } else if (field.flaw) {
        flawed(line, field.name, field.text, *field.flaw, fatal);
    } else if (i == read.range) {
        out_of_range(line, field, EDGE_BOUNDS[i]);
    } else if (i == read.index) {
        bad_index(line, field);
    }
}

// The fields from field i up to the capacity, empty for want of a blank:
// either nothing follows the blanks before them, or the rest of the line is
// one word, which is taken as the coefficient.
void LineFindings::missing_group(const Line& line, TextView before, int i, bool fatal) {
    static const char* const NAMES[EDGE_FIELDS] = {"the tail node, the head node and the capacity",
                                                   "the head node and the capacity",
                                                   "the capacity"};
    static const char* const ENDED[EDGE_FIELDS] = {
        "", "the head node, the capacity and the coefficient", "the capacity and the coefficient"};
    const Severity severity = severity_of(fatal);
    const bool one = i == EDGE_FIELDS - 1;
    if (before.n == 0) {
        add(line.number, col(line, before), severity, Code::NUMBERS_MISSING,
            {{"fields", ENDED[i]},
             {"column", std::to_string(col(line, before) - 1)},
             fatal_slot(fatal)});
    } else {
        add(line.number, col(line, before), severity, Code::NO_BLANK_BEFORE_COEFFICIENT,
            {{"fields", NAMES[i]},
             {"are", one ? "is" : "are"},
             {"text", quote(before)},
             {"they_read", one ? "it reads" : "they read"},
             fatal_slot(fatal)});
    }
}

// The coefficient: the rest of the line.  A coefficient that does not
// convert reads as zero; the run goes on.
void LineFindings::coefficient(const Line& line, TextView rest) {
    if (const auto flaw = real_flaw(rest.p, rest.n))
        rest_flawed(line, "the coefficient", rest, *flaw, "the capacity", false, "zero");
}

// The words of a line: its runs of bytes other than blanks.
size_t words_of(TextView t) {
    size_t words = 0;
    for (size_t i = 0; i < t.n; ++i)
        if (t.p[i] != ' ' && (i == 0 || t.p[i - 1] == ' ')) ++words;
    return words;
}

bool LineFindings::last_line(const Line& line) {
    const size_t before = findings.size();
    const bool goes_on = last_line_fields(line);
    // a last line that looks like an edge line: the count on line 1 explains it
    const size_t words = words_of(view(line.text));
    if (words > 2 && edge_line_count_ >= 0)
        for (size_t i = before; i < findings.size(); ++i)
            if (findings[i].line == line.number)
                findings[i].text += short_count_hint({{"count", std::to_string(edge_line_count_)},
                                                      {"line", std::to_string(line.number)},
                                                      {"words", std::to_string(words)}});
    return goes_on;
}

bool LineFindings::last_line_fields(const Line& line) {
    // the last line's parser stops at the range check of C or of D; after it
    // the run uses C and D as indexes, and stops at whichever of the two
    // checks comes first in its order
    LastLine parsed{0, 0};
    LineRecord record;
    record_last_line(line.text, parsed, record);
    if (line.past_end || line.text.len == 0) {
        add(line.number, 1, Severity::ERROR,
            line.past_end ? Code::LAST_LINE_MISSING : Code::EMPTY_LAST_LINE);
        index_stop(Site::START_IN_LIST_INDEX, line, 0,
                   line.past_end ? "the start node; the line is missing"
                                 : "the start node; the line is empty");
        return false;
    }
    const Field c = field_of("the start node", record.tokens[0]);
    const bool c_in_range = record.stopped != Site::START_NODE_RANGE;
    Field d;
    d.name = "the end node";
    if (c_in_range) d = field_of(d.name, record.tokens[1]);

    Site site = Site::START_ALLOC;
    bool stops = true;
    if (record.stopped) {
        site = *record.stopped;
    } else if (const std::optional<Site> index =
                   stop_among({{Site::START_IN_LIST_INDEX, !within(parsed.start, NODE_BOUNDS)},
                               {Site::REACH_END_INDEX, !within(parsed.end, NODE_BOUNDS)}})) {
        site = *index;
    } else {
        stops = false;
    }

    const bool c_fatal = site == Site::START_IN_LIST_INDEX;
    if (c.text.n == 0) {
        first_missing(line, c.name, c.before, "the end node", c_fatal);
    } else if (c.flaw) {
        flawed(line, c.name, c.text, *c.flaw, c_fatal);
    } else if (site == Site::START_NODE_RANGE) {
        out_of_range(line, c, INT16_BOUNDS);
    } else if (site == Site::START_IN_LIST_INDEX) {
        bad_index(line, c);
    }
    if (c_in_range) {
        const bool d_fatal = site == Site::REACH_END_INDEX;
        if (d.flaw) {
            rest_flawed(line, d.name, d.text, *d.flaw, "the start node", d_fatal);
        } else if (site == Site::END_NODE_RANGE) {
            out_of_range(line, d, INT16_BOUNDS);
        } else if (site == Site::REACH_END_INDEX) {
            bad_index(line, d);
        }
    }
    start = parsed.start;
    end = parsed.end;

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
void LineFindings::last_line_stop(const Line& line, Site site, const Field& c, const Field& d) {
    const Field& stopping =
        site == Site::START_NODE_RANGE || site == Site::START_IN_LIST_INDEX ? c : d;
    if (site == Site::START_NODE_RANGE || site == Site::END_NODE_RANGE) {
        range_stop(site, line, stopping, INT16_BOUNDS);
    } else {
        index_stop(site, line, stopping.value, stopping.name);
    }
}

// The lines after the last line, never read; line ends alone are no news.
// An end-of-text byte among them or right after them is told as well.
void LineFindings::after_last(int last) {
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
    if (first_extra == last_extra) {
        add(first_extra, 1, Severity::WARNING, Code::LINE_AFTER_LAST,
            {{"first", std::to_string(first_extra)}, {"last", std::to_string(last)}});
    } else {
        add(first_extra, 1, Severity::WARNING, Code::LINES_AFTER_LAST,
            {{"first", std::to_string(first_extra)},
             {"final", std::to_string(last_extra)},
             {"last", std::to_string(last)}});
    }
}

}  // namespace

// The findings are put in the order of their places in the file.
Reading read_findings(predict::FileBytes& bytes, Platform& os) {
    LineFindings lines(bytes, os);
    lines.run();
    Reading r{std::move(lines.findings), lines.stop, lines.start, lines.end, lines.last_read};
    std::stable_sort(r.findings.begin(), r.findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return r;
}

std::vector<size_t> line_starts(predict::FileBytes& bytes, Platform& os,
                                const std::vector<int>& lines, LineStart known) {
    std::vector<size_t> starts;
    starts.reserve(lines.size());
    LineSource src(bytes, os);
    for (const int wanted : lines) {
        if (wanted == known.line) {
            starts.push_back(known.start);
            continue;
        }
        Line line = src.next();
        while (line.number < wanted) line = src.next();
        starts.push_back(line.start);
    }
    return starts;
}

}  // namespace net::check
