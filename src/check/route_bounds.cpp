/*
 * Bounds from above the value, bottleneck capacity times product of coefficients, that a partial
 * route can still reach. SearchedNetwork first narrows the run to the nodes that lie between start
 * and end, and orders them when they hold no cycle. RouteBounds then picks capacity thresholds,
 * splits those nodes into strongly connected parts, and has build_threshold fill one row of
 * largest products to the end per threshold. Running maxima over the rows let suffix and
 * value_bound answer from table lookups alone. Rounding goes upwards throughout, as a bound may be
 * too large but not too small.
 */
#include "check/route_bounds.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <queue>

#include "real/approx.h"
#include "real/format.h"

namespace net::check {

namespace {

// Node numbers index the tables directly, so slot 0 stays unused; the row of threshold k begins at
// k * ROW.
constexpr size_t ROW = size_t(MAX_NODES) + 1;
// thresholds are indexed by one byte
constexpr size_t MAX_THRESHOLDS = 255;

// Exponent 0 is zero whatever the other bits say. Exponent 129 passes only with an empty fraction,
// so the top of the range itself is included.
bool in_unit_range(uint64_t image) {
    const unsigned e = detail::image_exp(image);
    if (e == 0) return true;
    if (image & IMAGE_SIGN) return false;
    return e < 129 || (e == 129 && (image & detail::IMAGE_FRACTION) == 0);
}

bool below_zero(uint64_t image) {
    return detail::image_exp(image) != 0 && (image & IMAGE_SIGN) != 0;
}

// a * b for bounds: a magnitude that falls below what a double holds well
// is held at TINY_MAGNITUDE, still above the exact one; zero stays zero
double times(double a, double b) {
    const double r = a * b;
    // Without this floor a long chain of small factors could underflow to 0, and the bound would
    // claim that nothing can be gained.
    if (r < TINY_MAGNITUDE && a > 0 && b > 0) return TINY_MAGNITUDE;
    return r;
}

// Edge lines out of the end node are skipped, as a route stops there; so the end has no successors
// and is always a strongly connected part by itself.
template <typename Visit>
void each_out(const SearchedNetwork& net, int16_t v, Visit visit) {
    if (v == net.end) return;
    for (RecordRef ref = net.store.out_head[v]; ref != NO_RECORD; ref = net.store.pool[ref].next) {
        const EdgeRecord& rec = net.store.pool[ref];
        if (net.usable(rec)) visit(ref, rec);
    }
}

}  // namespace

double image_magnitude_of(uint64_t image) {
    return detail::image_exp(image) == 0 ? 0.0 : image_magnitude(image);
}

SearchedNetwork::SearchedNetwork(const Run& run)
    : store(run.network.edges),
      start(run.network.start),
      end(run.network.end),
      seen(ROW, false),
      longest(ROW, 0) {
    const Reach& reach = run.reach;
    // The range tests come before reaches_end is indexed. Returning here leaves nodes empty, which
    // RouteBounds takes as nothing to build.
    if (start < 1 || start > MAX_NODES || end < 1 || end > MAX_NODES || !reach.reaches_end[start])
        return;
    // forward from the start node over edge lines whose head reaches the end
    std::vector<int16_t> todo{start};
    seen[size_t(start)] = true;
    while (!todo.empty()) {
        const int16_t v = todo.back();
        todo.pop_back();
        nodes.push_back(v);
        if (v == end) continue;
        for (RecordRef ref = store.out_head[v]; ref != NO_RECORD; ref = store.pool[ref].next) {
            const EdgeRecord& rec = store.pool[ref];
            if (rec.head == start || seen[size_t(rec.head)] || !reach.reaches_end[rec.head])
                continue;
            // Marked when pushed, not when popped, so that parallel edge lines cannot list a node
            // twice.
            seen[size_t(rec.head)] = true;
            todo.push_back(rec.head);
        }
    }
    // the shape, and a topological order by the count of edge lines in
    std::vector<int> in(ROW, 0);
    for (const int16_t v : nodes)
        each_out(*this, v, [&](RecordRef, const EdgeRecord& rec) {
            ++arcs;
            ++in[size_t(rec.head)];
            const uint64_t c = bits48(rec.coefficient);
            unit = unit && in_unit_range(c);
            negative = negative || below_zero(c);
        });
    std::vector<int16_t> order;
    for (const int16_t v : nodes)
        if (in[size_t(v)] == 0) order.push_back(v);
    // Indexed because order grows during the loop. Nodes on a cycle, or behind one, never drop to
    // zero and stay out, which the size comparison below detects.
    for (size_t i = 0; i < order.size(); ++i)
        each_out(*this, order[i], [&](RecordRef, const EdgeRecord& rec) {
            if (--in[size_t(rec.head)] == 0) order.push_back(rec.head);
        });
    acyclic = order.size() == nodes.size();
    if (!acyclic) return;
    nodes = order;
    // Backwards, so each head's count is final before its tails read it: with start -> a -> end
    // and start -> end, a gets 1 and start 2.
    for (size_t i = nodes.size(); i-- > 0;)
        each_out(*this, nodes[i], [&](RecordRef, const EdgeRecord& rec) {
            longest[size_t(nodes[i])] =
                std::max(longest[size_t(nodes[i])], longest[size_t(rec.head)] + 1);
        });
}

RouteBounds::RouteBounds(const SearchedNetwork& net, uint64_t work_limit) : bucket_of_(65536, 0) {
    if (net.nodes.empty()) return;
    // the distinct capacities, and every so many of them a threshold
    std::vector<uint16_t> capacities;
    {
        auto present = std::make_unique<std::bitset<65536>>();
        for (const int16_t v : net.nodes)
            each_out(net, v, [&](RecordRef, const EdgeRecord& rec) { present->set(rec.capacity); });
        for (size_t c = 0; c < 65536; ++c)
            if (present->test(c)) capacities.push_back(uint16_t(c));
    }
    if (capacities.empty()) capacities.push_back(0);
    // Each threshold costs about one pass over the edge lines: a limit of 1000 with 100 arcs
    // allows 10. At least one threshold is kept, however small the limit.
    const uint64_t by_work = std::max<uint64_t>(1, work_limit / std::max<uint64_t>(1, net.arcs));
    const size_t count = std::min<size_t>(
        {capacities.size(), MAX_THRESHOLDS, size_t(std::min<uint64_t>(by_work, MAX_THRESHOLDS))});
    // The smallest capacity is always threshold 0, so its row sees every usable edge line.
    // Capacities 10, 20, 30, 40, 50 with count 2 give thresholds 10 and 30, and upper ends 29 and
    // 65535.
    for (size_t k = 0; k < count; ++k)
        threshold_.push_back(capacities[k * capacities.size() / count]);
    for (size_t k = 0; k < count; ++k)
        upper_.push_back(k + 1 < count ? uint32_t(threshold_[k + 1]) - 1 : 65535u);
    for (size_t k = 0, c = 0; c < 65536; ++c) {
        while (c > upper_[k]) ++k;
        bucket_of_[c] = uint8_t(k);
    }

    // the strongly connected parts, each listed after the parts it leads to
    component_.assign(ROW, -1);
    {
        std::vector<int> index(ROW, -1), low(ROW, 0);
        std::vector<bool> on(ROW, false);
        std::vector<int16_t> stack;
        int next = 0;
        // Tarjan's algorithm: low is the earliest index known to be reachable within the open
        // stack. A part closes only after the parts it leads to, the order build_threshold relies
        // on.
        std::function<void(int16_t)> visit = [&](int16_t v) {
            index[size_t(v)] = low[size_t(v)] = next++;
            stack.push_back(v);
            on[size_t(v)] = true;
            each_out(net, v, [&](RecordRef, const EdgeRecord& rec) {
                const size_t w = size_t(rec.head);
                if (index[w] < 0) {
                    visit(rec.head);
                    low[size_t(v)] = std::min(low[size_t(v)], low[w]);
                } else if (on[w]) {
                    low[size_t(v)] = std::min(low[size_t(v)], index[w]);
                }
            });
            if (low[size_t(v)] != index[size_t(v)]) return;
            parts_.emplace_back();
            int16_t w;
            do {
                w = stack.back();
                stack.pop_back();
                on[size_t(w)] = false;
                component_[size_t(w)] = int(parts_.size()) - 1;
                parts_.back().push_back(w);
            } while (w != v);
        };
        for (const int16_t v : net.nodes)
            if (index[size_t(v)] < 0) visit(v);
    }

    product_.assign(count * ROW, 0.0);
    prefix_.assign(count * ROW, 0.0);
    for (size_t k = 0; k < count; ++k) build_threshold(net, k, threshold_[k]);
    // a higher threshold sees fewer edge lines; held so, the bounds of the
    // thresholds above a bottleneck are all below the bottleneck's own
    for (size_t k = count - 1; k-- > 0;)
        for (size_t v = 0; v < ROW; ++v)
            product_[k * ROW + v] = std::max(product_[k * ROW + v], product_[(k + 1) * ROW + v]);
    for (size_t k = 0; k < count; ++k)
        for (size_t v = 0; v < ROW; ++v) {
            const double own = double(upper_[k]) * product_[k * ROW + v];
            // The best value if the final bottleneck lies in bucket k or a lower one, each taken
            // at its largest capacity.
            prefix_[k * ROW + v] = k == 0 ? own : std::max(own, prefix_[(k - 1) * ROW + v]);
        }

    // the largest product magnitude from the start node on
    if (net.acyclic) {
        std::vector<double> forward(ROW, 0.0);
        forward[size_t(net.start)] = 1.0;
        for (const int16_t v : net.nodes)
            each_out(net, v, [&](RecordRef, const EdgeRecord& rec) {
                double& f = forward[size_t(rec.head)];
                f = std::max(
                    f, times(forward[size_t(v)], image_magnitude_of(bits48(rec.coefficient))));
            });
        for (const int16_t v : net.nodes)
            largest_product_ = std::max(largest_product_, forward[size_t(v)]);
        largest_product_ *= BOUND_MARGIN;
    } else {
        // With cycles there is no order to propagate in; coefficients within the unit range still
        // cannot raise a product above 1, otherwise no finite bound is given.
        largest_product_ = net.unit ? 1.0 : std::numeric_limits<double>::infinity();
    }
}

// Fills row k with bounds on the product from each node to the end over edge lines of capacity t
// or more. Heads in other parts are already final when read.
void RouteBounds::build_threshold(const SearchedNetwork& net, size_t k, uint16_t t) {
    double* h = &product_[k * ROW];
    std::vector<bool> settled(ROW, false);
    const auto magnitude = [](const EdgeRecord& rec) {
        return image_magnitude_of(bits48(rec.coefficient));
    };
    for (size_t p = 0; p < parts_.size(); ++p) {
        const std::vector<int16_t>& part = parts_[p];
        // the bound of leaving the part at once, and the shape inside it
        double exits = 0;
        bool unit = true;
        double growth = 1;
        for (const int16_t v : part) {
            double own = v == net.end ? 1.0 : 0.0;
            double largest = 0;
            each_out(net, v, [&](RecordRef, const EdgeRecord& rec) {
                if (rec.capacity < t) return;
                const double c = magnitude(rec);
                largest = std::max(largest, c);
                if (component_[size_t(rec.head)] != int(p))
                    own = std::max(own, times(c, h[rec.head]));
                else
                    unit = unit && c <= 1.0;
            });
            // A route leaving each node at most once takes at most one factor per node. Largest
            // factors 3 and 0.5 give growth 3; with exits 2 every node of the part is bounded by
            // 6.
            growth = times(growth, std::max(1.0, largest));
            h[v] = own;
            exits = std::max(exits, own);
        }
        if (part.size() == 1) continue;
        if (!unit) {
            const double bound = times(growth, exits);
            for (const int16_t v : part) h[v] = bound;
            continue;
        }
        // label setting backwards inside the part: the largest first
        std::priority_queue<std::pair<double, int16_t>> queue;
        // Factors of at most 1 never raise a product, so the largest value in the queue is final,
        // as in Dijkstra's algorithm. This would fail with a larger factor, hence the branch
        // above.
        for (const int16_t v : part) queue.emplace(h[v], v);
        while (!queue.empty()) {
            const auto [value, u] = queue.top();
            queue.pop();
            // An improved node is queued again rather than updated, so outdated entries are
            // dropped here.
            if (settled[size_t(u)] || value < h[u]) continue;
            settled[size_t(u)] = true;
            for (RecordRef ref = net.store.in_head[u]; ref != NO_RECORD;
                 ref = net.store.pool[ref].next) {
                const EdgeRecord& rec = net.store.pool[ref];
                // The incoming list is not filtered by each_out, so its conditions are tested
                // again here.
                if (rec.capacity < t || !net.usable(rec) || !net.seen[size_t(rec.tail)] ||
                    component_[size_t(rec.tail)] != int(p) || settled[size_t(rec.tail)])
                    continue;
                const double offered = times(magnitude(rec), value);
                if (offered > h[rec.tail]) {
                    h[rec.tail] = offered;
                    queue.emplace(offered, rec.tail);
                }
            }
        }
    }
}

// The bottleneck can only fall from b. It either stays in b's bucket, at most b, or drops to a
// lower one, covered by prefix_. With thresholds 10 and 30, products 0.9 and 0.5, and b = 35, the
// result is max(17.5, 29 * 0.9) = 26.1.
double RouteBounds::suffix(int16_t v, uint16_t b) const {
    const size_t k = bucket_of_[b];
    const double own = double(b) * product_[k * ROW + size_t(v)];
    return k == 0 ? own : std::max(own, prefix_[(k - 1) * ROW + size_t(v)]);
}

double RouteBounds::value_bound(int16_t v, uint16_t b, double p) const {
    // With no thresholds the tables are empty, so this must return before suffix reads them.
    if (p == 0 || threshold_.empty()) return 0;
    return p * suffix(v, b) * BOUND_MARGIN;
}

}  // namespace net::check
