// The network's answer: the route it prints, whether that route earned the
// value printed with it, and, for a run that stops because its chain of
// predecessors never ends, why it does not.  Told from a watched run: the
// labels are the ones the search left, and each label's edge line is known
// from the record that offered it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bestroute/label.h"
#include "explain/trace.h"
#include "report/finding.h"

namespace net::check {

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

// The chain of predecessors from the end node that never comes back to the
// start node (the run stops with 201 as it rebuilds the route): the chain's
// nodes from the end node on, each followed by its predecessor, up to and
// with the first node met twice, and the edge lines of their labels
// (lines[i] gave chain[i] its label, from chain[i + 1]).  The cycle is the
// chain from chain[cycle_from] on; `closing` is the node of the cycle that
// took its last label latest, the one that closed it.
struct PredecessorCycle {
    std::vector<int16_t> chain;
    std::vector<int32_t> lines;
    size_t cycle_from = 0;
    int16_t closing = 0;

    std::vector<int16_t> cycle() const { return {chain.begin() + long(cycle_from), chain.end()}; }
    // The edge line that gave `closing` its last label.
    int32_t closing_line() const {
        for (size_t i = cycle_from; i < lines.size(); ++i)
            if (chain[i] == closing) return lines[i];
        return 0;
    }
};

struct Answer {
    bool has_route = false;  // a normal end with a route
    std::string route_text;  // its nodes as the route line prints them
    RouteLines printed;      // the route and the edge lines of its nodes' final labels
    bool parallel = false;   // another edge line leads from a node of it to the next one
    uint64_t value = 0;      // the printed value as an image
    std::optional<Disagreement> disagreement;
    // Of a printed route that did not earn its value, for the picture: the
    // route that did, when the run was traced whole to find it.
    std::optional<RouteLines> earned;
    std::optional<PredecessorCycle> cycle;  // for the stop on a chain that never ends
    std::string stop_reason;                // that chain in words
    std::vector<Finding> findings;          // the warnings and notes about the answer
};

// Read lines before edge line 1: the first line.
constexpr int LINES_BEFORE_EDGES = 1;

// The answer of a watched run; empty when the run never ended.
Answer answer_of(const Watched& watched);

// New labels a run may give for the route that earned the printed value
// to be told: the run is made again with all of them traced.
constexpr uint64_t EARNED_TRACE_LIMIT = uint64_t{1} << 18;

// The route that earned the printed value, from a run traced whole: the end
// node's last new label followed back, each to the label its predecessor
// held when it was given, up to the start node.  None when the trace is not
// whole or the run printed no route.
std::optional<RouteLines> earned_route(const Watched& traced);

// The new labels a run that stops with 205 keeps for its words: the last
// ones it gave, enough to go round any cycle of the search's nodes that
// the labels of the window follow.
constexpr size_t OVERFLOW_WINDOW = 256;

// Of a run that stops with 205, from the last new labels it gave
// (Watched::recent), each followed back to the label of its predecessor:
// the cycle the search went round, its edge lines, its nodes and what each
// turn multiplies the product by; else, where a product (or the end node's
// value) overflowed, the chain of edge lines along which the products grew,
// with their coefficients.  Empty when the labels say neither.
std::string overflow_reason(const Watched& watched);

}  // namespace net::check
