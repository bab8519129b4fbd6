/*
 * Turns kinds of findings and failed checks into the English text a reader sees, by filling named
 * slots in constant patterns. The findings' table is indexed straight by the numeric value of a
 * kind, which a compile-time check makes sound; the stops' table is searched by site and falls
 * back to naming the place of the check. Callers gather slots, partly with the helpers here that
 * describe a flaw in a number, quote text or word routes, lines and labels, and pass them to a
 * sentence function, which hands pattern and slots to one shared filler. Nothing here keeps state
 * between calls, so the functions can be called in any order.
 */
#include "report/sentences.h"

#include <cstdio>

#include "base/limits.h"
#include "input/convert.h"
#include "real/order.h"
#include "report/escape.h"

namespace net::check {

namespace {

// A kind of finding: its code, the severity its findings usually have (a
// number that reads as 0 is an error where the 0 stops the run), what it
// is about in a few words, and its sentence.
struct Sentence {
    // Must equal the row's own index. Lookups by kind use the index and never read this field; the
    // searches that go through the rows return it.
    Code code;
    // Compared by content when a kind is looked up by name, so two rows must not share one: the
    // earlier row would win.
    const char* name;
    // Only the usual level: make_finding takes the severity from its caller and does not consult
    // this one.
    Severity level;
    // Fixed words, returned as they stand and never passed through fill, so a slot written here
    // would show its braces.
    const char* about;
    // Goes through fill, so a literal brace can't appear in it, and a slot name the caller doesn't
    // supply vanishes from the sentence without a trace.
    const char* pattern;
};

// Slots common to many: {field} the number's words ("the head node"),
// {text} its text quoted, {zero} "0" or "zero", {fatal} the words of the
// stop it causes or nothing, {after} what it follows on the line.
constexpr Sentence SENTENCES[] = {
    {Code::LINE_TOO_LONG, "line-too-long", Severity::WARNING,
     "a line longer than 255 characters: the rest is dropped",
     "the line is longer than {capacity} characters: the {count} bytes from column {column} on "
     "are dropped"},
    {Code::LINE_FEED_ALONE, "line-feed-alone", Severity::WARNING,
     "a line feed without a carriage return: it ends no line",
     "a line feed without a carriage return ends no line: what follows it belongs to this line "
     "(does the file use LF-only line ends?)"},
    {Code::END_OF_TEXT, "end-of-text", Severity::WARNING,
     "an end-of-text byte with data after it, which is never read",
     "an end-of-text byte ({byte}): the {count} bytes after it are never read"},

    {Code::NUMBER_MISSING_AT_END, "number-missing-at-end", Severity::WARNING,
     "the last number of a line is missing and reads as 0",
     "{field} is missing: the line ends after {after}, so it reads as 0{fatal}"},
    {Code::ONLY_BLANKS_AT_END, "only-blanks-at-end", Severity::WARNING,
     "only blanks where the last number of a line should be: it reads as 0",
     "{field} is missing: only blanks follow {after}, so it reads as 0{fatal}"},
    {Code::BYTE_ORDER_MARK, "byte-order-mark", Severity::WARNING,
     "a UTF-8 byte-order mark at the start becomes part of the first number",
     "{field} {text} reads as {zero}: the file begins with a UTF-8 byte-order mark (bytes EF BB "
     "BF), which becomes part of this number{fatal}"},
    {Code::TRAILING_BLANK, "trailing-blank", Severity::WARNING,
     "a number with a trailing blank reads as 0",
     "{field} {text} reads as {zero}: a trailing blank{fatal}"},
    {Code::BLANK_IN_NUMBER, "blank-in-number", Severity::WARNING,
     "a number with a blank and more text in it reads as 0",
     "{field} {text} reads as {zero}: a blank followed by more text{fatal}"},
    {Code::TAB_IN_NUMBER, "tab-in-number", Severity::WARNING,
     "a number with a tab in it reads as 0",
     "{field} {text} reads as {zero}: a tab (byte 9){fatal}"},
    {Code::LINE_FEED_IN_NUMBER, "line-feed-in-number", Severity::WARNING,
     "a number with a line feed in it reads as 0",
     "{field} {text} reads as {zero}: a line feed (byte 10){fatal}"},
    {Code::STRAY_CHARACTER, "stray-character", Severity::WARNING,
     "a number with a stray character in it reads as 0",
     "{field} {text} reads as {zero}: the stray character '{char}'{fatal}"},
    {Code::STRAY_BYTE, "stray-byte", Severity::WARNING,
     "a number with a byte outside printable ASCII in it reads as 0",
     "{field} {text} reads as {zero}: the stray byte {byte}{fatal}"},
    {Code::INCOMPLETE_NUMBER, "incomplete-number", Severity::WARNING,
     "a number with no digit after its sign, point or exponent reads as 0",
     "{field} {text} reads as {zero}: no digit follows '{char}'{fatal}"},
    {Code::DECIMAL_OVERFLOW, "decimal-overflow", Severity::WARNING,
     "a whole number that overflows reads as 0",
     "{field} {text} reads as {zero}: it overflows, passing {limit}{fatal}"},
    {Code::HEX_OVERFLOW, "hex-overflow", Severity::WARNING,
     "a hexadecimal number that overflows reads as 0",
     "{field} {text} reads as {zero}: it overflows, needing more than {bits} bits{fatal}"},
    {Code::EXPONENT_RANGE, "exponent-range", Severity::WARNING,
     "a coefficient whose exponent is outside -63..63 reads as zero",
     "{field} {text} reads as {zero}: its exponent is outside {low}..{high}{fatal}"},
    {Code::SCALE_RANGE, "scale-range", Severity::WARNING,
     "a coefficient whose power of ten is out of range reads as zero",
     "{field} {text} reads as {zero}: its power of ten, 10^{scale} (the exponent less the digits "
     "after the point), is outside 10^{low}..10^{high}{fatal}"},
    {Code::DIGITS_OVERFLOW, "digits-overflow", Severity::WARNING,
     "a coefficient whose digits reach 2^127 reads as zero",
     "{field} {text} reads as {zero}: it overflows, since its digits, taken as one whole number "
     "with the point left out, reach 2^127 (about 1.7E38){fatal}"},
    {Code::REAL_OVERFLOW, "real-overflow", Severity::WARNING,
     "a coefficient too large for the real type reads as zero",
     "{field} {text} reads as {zero}: it overflows, reaching 2^127 (about 1.7E38), too large for "
     "the real type{fatal}"},
    {Code::REAL_UNDERFLOW, "real-underflow", Severity::WARNING,
     "a coefficient too small for the real type reads as zero",
     "{field} {text} reads as {zero}: it is too small for the real type (below about "
     "2.9E-39){fatal}"},

    {Code::LINE_BEGINS_WITH_BLANK, "line-begins-with-blank", Severity::WARNING,
     "a line that begins with a blank: its first number is empty",
     "the line begins with a blank, so {field} is empty and reads as 0{fatal}"},
    {Code::NO_BLANK, "no-blank", Severity::WARNING,
     "a line with no blank: the numbers after the first are missing",
     "{field} is missing: the line has no blank, so it reads as 0 and {text} is taken as "
     "{next}{fatal}"},
    {Code::NUMBERS_MISSING, "numbers-missing", Severity::WARNING,
     "a line that ends before its numbers: they read as 0",
     "{fields} are missing: nothing follows column {column}, so they read as 0{fatal}"},
    {Code::NO_BLANK_BEFORE_COEFFICIENT, "no-blank-before-coefficient", Severity::WARNING,
     "no blank before the coefficient: the numbers before it read as 0",
     "{fields} {are} missing: no blank follows {text}, so {they_read} as 0 and {text} is taken "
     "as the coefficient{fatal}"},

    {Code::OUT_OF_RANGE, "out-of-range", Severity::ERROR,
     "a number outside its range: the run stops",
     "{field} {value} is outside {bounds}: the run stops here"},
    {Code::BAD_INDEX, "bad-index", Severity::ERROR,
     "a node number used as an index outside 1..1000: the run stops",
     "{field} {value} is outside {bounds}: it is used as an index and the run stops here"},
    {Code::NODE_ABOVE_COUNT, "node-above-count", Severity::WARNING,
     "a node number above the node count: allowed, and it changes nothing",
     "node {node} is above the node count {count}: allowed, and it changes nothing: the run sets "
     "up nodes 1..{count} only, but every other node starts out the same way (no edges, no "
     "label), so any node count up to 1000 gives the same answer"},
    {Code::NODE_ABOVE_NO_TABLES, "node-above-no-tables", Severity::WARNING,
     "a node number above a node count that sets up no node: it changes nothing",
     "node {node} is above the node count {count}: allowed, and it changes nothing: with the "
     "node count {count} the run sets up no node, but every node starts out the same way (no "
     "edges, no label), so any node count up to 1000 gives the same answer"},

    {Code::NOT_A_TEXT_FILE, "not-a-text-file", Severity::WARNING, "a file that holds a NUL byte",
     "not a text file: it holds a NUL byte (the first at byte {offset}, counting from 0), which "
     "no text holds; the run reads it all the same, as the summary says"},
    {Code::EMPTY_FILE, "empty-file", Severity::WARNING, "an empty file: no edge line is read",
     "the file is empty: the node count and the edge-line count read as 0"},
    {Code::EMPTY_FIRST_LINE, "empty-first-line", Severity::WARNING,
     "an empty first line: no edge line is read",
     "the first line is empty: the node count and the edge-line count read as 0"},
    {Code::NEGATIVE_EDGE_LINE_COUNT, "negative-edge-line-count", Severity::WARNING,
     "an edge-line count below 0: no edge line is read",
     "the edge-line count {count} is below 0: no edge line is read, and line 2 is the last line"},
    {Code::NODE_COUNT_ABOVE_LIMIT, "node-count-above-limit", Severity::ERROR,
     "a node count above 1000: the run stops",
     "the node count {count} is above {limit}: the run stops when it prepares the tables of node "
     "{next}"},
    {Code::EDGE_LINE_MISSING, "edge-line-missing", Severity::ERROR,
     "the text ends before an edge line the count asks for: the run stops",
     "fewer edge lines than the edge-line count {count}: the text ends before this line "
     "({which}), which reads as empty; its tail node 0 is used as an index and the run stops "
     "here"},
    {Code::TEXT_ENDS_EARLY, "text-ends-early", Severity::WARNING,
     "fewer lines than the edge-line count asks for",
     "fewer lines than the edge-line count {count} asks for: the text ends with this line, which "
     "is read as {which}"},
    {Code::LAST_LINE_READ_AS_EDGE_LINE, "last-line-read-as-edge-line", Severity::WARNING,
     "fewer lines than asked for: the last line is read as an edge line",
     "fewer lines than the edge-line count {count} asks for: the text ends with this line, which "
     "is read as {which}, not as the line of the start and end nodes"},
    {Code::EMPTY_EDGE_LINE, "empty-edge-line", Severity::ERROR, "an empty edge line: the run stops",
     "the edge line is empty: all four numbers read as 0; its tail node 0 is used as an index "
     "and the run stops here"},
    {Code::LAST_LINE_MISSING, "last-line-missing", Severity::ERROR,
     "the line of the start and end nodes is missing: the run stops",
     "the last line is missing: the text ends before this line, which reads as empty, so the "
     "start node and the end node read as 0; start node 0 is used as an index and the run stops "
     "here"},
    {Code::EMPTY_LAST_LINE, "empty-last-line", Severity::ERROR,
     "the line of the start and end nodes is empty: the run stops",
     "the last line is empty: the start node and the end node read as 0; start node 0 is used "
     "as an index and the run stops here"},
    {Code::LINE_AFTER_LAST, "line-after-last", Severity::WARNING,
     "a line after the last line, never read",
     "line {first} comes after the last line (line {last}) and is never read"},
    {Code::LINES_AFTER_LAST, "lines-after-last", Severity::WARNING,
     "lines after the last line, never read",
     "lines {first}..{final} come after the last line (line {last}) and are never read"},

    {Code::NEGATIVE_COEFFICIENT, "negative-coefficient", Severity::NOTE,
     "edge lines with a negative coefficient: a product can flip its sign",
     "{lines} a negative coefficient{first}: a product of coefficients "
     "flips its sign along a route, so the search may give a node a new label from a node that "
     "took its label from it, and a chain of predecessors can then run into a cycle"},

    {Code::ROUTE_NOT_EARNED, "route-not-earned", Severity::WARNING,
     "the printed route did not earn the printed value",
     "the printed route {route} did not earn the value {value}: node {node} took a new label "
     "from {edge} after node {taken_by} had taken its label from it; along {lines}, those of the "
     "final labels, the printed route is worth {worth}"},
    {Code::BETTER_ROUTE, "better-route", Severity::NOTE,
     "a simple route of a larger value than the answer", "the best route {better} ({how})"},
    {Code::BEST_ROUTE_NOT_DECIDED, "best-route-not-decided", Severity::NOTE,
     "the search for the best route ran out of its budget",
     "the best route was not decided: the search over the simple routes ran out of its budget of "
     "{budget} steps (--route-budget){bound}"},
    {Code::BEST_ROUTE_TOO_LARGE, "best-route-too-large", Severity::NOTE,
     "the network is too large for the search for the best route",
     "the best route was not decided: a look at each of the {lines} edge lines costs more than "
     "the budget of {budget} steps (--route-budget){after}"},
    {Code::BEST_ROUTE_UNPRINTED, "best-route-unprinted", Severity::NOTE,
     "the best route, where network prints none", "the best route {route} ({how}); {unprinted}"},
    {Code::NO_VALUED_ROUTE, "no-valued-route", Severity::NOTE,
     "no simple route has a value, where network prints none",
     "no simple route has a value ({how}); {unprinted}"},
    {Code::BEST_ROUTE_UNPRINTED_NOT_DECIDED, "best-route-unprinted-not-decided", Severity::NOTE,
     "the best route not decided, where network prints none",
     "the best route was not decided: the search over the simple routes ran out of its budget of "
     "{budget} steps (--route-budget){found}{bound}; {unprinted}"},
    {Code::BETTER_ROUTE_NOT_DECIDED, "better-route-not-decided", Severity::NOTE,
     "a better route found, the best route not decided",
     "the best route was not decided: the search over the simple routes ran out of its budget of "
     "{budget} steps (--route-budget); a better route: {better}{bound}"},
};

// Walks the table at compile time and compares each row's kind, as a number, with its index. Two
// rows swapped, one left out in the middle or one doubled all make some row differ from its index.
constexpr bool in_code_order() {
    for (size_t i = 0; i < std::size(SENTENCES); ++i) {
        // If the row of kind 3 stood at index 4, this would compare 3 with 4 and the build would
        // stop.
        if (size_t(SENTENCES[i].code) != i) return false;
    }
    // The loop can't notice rows lacking at the end, so the table's size is held against the last
    // kind. A kind added to Code after this one needs its row above and its name here, since
    // lookups index the table without a bounds check.
    return size_t(Code::BETTER_ROUTE_NOT_DECIDED) + 1 == std::size(SENTENCES);
}
// Holds up code_name, usual_severity, code_about and sentence, which all read SENTENCES at the
// number of the kind.
static_assert(in_code_order(), "one sentence for each kind of finding, in the order of Code");

// One row for a check that has words of its own. Sites without a row are told by their place
// instead.
struct StopSentence {
    // The search key: stop_of takes the first row that matches, so rows may stand in any order but
    // a second row for one site would never be found.
    Site site;
    const char* pattern;
    // When true, the pattern has slots that only the reader of the file can fill, such as {line}
    // or {value}, so unforeseen_stop_sentence must not use it. When false, its slots are at most
    // {depth}, {most} and {nodes}, which come from constants.
    bool foreseen;  // told with the slots of the place the reading of the file finds
};

// Shared by the range checks of all numbers read; {field} tells them apart.
constexpr char RANGE_STOP[] = "range check of {field} on line {line} ({value} is outside {bounds})";
// Shared by the index checks on edge, start and end nodes, with {which} saying whose number it
// was.
constexpr char INDEX_STOP[] = "node number {value} used as an index on line {line} ({which})";
// Shared by two checks of the search. The overflow of a product alone has its own words in the
// table, since no capacity is involved there.
constexpr char REAL_OVERFLOW_STOP[] =
    "real overflow in the search (a capacity times a product of coefficients reaches 2^127)";
// Serves both records of an edge line, so the sentence doesn't tell which of the two allocations
// failed.
constexpr char OUT_OF_MEMORY_STOP[] = "out of memory for edge records";

// Searched from the top by stop_of, so unlike SENTENCES it needs neither a row for each site nor a
// fixed order.
constexpr StopSentence STOPS[] = {
    {Site::NODE_COUNT_RANGE, RANGE_STOP, true},
    {Site::EDGE_TAIL_RANGE, RANGE_STOP, true},
    {Site::EDGE_HEAD_RANGE, RANGE_STOP, true},
    {Site::EDGE_CAPACITY_RANGE, RANGE_STOP, true},
    {Site::START_NODE_RANGE, RANGE_STOP, true},
    {Site::END_NODE_RANGE, RANGE_STOP, true},
    {Site::PREPARE_LIST_INDEX,
     "the node count {count} on line 1 is above {limit} (node {next} used as an index)", true},
    {Site::EDGE_TAIL_INDEX, INDEX_STOP, true},
    {Site::EDGE_HEAD_INDEX, INDEX_STOP, true},
    {Site::START_IN_LIST_INDEX, INDEX_STOP, true},
    {Site::REACH_END_INDEX, INDEX_STOP, true},
    {Site::SEARCH_DEPTH, "the search nests deeper than {depth} expansions", false},
    {Site::SEARCH_PRODUCT_OVERFLOW,
     "real overflow in the search (a product of coefficients reaches 2^127)", false},
    {Site::SEARCH_CANDIDATE_OVERFLOW, REAL_OVERFLOW_STOP, false},
    {Site::SEARCH_CURRENT_OVERFLOW, REAL_OVERFLOW_STOP, false},
    {Site::VALUE_OVERFLOW, "real overflow in the value of the end node", false},
    {Site::ROUTE_LENGTH,
     "the route rebuilt from the end node is longer than {most} nodes (a route of {nodes} nodes, "
     "or a chain of predecessors that never comes back to the start node)",
     false},
    {Site::OUT_RECORD_ALLOC, OUT_OF_MEMORY_STOP, false},
    {Site::IN_RECORD_ALLOC, OUT_OF_MEMORY_STOP, false},
    {Site::REACH_DEPTH, "the reach marking nests too deep", false},
};

// Any other check, by its place.
constexpr char PLACE_STOP[] = "the check at 0000:{place}";

// Starts with a blank and stands in parentheses because it is appended to a finding's sentence
// that is already complete.
constexpr char SHORT_COUNT[] =
    " (the edge-line count {count} on line 1 makes line {line} the last line, though it holds "
    "{words} words, as an edge line does)";
// Told apart from the ROUTE_LENGTH stop, which can only say that a chain may never come back; this
// one names the cycle and the edge that closed it.
constexpr char CYCLE[] =
    "the predecessors from end node {end} run into the cycle {cycle} and never come back to "
    "start node {start}: node {node} took its last label from {edge}, which made its "
    "predecessor a node whose own chain already passed through it";

// The pattern with each "{name}" replaced by its slot's value.
std::string fill(std::string_view pattern, const Slots& slots) {
    std::string s;
    // The loop has no step of its own: each round either ends at the last literal piece or moves i
    // past a closing brace. With "the check at 0000:{place}" the brace opens at 18 and closes at
    // 24, i becomes 25, the pattern's length, and the loop ends.
    for (size_t i = 0; i < pattern.size();) {
        const size_t open = pattern.find('{', i);
        // No slot is left, so the rest is copied as it stands. A pattern without slots takes this
        // way in its first round.
        if (open == std::string_view::npos) {
            s.append(pattern.substr(i));
            break;
        }
        // Each "{" in a pattern needs its "}": were none found, close + 1 would wrap to 0 and the
        // scan would begin again from the start.
        const size_t close = pattern.find('}', open);
        s.append(pattern.substr(i, open - i));
        // Both braces are left out: opening at 18 and closing at 24 gives 5 characters from 19,
        // "place".
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        // All slots are tried without stopping at a match, so a name given twice puts both values
        // in, one after the other, and a name not given puts in nothing. Slots the pattern doesn't
        // mention are ignored, which lets callers pass more than one sentence needs.
        for (const Slot& slot : slots) {
            // The value goes to the output only and is not scanned again, so text quoted from the
            // user's file may hold "{count}" and still prints as written.
            if (slot.name == name) s += slot.value;
        }
        i = close + 1;
    }
    return s;
}

// The fallback for a check without usable words: for the place "0858" it gives "the check at
// 0000:0858".
std::string place_stop(Site site) { return fill(PLACE_STOP, {{"place", place_text(site)}}); }

// Returns a pointer into the constant table, valid for the whole run, or null when the site has no
// row; both callers test for null before they read the pattern.
const StopSentence* stop_of(Site site) {
    for (const StopSentence& s : STOPS) {
        if (s.site == site) return &s;
    }
    return nullptr;
}

// Counts bytes of the source text before escaping, so a quote full of control bytes can print
// longer than this.
constexpr size_t QUOTE_LIMIT = 24;

// Two hex digits with leading zero, so a tab gives "0x09". The unsigned parameter matters: a
// negative char widened to unsigned would print as many more digits, such as FFFFFFEF, and be cut
// by the buffer.
std::string byte_text(unsigned char c) {
    char buf[8];
    (void)std::snprintf(buf, sizeof buf, "0x%02X", unsigned(c));
    return buf;
}

// True as well when i is at or past the end, since no byte is left to object.
bool blanks_from(TextView t, size_t i) {
    for (; i < t.n; ++i) {
        if (t.p[i] != ' ') return false;
    }
    return true;
}

// A mark counts only at the very start of the file: the same three bytes at the start of a later
// number are ordinary stray bytes.
bool byte_order_mark_at(TextView t, size_t index, bool starts_file) {
    // The length test comes before the reads of the bytes, so a text of one or two bytes is never
    // read past its end.
    return starts_file && index == 0 && t.n >= 3 && static_cast<unsigned char>(t.p[0]) == 0xEF &&
           static_cast<unsigned char>(t.p[1]) == 0xBB && static_cast<unsigned char>(t.p[2]) == 0xBF;
}

// Sorts the byte at which a number stopped being readable into the kind that explains it best. The
// index must lie inside the text, as the byte is read at once.
Code bad_byte_code(TextView t, size_t index, bool starts_file) {
    const auto c = static_cast<unsigned char>(t.p[index]);
    // Has to come before the tests of single bytes, or 0xEF would end as a plain STRAY_BYTE and
    // the reader would not learn of the mark.
    if (byte_order_mark_at(t, index, starts_file)) return Code::BYTE_ORDER_MARK;
    // What follows the blank decides: "12  " with index 2 holds blanks to its end and is
    // TRAILING_BLANK, while "12 3" with index 2 is BLANK_IN_NUMBER.
    if (c == ' ') return blanks_from(t, index) ? Code::TRAILING_BLANK : Code::BLANK_IN_NUMBER;
    if (c == '\t') return Code::TAB_IN_NUMBER;
    if (c == '\n') return Code::LINE_FEED_IN_NUMBER;
    // 33 to 126, the visible ASCII characters, can be shown as themselves. Other control bytes,
    // 127 and bytes from 128 up go on to STRAY_BYTE, whose sentence gives the byte's number
    // instead.
    if (c > 32 && c < 127) return Code::STRAY_CHARACTER;
    return Code::STRAY_BYTE;
}

// The separator goes before each number but the first, so none trails at the end; an empty list
// gives an empty string.
std::string joined(const std::vector<int32_t>& numbers, const char* between) {
    std::string s;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) s += between;
        s += std::to_string(numbers[i]);
    }
    return s;
}

}  // namespace

// The words begin with "; " because patterns put {fatal} straight after their last word. The
// harmless case still returns a slot, with an empty value, so callers can add it without a test.
Slot fatal_slot(bool fatal) {
    return {"fatal", fatal ? "; node 0 is used as an index and the run stops here" : ""};
}

// The view points at a string literal in the table, so it stays valid after the call.
std::string_view code_name(Code code) { return SENTENCES[size_t(code)].name; }

// The inverse of code_name, by a search from the top. The match is exact, case and hyphens
// included; an unknown or empty name gives no kind.
std::optional<Code> code_named(std::string_view name) {
    for (const Sentence& s : SENTENCES)
        if (name == s.name) return s.code;
    return std::nullopt;
}

Severity usual_severity(Code code) { return SENTENCES[size_t(code)].level; }

std::string_view code_about(Code code) { return SENTENCES[size_t(code)].about; }

// Table order is the order of Code because the static_assert on SENTENCES holds the two together.
std::vector<Code> every_code() {
    std::vector<Code> codes;
    for (const Sentence& s : SENTENCES) codes.push_back(s.code);
    return codes;
}

const char* severity_name(Severity s) {
    switch (s) {
        case Severity::ERROR: return "error";
        case Severity::WARNING: return "warning";
        case Severity::NOTE: return "note";
    }
    // Reached only by a value that none of the cases names.
    return "";
}

// The kind must be a real one from Code, since its number is used as an index as it is. A slot the
// pattern needs and the caller forgot leaves a gap, not an error.
std::string sentence(Code code, const Slots& slots) {
    return fill(SENTENCES[size_t(code)].pattern, slots);
}

// The severity is the caller's choice, so the same kind can be a warning on one line and an error
// on another, where the number read as 0 stops the run.
Finding make_finding(int line, size_t column, Severity severity, Code code, const Slots& slots) {
    return Finding{line, int(column), severity, sentence(code, slots), code};
}

// Here the caller has the slots of the place, so rows marked foreseen are used as well as the
// others.
std::string stop_sentence(Site site, const Slots& slots) {
    const StopSentence* s = stop_of(site);
    return s ? fill(s->pattern, slots) : place_stop(site);
}

// Differs from stop_sentence in having no slots from the file. A foreseen row would then print
// with holes, such as "on line  (", so it is passed over for the bare place of the check.
std::string unforeseen_stop_sentence(Site site) {
    const StopSentence* s = stop_of(site);
    if (!s || s->foreseen) return place_stop(site);
    // These three cover all slots of the rows not marked foreseen; a new slot in such a row must
    // be added here too. A route of MAX_NODES nodes is already too long, hence one less for
    // {most}.
    return fill(s->pattern, {{"depth", std::to_string(SEARCH_DEPTH_LIMIT)},
                             {"most", std::to_string(MAX_NODES - 1)},
                             {"nodes", std::to_string(MAX_NODES)}});
}

std::string cycle_sentence(const Slots& slots) { return fill(CYCLE, slots); }

// The status 0 is a filler: stop_digits makes both parts and only the place is kept.
std::string place_text(Site site) { return stop_digits(0, site).place; }

// The mirror of place_text: here the site is the filler and only the status is kept.
std::string status_text(int status) { return stop_digits(status, Site{}).status; }

std::string stop_message(int status, Site site) { return stop_message_of(status, site).text; }

std::string short_count_hint(const Slots& slots) { return fill(SHORT_COUNT, slots); }

// Maps the parser's flaw to the kind that reports it. Only a bad byte needs a look at the text
// itself; the other flaws are settled by their kind alone, so t and starts_file don't matter for
// them.
Code flaw_code(const FlawAt& flaw, TextView t, bool starts_file) {
    switch (flaw.kind) {
        case Flaw::EMPTY: return Code::NUMBER_MISSING_AT_END;
        case Flaw::BLANKS_ONLY: return Code::ONLY_BLANKS_AT_END;
        // Here flaw.at must be an index inside t, as bad_byte_code reads that byte without a test.
        case Flaw::BAD_BYTE: return bad_byte_code(t, flaw.at, starts_file);
        case Flaw::INCOMPLETE: return Code::INCOMPLETE_NUMBER;
        case Flaw::DECIMAL_OVERFLOW: return Code::DECIMAL_OVERFLOW;
        case Flaw::HEX_OVERFLOW: return Code::HEX_OVERFLOW;
        case Flaw::EXPONENT_RANGE: return Code::EXPONENT_RANGE;
        case Flaw::SCALE_RANGE: return Code::SCALE_RANGE;
        case Flaw::DIGITS_OVERFLOW: return Code::DIGITS_OVERFLOW;
        // The names part here: an overflow of the finished value is told as REAL_OVERFLOW, apart
        // from DIGITS_OVERFLOW, where the digits alone were already too large.
        case Flaw::VALUE_OVERFLOW: return Code::REAL_OVERFLOW;
        case Flaw::UNDERFLOW: return Code::REAL_UNDERFLOW;
    }
    return Code::STRAY_BYTE;
}

// Gives only what the flaw adds. The slots {field}, {text}, {zero} and {fatal}, which the patterns
// for numbers also use, have to come from the caller.
Slots flaw_slots(const FlawAt& flaw, TextView t) {
    Slots slots;
    // A flaw at the end of the text, as when it is empty, has no byte to show, and reading one
    // would go past the view.
    if (flaw.at < t.n) {
        // The character goes in raw, even a control byte; that does no harm because the patterns
        // for tabs, line feeds and stray bytes don't use {char}.
        slots.push_back({"char", std::string(1, t.p[flaw.at])});
        slots.push_back({"byte", byte_text(static_cast<unsigned char>(t.p[flaw.at]))});
    }
    // The limits come from the constants by name, so the sentences follow if a limit changes.
    switch (flaw.kind) {
        case Flaw::DECIMAL_OVERFLOW: slots.push_back({"limit", std::to_string(MAX_DECIMAL)}); break;
        case Flaw::HEX_OVERFLOW: slots.push_back({"bits", std::to_string(INTEGER_BITS)}); break;
        // The range is symmetric, so one constant gives both ends, unlike the scale below, which
        // has a separate constant for each.
        case Flaw::EXPONENT_RANGE:
            slots.push_back({"low", std::to_string(-MAX_EXPONENT)});
            slots.push_back({"high", std::to_string(MAX_EXPONENT)});
            break;
        case Flaw::SCALE_RANGE:
            slots.push_back({"scale", std::to_string(flaw.scale)});
            slots.push_back({"low", std::to_string(MIN_SCALE)});
            slots.push_back({"high", std::to_string(MAX_SCALE)});
            break;
        // The other flaws are explained by their pattern and the byte alone.
        default: break;
    }
    return slots;
}

std::string quote(TextView t) {
    // A text of 30 bytes shows its first 24, and one of exactly 24 is shown whole, without dots.
    const size_t shown = t.n < QUOTE_LIMIT ? t.n : QUOTE_LIMIT;
    std::string q = "'";
    // The cut comes before the escaping, so it can't fall in the middle of an escape sequence.
    q += escape_bytes(std::string_view(t.p, shown));
    q += "'";
    // The dots stand outside the closing quote, so they can't be taken for part of the text.
    if (shown < t.n) q += "...";
    return q;
}

std::string nodes_text(const std::vector<int16_t>& nodes) {
    // Copies the nodes into wider integers only because joined takes 32-bit numbers, as the edge
    // lines are; the values don't change.
    return joined(std::vector<int32_t>(nodes.begin(), nodes.end()), " ");
}

std::string lines_text(const std::vector<int32_t>& lines) {
    return std::string(lines.size() == 1 ? "edge line " : "edge lines ") + joined(lines, ", ");
}

// An empty optional means that a product overflowed, which is not the same as a value of zero;
// zero is printed as a number.
std::string worth_text(const std::optional<uint64_t>& value) {
    return value ? value_text(*value) : std::string("no value (a product on it overflows)");
}

std::string label_text(const Label& label) {
    // Worked out from the label on the spot, and it may be absent even though bottleneck and
    // product can be printed.
    const auto value = value_of(label);
    return "bottleneck " + std::to_string(label.bottleneck) + ", product " +
           real_text(label.product) + ", value " + worth_text(value);
}

// Takes the number of an edge line, not an index into the pool; the run must have stored that
// line's record, as it is read without a test.
std::string edge_words(const Run& run, int32_t line) {
    // Each edge line has an out-record and an in-record; the out-record is the one read here for
    // both ends of the edge.
    const EdgeRecord& rec = run.network.edges.pool[out_record_of(line)];
    return "edge line " + std::to_string(line) + " (" + std::to_string(rec.tail) + " -> " +
           std::to_string(rec.head) + ")";
}

// Builds the note piece by piece: the route and its value, then the comparison with the answer if
// there is one, then the first node where the final label departs from the route. Each later piece
// brings its own leading comma or semicolon, so it can be left out without leaving a trace.
std::string better_route_words(const Run& run, const BetterWords& b) {
    // A route of a single node uses no edge, so " over edge lines" with nothing after it is
    // avoided.
    std::string s = b.route.nodes.size() > 1
                        ? nodes_text(b.route.nodes) + " over " + lines_text(b.route.lines)
                        : nodes_text(b.route.nodes);
    s += ", value " + value_text(b.value);
    // No answer means the run printed no route, so there is nothing to beat.
    if (b.answer) {
        s += ", beats the answer " + value_text(*b.answer);
        // Compares the printed texts, not the values: the two differ, yet a reader would see the
        // same digits twice and take the claim of a better route for a mistake.
        if (value_text(b.value) == value_text(*b.answer)) {
            // two values that print alike: the program's longer digits, where they differ
            s += " by less than the printed digits show";
            // Adds the longer digits only if they do tell the two apart; otherwise the parenthesis
            // would repeat the puzzle.
            if (real_text(b.value) != real_text(*b.answer))
                s += " (" + real_text(b.value) + " against " + real_text(*b.answer) + ")";
        }
    }
    // With 0 the two labels are not read at all, so they need hold nothing meaningful then.
    if (b.differs != 0) {
        s += "; node " + std::to_string(b.differs) + " keeps the label " +
             edge_words(run, b.label.line) + " gave it (" + label_text(b.label) +
             "), not the route's own there (" + label_text(b.own) + ")";
        const auto kept = value_of(b.label);
        const auto own = value_of(b.own);
        // Both values must exist before they can be compared, and they are compared by order_key,
        // not as raw integers. Equal keys count as well, hence "at least" in the words added.
        if (kept && own && order_key(*kept) >= order_key(*own))
            s += ": worth at least what the route had earned there, it was kept, since a label "
                 "is judged by its value alone";
    }
    return s;
}

}  // namespace net::check
