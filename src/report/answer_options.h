// What network-check is asked to tell about a file's answer, and the
// prediction run's budget.
#pragma once

#include <cstdint>
#include <string>

#include "predict/budget.h"

namespace net::check {

// Steps of the search for a better route (a label extended or an edge line
// looked at) before it gives up; typical files are done long before.
constexpr uint64_t DEFAULT_ROUTE_BUDGET = 1000000;
// New labels traced before the rest are only counted.
constexpr uint64_t DEFAULT_TRACE_LIMIT = 300;
// Edge lines drawn in full; above it the routes and the edge lines that
// touch them, so that the picture stays one a person can read.
constexpr uint64_t DEFAULT_DOT_LIMIT = 60;

struct AnswerOptions {
    uint64_t route_budget = DEFAULT_ROUTE_BUDGET;  // 0: no search for a better route
    bool trace = false;
    uint64_t trace_limit = DEFAULT_TRACE_LIMIT;
    bool dot = false;
    uint64_t dot_limit = DEFAULT_DOT_LIMIT;
    std::string name;  // the file's name, for the picture's title
    // The prediction run's budget, and whether its progress line may be
    // shown on a terminal.
    predict::Budget run_budget;
    bool show_progress = false;
};

}  // namespace net::check
