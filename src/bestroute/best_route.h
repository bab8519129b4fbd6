// The best simple route: every route from the start node to the end node
// through nodes that reach the end, no node twice, valued as the search
// values a label (the bottleneck as a real times the product of the
// coefficients in route order, by the program's own multiply; a route whose
// product or value overflows has no value).  Decided by the windowed pass
// where the network's shape allows it (bestroute/windowed_pass.h), otherwise by
// a branch and bound over the simple routes whose cuts come from proven
// bounds (bestroute/route_bounds.h); each runs under the route budget.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bestroute/label.h"
#include "run/run.h"

namespace net::check {

// How the best route was decided: not at all (a budget ran out), by the
// windowed pass over an acyclic network or over one whose coefficients all
// lie in [0, 1], or by searching the simple routes.
enum class Decided { NOT, ACYCLIC, UNIT_COEFFICIENTS, SEARCH };

struct BestRoute {
    Decided how = Decided::NOT;
    bool found = false;            // a route with a value was found
    std::vector<RecordRef> route;  // its out-records from the start node on
    uint64_t value = 0;            // what it is worth
    // the steps taken: labels extended by the windowed pass, and edge lines
    // looked at by either (those left unused included)
    uint64_t labels_extended = 0;  // by the windowed pass
    uint64_t routes_extended = 0;  // by the search
    bool out_of_memory = false;    // the pass's window outgrew its memory bound
    bool too_large = false;        // the budget cannot pay for a look at every edge line
    // when the search ran out of its budget: no simple route is worth more
    std::optional<double> upper_bound;
};

// Which methods may decide: the windowed pass first where the network's
// shape allows it, then the search; or the search alone.
enum class Methods { PASS_THEN_SEARCH, SEARCH_ONLY };

// The best simple route of the run's network, the windowed pass and the
// search each taking at most `budget` steps.  The run's
// network must have been read and its nodes marked.
BestRoute find_best_route(const Run& run, uint64_t budget,
                          Methods methods = Methods::PASS_THEN_SEARCH);

// The words of how it was decided, as the notes say them.
const char* decided_words(Decided how);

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
    Decided how = Decided::NOT;
    bool too_large = false;   // the budget could not pay for a look at every edge line
    uint64_t extensions = 0;  // the search's steps
    std::optional<BetterRoute> better;
    // the best route found and its value, whether or not it beats the answer
    std::optional<RouteLines> best;
    uint64_t best_value = 0;
    std::optional<double> upper_bound;  // not decided: no simple route is worth more
};

// The best simple route of the run's network, reported when its value
// beats `answer` (an image), or whenever one is found when there is no
// answer (the run printed no route).
BestSearch search_best_route(const Run& run, std::optional<uint64_t> answer, uint64_t budget);

}  // namespace net::check
