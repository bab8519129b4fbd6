// Every sentence network-check says about a file: one table of the
// findings' sentences, keyed by their kind (report/finding.h), and one of the
// stops', keyed by the place of the check that stops the run.  A sentence is
// a pattern whose slots, "{name}", are filled with the numbers and texts of
// the place; the words that fill them (a quoted text, a route, a label) are
// made here as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sites.h"
#include "base/stop.h"
#include "bestroute/label.h"
#include "input/line.h"
#include "report/explain_number.h"
#include "report/finding.h"
#include "run/run.h"

namespace net::check {

struct Slot {
    std::string_view name;
    std::string value;
};
using Slots = std::vector<Slot>;

// The slot {fatal}: the words of a number read as 0 that then stops the run
// as an index, or nothing.
Slot fatal_slot(bool fatal);
// "0858": the place of a check as the message of its stop prints it.
std::string place_text(Site site);
// "201": a status as the message of its stop prints it.
std::string status_text(int status);
// "Runtime error 201 at 0000:0858.": the message network prints when it
// stops with `status` at `site`, without its line end.
std::string stop_message(int status, Site site);

// The stable name of a kind of finding, such as "tab-in-number"; the kind
// of a name, or none.
std::string_view code_name(Code code);
std::optional<Code> code_named(std::string_view name);
// The severity a kind of finding usually has, and what it is about in a few
// words.
Severity usual_severity(Code code);
std::string_view code_about(Code code);
// Every kind of finding, in the order of Code.
std::vector<Code> every_code();
// The name of a severity: "error", "warning", "note".
const char* severity_name(Severity s);

// The sentence of a finding of kind `code`.
std::string sentence(Code code, const Slots& slots);

// A finding at a column of a line, its text the sentence of its kind.
Finding make_finding(int line, size_t column, Severity severity, Code code, const Slots& slots);

// What the run stops at, after "the run stops with NNN: ": the check at
// `site`, with the slots the place of the stop fills.
std::string stop_sentence(Site site, const Slots& slots);
// The same for a stop not foreseen while the file was read: told by the
// check that failed alone.
std::string unforeseen_stop_sentence(Site site);
// Why a chain of predecessors never comes back to the start node.
std::string cycle_sentence(const Slots& slots);
// Said after a finding on the last line when that line looks like an edge
// line: the edge-line count made it the last one.
std::string short_count_hint(const Slots& slots);

// The kind of a flaw that makes the text t of a number read as 0 (or, for
// a coefficient, as zero), and the slots its sentence needs besides the
// number's own.  starts_file says that t begins at the first byte of the
// file.
Code flaw_code(const FlawAt& flaw, TextView t, bool starts_file);
Slots flaw_slots(const FlawAt& flaw, TextView t);

// The text in single quotes, control and non-ASCII bytes escaped, cut to a
// readable length.
std::string quote(TextView t);

// "1 4 7": a route's nodes as the route line prints them.
std::string nodes_text(const std::vector<int16_t>& nodes);
// "edge line 3" or "edge lines 3, 5".
std::string lines_text(const std::vector<int32_t>& lines);
// A value, or that there is none.
std::string worth_text(const std::optional<uint64_t>& value);
// "bottleneck B, product P, value V".
std::string label_text(const Label& label);
// "edge line L (T -> H)", from the run's records.
std::string edge_words(const Run& run, int32_t line);

// A route that beats the answer, as the notes tell it: its nodes and edge
// lines, its value and the answer's (none where the run prints no route),
// and the first node whose final label is not the route's own there (0 for
// none), with both labels.
struct BetterWords {
    const RouteLines& route;
    uint64_t value;
    std::optional<uint64_t> answer;
    int16_t differs;
    const Label& label;
    const Label& own;
};
std::string better_route_words(const Run& run, const BetterWords& b);

}  // namespace net::check
