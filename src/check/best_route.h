// The search for the best simple route: every route from the start node to
// the end node through nodes that reach the end, no node twice, valued as
// the search values a label.  Exhaustive but for partial routes cut by a
// bound that no extension can pass, and held to a budget of routes extended.
#pragma once

#include <cstdint>

#include "check/answer.h"
#include "run/run.h"

namespace net::check {

// The best simple route of the run's network, reported when its value
// beats `answer` (an image).  Stops after `budget` routes extended.
BestSearch search_best_route(const Run& run, uint64_t answer, uint64_t budget);

}  // namespace net::check
