// The search for the best simple route: every route from the start node to
// the end node through nodes that reach the end, no node twice, valued as
// the search values a label.  Exhaustive but for partial routes cut by a
// bound that no extension can pass, and held to a budget of routes extended.
#pragma once

#include <cstdint>
#include <optional>

#include "check/label.h"
#include "run/run.h"

namespace net::check {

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

struct BestSearch {
    bool done = false;     // the routes were searched
    bool decided = false;  // every simple route was valued or safely cut
    uint64_t extensions = 0;
    std::optional<BetterRoute> better;
};

// The best simple route of the run's network, reported when its value
// beats `answer` (an image).  Stops after `budget` routes extended.
BestSearch search_best_route(const Run& run, uint64_t answer, uint64_t budget);

}  // namespace net::check
