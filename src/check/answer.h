// The network's answer explained: the route it prints, whether that route
// earned the value printed with it, whether a simple route is worth more,
// and the search's story, label by label.  Everything comes from one run of
// the program in memory, watched through the search's observer hook: the
// labels are the ones the search left, and each label's edge line is known
// from the record that offered it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/finding.h"
#include "input/edge_store.h"
#include "predict/budget.h"
#include "run/run.h"

namespace net::check {

// Routes extended by the search for a better route before it gives up;
// typical files are done long before.
constexpr uint64_t DEFAULT_ROUTE_BUDGET = 1000000;
// New labels traced before the rest are only counted.
constexpr uint64_t DEFAULT_TRACE_LIMIT = 300;
// Edges drawn in full; above it only the routes are drawn.
constexpr uint64_t DEFAULT_DOT_LIMIT = 2000;

// A label as the search works it: the edge line that gave it (0 for the
// start node's own), its bottleneck and its product image.
struct Label {
    int32_t line = 0;
    uint16_t bottleneck = START_BOTTLENECK;
    uint64_t product = 0;
    bool operator==(const Label&) const = default;
};

// One new label, in the order the search gave them.
struct TraceEntry {
    int16_t node;
    int32_t line;
    int depth;
    Label label;
};

// A route of the file: its nodes from the start node on, and the edge
// lines between them (lines[i] leads from nodes[i] to nodes[i + 1]).
struct RouteLines {
    std::vector<int16_t> nodes;
    std::vector<int32_t> lines;
};

// A printed route that did not earn its value: node `relabelled` took a new
// label from edge line `line` after node `taken_by` had taken its label from
// it.  `worth` is the printed route's own value along the edge lines of
// the final labels (nullopt when a product on it overflows).
struct Disagreement {
    int16_t relabelled = 0;
    int32_t line = 0;
    int16_t taken_by = 0;
    RouteLines printed;
    std::optional<uint64_t> worth;
};

// The best simple route searched, when it beats the answer.  `differs` is
// the first node after the start whose final label is not the route's own
// there, and `label` that final label.
struct BetterRoute {
    RouteLines route;
    uint64_t value = 0;
    int16_t differs = 0;
    Label label;
    Label own;  // the route's own label at `differs`
};

// How the best route was decided: not at all (a budget ran out), by the
// windowed pass over an acyclic network or over one whose coefficients all
// lie in [0, 1], or by searching the simple routes.
enum class Decided { NOT, ACYCLIC, UNIT_COEFFICIENTS, SEARCH };

struct BestSearch {
    bool done = false;     // the routes were searched
    bool decided = false;  // every simple route was valued or safely cut
    Decided how = Decided::NOT;
    uint64_t extensions = 0;
    std::optional<BetterRoute> better;
};

struct Explanation {
    bool route = false;      // a normal end with a route
    std::string route_text;  // its nodes as the route line prints them
    RouteLines printed;      // the route and the edge lines of its nodes' final labels
    uint64_t answer = 0;     // the printed value as an image
    std::optional<Disagreement> disagreement;
    BestSearch best;
    std::string stop_reason;  // why the chain of predecessors never ends, for that stop
    std::vector<TraceEntry> trace;
    uint64_t labels_given = 0;      // every new label, the traced ones and the rest
    std::string dot;                // the picture, when asked for
    std::vector<Finding> findings;  // the warnings and notes about the answer
};

struct AnswerOptions {
    uint64_t route_budget = DEFAULT_ROUTE_BUDGET;
    bool trace = false;
    uint64_t trace_limit = DEFAULT_TRACE_LIMIT;
    bool dot = false;
    uint64_t dot_limit = DEFAULT_DOT_LIMIT;
    std::string name;  // the file's name, for the picture's title
    // The prediction run's budget (check/budget.h), and whether its progress
    // line may be shown on a terminal.
    uint64_t run_budget = predict::DEFAULT_RUN_BUDGET;
    double time_limit = 0;  // seconds; 0: none
    bool show_progress = false;
};

// The edge line of an out-record: records are taken two per edge line in
// file order, the out-record first.
inline int32_t edge_line_of(RecordRef out_record) { return int32_t(out_record / 2) + 1; }
inline RecordRef out_record_of(int32_t line) { return RecordRef(line - 1) * 2; }

// The label an edge line gives when it extends `from`: nullopt when the
// product overflows.
std::optional<Label> extend(const Label& from, const EdgeRecord& rec, int32_t line);

// The value of a label: its bottleneck as real times its product, by the
// short-form multiply; nullopt on overflow.
std::optional<uint64_t> value_of(const Label& label);

// The value as network prints it: six decimals.
std::string value_text(uint64_t image);
// A product or coefficient in the program's digits, eleven decimals, the
// trailing zeros dropped.
std::string real_text(uint64_t image);

// The watcher of one run: records the labels as the search gives them, and
// explains the answer from the run's state as the run ends.
class AnswerWatch final : public RunObserver {
public:
    explicit AnswerWatch(AnswerOptions options);
    void relabel(int16_t node, RecordRef record, int depth, uint16_t bottleneck,
                 uint64_t product) override;
    void finished(const Run& run, int status, Site site) override;

    Explanation explanation;

private:
    AnswerOptions options_;
    uint64_t when_[MAX_NODES + 1] = {};  // the number of each node's last new label
    int32_t line_[MAX_NODES + 1] = {};   // the edge line of each node's last new label
};

}  // namespace net::check
