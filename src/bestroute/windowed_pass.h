// The windowed pass: the best simple route decided without searching the
// routes, where the network's shape allows it.
//
// A label here is a bottleneck and a product, reached along a walk from the
// start node.  The multiply is not monotone (a product one unit below
// another can come out one unit above it after the next multiply), so a
// node cannot keep its largest product alone: it keeps every product within
// a window of the largest, wide enough for every multiply a route can still
// make from it (route_bounds.h: RHO per multiply).  A label (b, p) is
// dropped at a node only when a label (b', q) kept there does at least as
// well on every way on:
//   - no product can be negative: b' >= b and q = p exactly, or
//     q >= p * RHO^k with k the multiplies still to come (the value's
//     included).  Along any continuation the bottleneck of q's walk is at
//     least that of p's, its product at least p's times RHO (so its value,
//     capacity times product, is at least p's: the value multiply is inside
//     the window), and a capacity times a product never falls as the
//     capacity grows (a larger capacity's 16-bit significand gives a larger
//     short-form intermediate, or the same one an exponent higher).
//   - products of either sign: b' = b, q of p's sign, and q = p, or q at
//     least RHO^k larger in magnitude (for a way on whose product keeps the
//     sign) together with one at least RHO^k smaller (for a way on that turns
//     it), so labels are kept per exact bottleneck and sign, around both the
//     largest and the smallest magnitude.  A threshold would be wrong here:
//     for a negative product a smaller capacity is worth more.
// Induction along any route then shows a kept label at the end node worth
// at least the route.  The best value over the end node's labels is thus at
// least every route's; the label's walk is rebuilt, and when it is a simple
// route, it is worth exactly that value and it is the best route.
//
// Where it runs:
//   - the network the search sees is acyclic and no product can overflow
//     (RouteBounds::largest_product times the largest capacity stays below
//     the real's range): nodes in topological order, each node's labels
//     complete before it is extended, every walk a route;
//   - every coefficient in [0, 1]: labels set largest product first (no
//     product rises along a walk, and none can overflow); a walk's label can
//     win, and then the pass does not decide.
// The pass ends undecided when it takes more steps than its budget (a
// label extended, or an edge line looked at and left) or holds more labels
// than its label limit (the window outgrew its memory).
#pragma once

#include <cstdint>
#include <vector>

#include "bestroute/route_bounds.h"

namespace net::check {

struct PassOutcome {
    bool ran = false;              // the shape allowed the pass
    bool decided = false;          // the best route (or that there is none) was decided
    bool found = false;            // a route was found
    std::vector<RecordRef> route;  // its out-records from the start node on
    uint64_t value = 0;
    uint64_t extended = 0;  // steps: labels extended, and edge lines looked at and left
    uint64_t kept = 0;      // labels held at the most, those offered to a node included
    bool out_of_budget = false;
    bool out_of_memory = false;
};

// The bytes of one label of the pass.
size_t pass_label_bytes();

PassOutcome windowed_pass(const SearchedNetwork& net, const RouteBounds& bounds, uint64_t budget,
                          size_t label_limit);

}  // namespace net::check
