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

#include "check/finding.h"
#include "check/label.h"
#include "check/trace.h"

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

struct Answer {
    bool route = false;      // a normal end with a route
    std::string route_text;  // its nodes as the route line prints them
    RouteLines printed;      // the route and the edge lines of its nodes' final labels
    uint64_t answer = 0;     // the printed value as an image
    std::optional<Disagreement> disagreement;
    std::string stop_reason;        // why the chain of predecessors never ends, for that stop
    std::vector<Finding> findings;  // the warnings and notes about the answer
};

// Read lines before edge line 1: the first line.
constexpr int LINES_BEFORE_EDGES = 1;

// The answer of a watched run; empty when the run never ended.
Answer answer_of(const Watched& watched);

}  // namespace net::check
