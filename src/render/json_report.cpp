/*
 * Turns a check report into a single JSON object by driving one JsonWriter from start to end. Each
 * exported function makes the writer, opens the root object, has the helpers append members in
 * output order, closes it and takes the finished line. The writer is the only state the helpers
 * share, so the order of calls is the order of the output. Some helpers write their own key and
 * value; others, such as outcome_object, worth, label and better, write a bare value and need the
 * caller to have written the key. Absent data is mostly written as null, so that a reader finds
 * the same members each time.
 */
#include "render/json_report.h"

#include <vector>

#include "report/json.h"
#include "report/sentences.h"

namespace net::cli {

namespace {

using check::Finding;
using check::Label;
using check::Outcome;
using check::RouteLines;

void finding(JsonWriter& j, const Finding& told) {
    j.open('{');
    j.key("code").string(check::code_name(told.code));
    j.key("severity").string(check::severity_name(told.severity));
    j.key("line").number(told.line);
    j.key("column").number(told.column);
    j.key("editor_line").number(told.editor_line);
    j.key("editor_column").number(told.editor_column);
    j.key("message").string(told.text);
    j.close('}');
}

// Joins two lists into one array, the report's own findings before those of the explanation.
// Nothing in an element tells which list it came from, and neither sorting nor removal of
// duplicates takes place.
void findings(JsonWriter& j, const check::Report& r) {
    j.key("findings").open('[');
    for (const Finding& told : r.findings) finding(j, told);
    for (const Finding& told : r.explanation.findings) finding(j, told);
    j.close(']');
}

// These strings are part of the output format, so renaming one changes what readers must match. A
// value outside the four cases gives an empty string.
const char* outcome_name(Outcome kind) {
    switch (kind) {
        case Outcome::ROUTE: return "route";
        case Outcome::NOT_REACHABLE: return "not-reachable";
        case Outcome::STOP: return "stop";
        case Outcome::NOT_DECIDED: return "not-decided";
    }
    return "";
}

void stop(JsonWriter& j, const check::Summary& s) {
    j.key("stop").open('{');
    j.key("status").number(s.status);
    // s.message only decides whether there is something to tell; the text itself is built from the
    // status and the site. Place and message are therefore both strings or both null.
    if (s.message) {
        j.key("place").string(check::place_text(s.site));
        j.key("message").string(check::stop_message(s.status, s.site));
    } else {
        j.key("place").null();
        j.key("message").null();
    }
    j.close('}');
}

// Writes a bare object, which lets it serve under "outcome" as well as under "before" in a fix
// report. Status and network_out are null while the outcome is not decided.
void outcome_object(JsonWriter& j, const check::Summary& s) {
    const bool decided = s.outcome != Outcome::NOT_DECIDED;
    j.open('{');
    j.key("kind").string(outcome_name(s.outcome));
    if (decided) {
        j.key("status").number(s.status);
    } else {
        j.key("status").null();
    }
    if (s.outcome == Outcome::STOP) {
        stop(j, s);
    } else {
        j.key("stop").null();
    }
    // Zero or below means that no line applies, and becomes null.
    if (s.line > 0) {
        j.key("line").number(s.line);
    } else {
        j.key("line").null();
    }
    if (decided) {
        j.key("network_out").string(s.network_out);
    } else {
        j.key("network_out").null();
    }
    j.key("summary").string(s.text);
    // Unlike the members above, these three are left out altogether, not set to null, once the
    // outcome is decided.
    if (!decided) {
        j.key("bound").string(s.by_time_limit ? "time-limit" : "budget");
        j.key("expansions").number(int64_t(s.reached.expansions));
        j.key("depth").number(s.reached.depth);
    }
    j.close('}');
}

void outcome(JsonWriter& j, const check::Summary& s) {
    j.key("outcome");
    outcome_object(j, s);
}

// Writes a bare value. The number goes out as text because many JSON parsers hold numbers as
// doubles, which are exact only up to 2^53, while this is a 64-bit value.
void worth(JsonWriter& j, const std::optional<uint64_t>& value) {
    if (value) {
        j.string(check::value_text(*value));
    } else {
        j.null();
    }
}

// A route's nodes and edge lines, and the value it is worth.
void route_members(JsonWriter& j, const RouteLines& route, uint64_t value) {
    // Adds to an object the caller has already opened and will close, so other members can follow
    // in it.
    j.key("nodes").numbers(route.nodes);
    j.key("edge_lines").numbers(route.lines);
    j.key("value").string(check::value_text(value));
    j.key("digits").string(check::real_text(value));
}

void printed(JsonWriter& j, const check::Explanation& e) {
    j.key("route");
    if (!e.has_route) {
        j.null();
        return;
    }
    j.open('{');
    route_members(j, e.printed, e.value);
    j.close('}');
}

// The edge line gave node "relabelled" a new label after node "taken_by" had taken its own label
// from it. "worth" is what the printed route comes to along its nodes' final labels, null if that
// has no value.
void disagreement(JsonWriter& j, const check::Explanation& e) {
    j.key("disagreement");
    if (!e.disagreement) {
        j.null();
        return;
    }
    const check::Disagreement& d = *e.disagreement;
    j.open('{');
    j.key("relabelled").number(d.relabelled);
    j.key("edge_line").number(d.line);
    j.key("taken_by").number(d.taken_by);
    j.key("worth");
    worth(j, d.worth);
    j.close('}');
}

void label(JsonWriter& j, const Label& told) {
    j.open('{');
    j.key("edge_line").number(told.line);
    j.key("bottleneck").number(told.bottleneck);
    j.key("product").string(check::real_text(told.product));
    j.key("value");
    worth(j, check::value_of(told));
    j.close('}');
}

void better(JsonWriter& j, const check::BetterRoute& b) {
    j.open('{');
    route_members(j, b.route, b.value);
    j.key("differs");
    // Nodes are numbered from 1, so 0 is free to mean that there is no node to compare labels at.
    if (b.differs == 0) {
        j.null();
    } else {
        j.open('{');
        j.key("node").number(b.differs);
        j.key("kept");
        label(j, b.label);
        j.key("own");
        label(j, b.own);
        j.close('}');
    }
    j.close('}');
}

const char* how_name(check::Decided how) {
    switch (how) {
        case check::Decided::NOT: return "not-decided";
        case check::Decided::ACYCLIC: return "acyclic";
        case check::Decided::UNIT_COEFFICIENTS: return "unit-coefficients";
        case check::Decided::SEARCH: return "search";
    }
    return "";
}

// "done" and "decided" are separate: without the first the whole member is null, while a search
// that was done but did not decide still gives an object, with "decided" false.
void best(JsonWriter& j, const check::BestSearch& b) {
    j.key("best");
    if (!b.done) {
        j.null();
        return;
    }
    j.open('{');
    j.key("decided").boolean(b.decided);
    j.key("how").string(how_name(b.how));
    j.key("too_large").boolean(b.too_large);
    j.key("extensions").number(int64_t(b.extensions));
    j.key("upper_bound");
    if (b.upper_bound) {
        j.string(check::bound_text(*b.upper_bound));
    } else {
        j.null();
    }
    j.key("route");
    if (b.best) {
        j.open('{');
        route_members(j, *b.best, b.best_value);
        j.close('}');
    } else {
        j.null();
    }
    j.key("better");
    if (b.better) {
        better(j, *b.better);
    } else {
        j.null();
    }
    j.close('}');
}

void cycle(JsonWriter& j, const check::Explanation& e) {
    j.key("cycle");
    if (!e.cycle) {
        j.null();
        return;
    }
    const check::PredecessorCycle& c = *e.cycle;
    j.open('{');
    j.key("chain").numbers(c.chain);
    j.key("edge_lines").numbers(c.lines);
    // The cycle's nodes come from the chain, which starts at the end node and runs into the cycle,
    // so "chain" can hold nodes that "cycle" does not.
    j.key("cycle").numbers(c.cycle());
    j.key("closing").number(c.closing);
    j.key("closing_edge_line").number(c.closing_line());
    j.close('}');
}

void trace(JsonWriter& j, const check::Explanation& e, bool traced) {
    j.key("trace");
    // Null says that no trace was asked for; a trace that was asked for but has no entries gives
    // an empty "labels" array instead.
    if (!traced) {
        j.null();
        return;
    }
    j.open('{');
    j.key("labels").open('[');
    for (const check::TraceEntry& t : e.trace) {
        j.open('{');
        j.key("node").number(t.node);
        j.key("edge_line").number(t.line);
        j.key("depth").number(t.depth);
        j.key("bottleneck").number(t.label.bottleneck);
        j.key("product").string(check::real_text(t.label.product));
        j.key("value");
        worth(j, check::value_of(t.label));
        j.close('}');
    }
    j.close(']');
    // Labels the run gave beyond those kept in the trace: with 1000 given and 200 entries, 800.
    // This relies on labels_given counting at least the entries held.
    j.key("left_out").number(int64_t(e.labels_given - e.trace.size()));
    j.close('}');
}

// Leaves the root object open, which is how a fix report adds its "fix" member after these. The
// status is the caller's, not read from the summary.
void explanation(JsonWriter& j, const check::Report& r, std::string_view file, bool traced,
                 int status) {
    j.key("schema").string(EXPLANATION_SCHEMA);
    j.key("file").string(file);
    j.key("status").number(status);
    findings(j, r);
    outcome(j, r.summary);
    printed(j, r.explanation);
    disagreement(j, r.explanation);
    best(j, r.explanation.best);
    cycle(j, r.explanation);
    trace(j, r.explanation, traced);
}

void repairs(JsonWriter& j, const std::vector<fix::Repair>& made) {
    j.key("repairs").open('[');
    for (const fix::Repair& r : made) {
        const fix::Row& row = fix::row_of(r.kind);
        j.open('{');
        j.key("line").number(r.line);
        j.key("column").number(r.column);
        // The code of the finding this kind of repair answers, taken from the table row, so a
        // reader can match repairs to findings by code.
        j.key("code").string(check::code_name(row.answers));
        j.key("repair").string(row.name);
        j.key("before").string(r.before);
        j.key("after").string(r.after);
        j.close('}');
    }
    j.close(']');
}

}  // namespace

std::string json_report(const check::Report& r, std::string_view file, bool traced, int status) {
    JsonWriter j;
    j.open('{');
    explanation(j, r, file, traced, status);
    j.close('}');
    return j.take_line();
}

std::string json_fix_report(const fix::Checked& checked, std::string_view file,
                            std::string_view diff, bool beside_output) {
    JsonWriter j;
    j.open('{');
    // The main members describe the text after the repairs, and the trace is always null here. Of
    // the text before them only the outcome is written, under "fix".
    explanation(j, checked.after, file, false, fix::fix_status(checked));
    j.key("fix").open('{');
    repairs(j, checked.repaired.repairs);
    j.key("diff").string(diff);
    j.key("before");
    outcome_object(j, checked.before.summary);
    j.key("same_outcome").boolean(fix::same_outcome(checked.before.summary, checked.after.summary));
    j.key("edge_line_count").number(checked.repaired.edge_line_count);
    j.key("lines_suggest").number(checked.repaired.lines_suggest);
    j.key("beside_stored_output").boolean(beside_output);
    j.close('}');
    j.close('}');
    return j.take_line();
}

// Shares schema, file and status with a full report, but has "error" in place of the findings and
// the outcome.
std::string json_unread(std::string_view file, std::string_view why) {
    JsonWriter j;
    j.open('{');
    j.key("schema").string(EXPLANATION_SCHEMA);
    j.key("file").string(file);
    j.key("status").number(UNREAD_STATUS);
    j.key("error").string(why);
    j.close('}');
    return j.take_line();
}

}  // namespace net::cli
