// The network as the best-route search sees it, what its shape allows, and
// proven upper bounds of what a partial route can still become.
//
// The search sees an edge line only when a route could use it: its tail is
// not the end node (whose out-list is cut), its head is not the start node
// (a route never comes back to it), it is no self-loop, its head reaches the
// end node and its tail can be reached from the start node through such
// edge lines.  "Acyclic" and "every coefficient in [0, 1]" are judged on
// those edge lines alone.
//
// The rounding of the real multiply, as the bounds and the windowed pass
// use it.  Let x and y be reals and X the exact product of their values.
// The full form cuts the exact significand product to 48 bits (less than 1
// below) and the short form loses (L mod 2^8) * (t mod 2^8) / 2^8 < 255 more
// (real/real.h); the 48-bit intermediate is at least 2^46 and may be doubled
// before it is rounded half up on bit 7.  So the result's significand lies
// within 0.5 units above and 637/256 < 2.49 units below the exact one, and
// with a significand of at least 2^39 units, taking the exponent as
// unbounded:
//     X * (1 - 2^-37.6) <= |x * y| <= X * (1 + 2^-40).
// The same holds for what the multiply stores whenever it neither
// underflows (a rounded magnitude below 2^-128 stores as zero) nor
// overflows.  At the bottom of the range the order of magnitudes does not
// hold: the cut-down significand decides, so a product whose exact
// magnitude is above 2^-128 can store as zero while a slightly smaller one
// stores as the smallest real.  A zero stored is below every bound, and a
// product RHO^j smaller (j >= 1) than one that stores as zero stores as zero
// too, RHO being far wider than the rounding.  Hence:
//   - along a route of k multiplies from a product p, every stored product
//     is at most |p| times the exact product of the coefficients' magnitudes
//     times (1 + 2^-40)^k (the non-monotone step, a product one unit lower
//     coming out one unit higher, is inside that factor);
//   - two products p and q of one sign with |q| >= |p| * RHO^j, extended by
//     the same k multiplies, give |q'| >= |p'| * RHO^(j - k), with
//     RHO = 1 + 2^-37 >= (1 + 2^-40) / (1 - 2^-37.6); so for j >= k they stay
//     in order.  Without that margin, p < q need not stay in order.
// A capacity is a short factor and its value multiply one more multiply.
#pragma once

#include <cstdint>
#include <vector>

#include "input/edge_store.h"
#include "run/run.h"

namespace net::check {

// The window of two products of one sign that stay in order through one
// more multiply (above).
constexpr double RHO = 1.0 + 0x1p-37;

// The largest number of multiplies on a route: 999 coefficients (a route of
// 1000 nodes) and the value's.
constexpr int MAX_MULTIPLIES = MAX_NODES;

// The magnitude of an image as a double (exact: 40 significant bits).
double image_magnitude_of(uint64_t image);

// The network the search sees and its shape.
struct SearchedNetwork {
    SearchedNetwork(const Run& run);

    // Whether the out-record of a node the search may stand on leads where a
    // route may go (the head's own marks aside).
    bool usable(const EdgeRecord& rec) const {
        return rec.tail != end && rec.head != start && rec.head != rec.tail &&
               seen[size_t(rec.head)];
    }

    const EdgeStore& store;
    int16_t start;
    int16_t end;
    // nodes that reach the end node and can be reached from the start node
    std::vector<bool> seen;
    std::vector<int16_t> nodes;  // the seen nodes; in topological order when acyclic
    uint64_t arcs = 0;           // usable edge lines between seen nodes
    bool acyclic = false;
    bool unit = true;          // every coefficient in [0, 1]
    bool negative = false;     // some coefficient below 0
    std::vector<int> longest;  // acyclic: the most edge lines from a node to the end node
};

// Upper bounds of what a route from a node on can still add: for a node v
// and a bottleneck b so far, suffix(v, b) is at least min(b, s) * P over
// every simple route from v to the end node, with s its smallest capacity
// (65535 for the route of v alone) and P the exact product of its
// coefficients' magnitudes.  Worked per threshold of capacity: for each of a
// few thresholds t, the largest product magnitude of a route using only
// edge lines of capacity t or more; a route of bottleneck s in [t, t') (t'
// the next threshold) is worth at most min(b, t' - 1) times the product of
// threshold t.
//   - Over a part of the network without cycles, in reverse topological
//     order: exact for the real numbers.
//   - Over a strongly connected part whose coefficients have magnitude at
//     most 1: label setting from its exits (no product rises along a route),
//     exact for walks, and so a bound for routes.
//   - Over any other strongly connected part: a simple route visits each of
//     its nodes at most once and leaves each by one edge line, so its
//     product there is at most the product over the part's nodes of the
//     largest coefficient magnitude of each (taken as at least 1), times the
//     best bound of an exit or 1 at the end node.
// Doubles round each step by at most 2^-53 relative; every bound is
// widened by BOUND_MARGIN, far above that and the real multiply's
// (1 + 2^-40)^1000.  Magnitudes too small for a double are held at
// TINY_MAGNITUDE, a bound still.
class RouteBounds {
public:
    RouteBounds(const SearchedNetwork& net, uint64_t work_limit);

    // An upper bound of the magnitude of the value of every route that
    // extends a partial route standing at v with bottleneck b and product
    // magnitude p (v not the end node).
    double value_bound(int16_t v, uint16_t b, double p) const;

    // The largest product magnitude of a route from the start node to a
    // node, widened: every product the search can form is below it.
    double largest_product() const { return largest_product_; }

    // How many thresholds were taken.
    size_t thresholds() const { return upper_.size(); }

private:
    // Leaving a strongly connected part: the best bound of an exit (or 1 at
    // the end node), the product over its nodes of their largest coefficient
    // magnitude (at least 1 each), and whether every coefficient inside is at
    // most 1.
    struct Leaving {
        double exits = 0;
        double growth = 1;
        bool unit = true;
    };

    void choose_thresholds(const SearchedNetwork& net, uint64_t work_limit);
    void find_parts(const SearchedNetwork& net);
    static double forward_largest(const SearchedNetwork& net);
    void build_threshold(const SearchedNetwork& net, size_t k, uint16_t t);
    Leaving leave_part(const SearchedNetwork& net, size_t p, uint16_t t, double* bound) const;
    void settle_part(const SearchedNetwork& net, size_t p, uint16_t t, double* bound,
                     std::vector<bool>& settled) const;
    double suffix(int16_t v, uint16_t b) const;

    std::vector<uint16_t> threshold_;  // ascending
    std::vector<uint32_t> upper_;      // the largest bottleneck of each threshold's range
    std::vector<uint8_t> bucket_of_;   // per capacity 0..65535: its threshold's index
    // per threshold k and node v, at k * (MAX_NODES + 1) + v: the product
    // bound, and the largest min(b, upper) * product over the thresholds up to k
    std::vector<double> product_;
    std::vector<double> prefix_;
    std::vector<int> component_;               // strongly connected part of each node
    std::vector<std::vector<int16_t>> parts_;  // the parts, each after those it leads to
    double largest_product_ = 0;
};

constexpr double BOUND_MARGIN = 1.0 + 1.0 / (1 << 20);
constexpr double TINY_MAGNITUDE = 0x1p-1000;

}  // namespace net::check
