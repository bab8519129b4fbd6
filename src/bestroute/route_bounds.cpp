#include "bestroute/route_bounds.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <queue>

#include "real/approx.h"
#include "real/format.h"

namespace net::check {

namespace {

constexpr size_t ROW = size_t(MAX_NODES) + 1;
// thresholds are indexed by one byte
constexpr size_t MAX_THRESHOLDS = 255;

bool in_unit_range(uint64_t image) {
    const unsigned e = detail::image_exp(image);
    if (e == 0) return true;
    if (image & IMAGE_SIGN) return false;
    return e < 129 || (e == 129 && (image & detail::IMAGE_FRACTION) == 0);
}

bool below_zero(uint64_t image) {
    return detail::image_exp(image) != 0 && (image & IMAGE_SIGN) != 0;
}

// a * b for bounds of magnitudes, each 0, finite or unbounded.  A bound of
// 0 says no route goes on that way (a part with no way out at a threshold,
// a coefficient 0, a bottleneck 0), so it stays 0 whatever the other factor,
// an unbounded one included; an unbounded bound stays unbounded and cuts
// nothing.  A magnitude that falls below what a double holds well is held
// at TINY_MAGNITUDE, still above the exact one.
double times(double a, double b) {
    assert(!std::isnan(a) && !std::isnan(b) && a >= 0 && b >= 0);
    if (a == 0 || b == 0) return 0;
    const double r = a * b;
    return r < TINY_MAGNITUDE ? TINY_MAGNITUDE : r;
}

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
            seen[size_t(rec.head)] = true;
            todo.push_back(rec.head);
        }
    }
    // the shape, and a topological order by the count of edge lines in
    std::vector<int> lines_in(ROW, 0);
    for (const int16_t v : nodes)
        each_out(*this, v, [&](RecordRef, const EdgeRecord& rec) {
            ++arcs;
            ++lines_in[size_t(rec.head)];
            const uint64_t coefficient = bits48(rec.coefficient);
            unit = unit && in_unit_range(coefficient);
            negative = negative || below_zero(coefficient);
        });
    std::vector<int16_t> order;
    for (const int16_t v : nodes)
        if (lines_in[size_t(v)] == 0) order.push_back(v);
    for (size_t i = 0; i < order.size(); ++i)
        each_out(*this, order[i], [&](RecordRef, const EdgeRecord& rec) {
            if (--lines_in[size_t(rec.head)] == 0) order.push_back(rec.head);
        });
    acyclic = order.size() == nodes.size();
    if (!acyclic) return;
    nodes = order;
    for (size_t i = nodes.size(); i-- > 0;)
        each_out(*this, nodes[i], [&](RecordRef, const EdgeRecord& rec) {
            longest[size_t(nodes[i])] =
                std::max(longest[size_t(nodes[i])], longest[size_t(rec.head)] + 1);
        });
}

RouteBounds::RouteBounds(const SearchedNetwork& net, uint64_t work_limit) : bucket_of_(65536, 0) {
    if (net.nodes.empty()) return;
    choose_thresholds(net, work_limit);
    find_parts(net);
    const size_t count = threshold_.size();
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
            const double own = times(double(upper_[k]), product_[k * ROW + v]);
            prefix_[k * ROW + v] = k == 0 ? own : std::max(own, prefix_[(k - 1) * ROW + v]);
        }
    largest_product_ = forward_largest(net);
}

// The distinct capacities, and every so many of them a threshold: as many
// as the work allows.
void RouteBounds::choose_thresholds(const SearchedNetwork& net, uint64_t work_limit) {
    std::vector<uint16_t> capacities;
    {
        auto present = std::make_unique<std::bitset<65536>>();
        for (const int16_t v : net.nodes)
            each_out(net, v, [&](RecordRef, const EdgeRecord& rec) { present->set(rec.capacity); });
        for (size_t cap = 0; cap < 65536; ++cap)
            if (present->test(cap)) capacities.push_back(uint16_t(cap));
    }
    if (capacities.empty()) capacities.push_back(0);
    const uint64_t by_work = std::max<uint64_t>(1, work_limit / std::max<uint64_t>(1, net.arcs));
    const size_t count = std::min<size_t>(
        {capacities.size(), MAX_THRESHOLDS, size_t(std::min<uint64_t>(by_work, MAX_THRESHOLDS))});
    for (size_t k = 0; k < count; ++k)
        threshold_.push_back(capacities[k * capacities.size() / count]);
    for (size_t k = 0; k < count; ++k)
        upper_.push_back(k + 1 < count ? uint32_t(threshold_[k + 1]) - 1 : 65535u);
    for (size_t k = 0, cap = 0; cap < 65536; ++cap) {
        while (cap > upper_[k]) ++k;
        bucket_of_[cap] = uint8_t(k);
    }
}

// The strongly connected parts, each listed after the parts it leads to.
void RouteBounds::find_parts(const SearchedNetwork& net) {
    component_.assign(ROW, -1);
    std::vector<int> index(ROW, -1);
    std::vector<int> low(ROW, 0);
    std::vector<bool> stacked(ROW, false);
    std::vector<int16_t> stack;
    int next = 0;
    std::function<void(int16_t)> visit = [&](int16_t v) {
        index[size_t(v)] = low[size_t(v)] = next++;
        stack.push_back(v);
        stacked[size_t(v)] = true;
        each_out(net, v, [&](RecordRef, const EdgeRecord& rec) {
            const size_t w = size_t(rec.head);
            if (index[w] < 0) {
                visit(rec.head);
                low[size_t(v)] = std::min(low[size_t(v)], low[w]);
            } else if (stacked[w]) {
                low[size_t(v)] = std::min(low[size_t(v)], index[w]);
            }
        });
        if (low[size_t(v)] != index[size_t(v)]) return;
        parts_.emplace_back();
        int16_t w = 0;
        do {
            w = stack.back();
            stack.pop_back();
            stacked[size_t(w)] = false;
            component_[size_t(w)] = int(parts_.size()) - 1;
            parts_.back().push_back(w);
        } while (w != v);
    };
    for (const int16_t v : net.nodes)
        if (index[size_t(v)] < 0) visit(v);
}

// The largest product magnitude from the start node on, widened: over an
// acyclic network in topological order; 1 where no coefficient is above 1;
// unbounded elsewhere.
double RouteBounds::forward_largest(const SearchedNetwork& net) {
    if (!net.acyclic) return net.unit ? 1.0 : std::numeric_limits<double>::infinity();
    std::vector<double> forward(ROW, 0.0);
    forward[size_t(net.start)] = 1.0;
    double largest = 0;
    for (const int16_t v : net.nodes) {
        largest = std::max(largest, forward[size_t(v)]);
        each_out(net, v, [&](RecordRef, const EdgeRecord& rec) {
            double& there = forward[size_t(rec.head)];
            there = std::max(
                there, times(forward[size_t(v)], image_magnitude_of(bits48(rec.coefficient))));
        });
    }
    return largest * BOUND_MARGIN;
}

namespace {

double magnitude_of(const EdgeRecord& rec) { return image_magnitude_of(bits48(rec.coefficient)); }

}  // namespace

void RouteBounds::build_threshold(const SearchedNetwork& net, size_t k, uint16_t t) {
    double* bound = &product_[k * ROW];
    std::vector<bool> settled(ROW, false);
    for (size_t p = 0; p < parts_.size(); ++p) {
        const Leaving leaving = leave_part(net, p, t, bound);
        if (parts_[p].size() == 1) continue;
        if (leaving.unit) {
            settle_part(net, p, t, bound, settled);
        } else {
            const double most = times(leaving.growth, leaving.exits);
            for (const int16_t v : parts_[p]) bound[v] = most;
        }
    }
}

// Each node's bound of leaving part p at once (1 at the end node), and the
// part's shape over the edge lines of capacity t or more.
RouteBounds::Leaving RouteBounds::leave_part(const SearchedNetwork& net, size_t p, uint16_t t,
                                             double* bound) const {
    Leaving leaving;
    for (const int16_t v : parts_[p]) {
        double own = v == net.end ? 1.0 : 0.0;
        double largest = 0;
        each_out(net, v, [&](RecordRef, const EdgeRecord& rec) {
            if (rec.capacity < t) return;
            const double coefficient = magnitude_of(rec);
            largest = std::max(largest, coefficient);
            if (component_[size_t(rec.head)] != int(p)) {
                own = std::max(own, times(coefficient, bound[rec.head]));
            } else {
                leaving.unit = leaving.unit && coefficient <= 1.0;
            }
        });
        leaving.growth = times(leaving.growth, std::max(1.0, largest));
        bound[v] = own;
        leaving.exits = std::max(leaving.exits, own);
    }
    return leaving;
}

// Label setting backwards inside part p, whose coefficients are at most 1:
// the largest bound first.
void RouteBounds::settle_part(const SearchedNetwork& net, size_t p, uint16_t t, double* bound,
                              std::vector<bool>& settled) const {
    std::priority_queue<std::pair<double, int16_t>> queue;
    for (const int16_t v : parts_[p]) queue.emplace(bound[v], v);
    while (!queue.empty()) {
        const auto [value, u] = queue.top();
        queue.pop();
        if (settled[size_t(u)] || value < bound[u]) continue;
        settled[size_t(u)] = true;
        for (RecordRef ref = net.store.in_head[u]; ref != NO_RECORD;
             ref = net.store.pool[ref].next) {
            const EdgeRecord& rec = net.store.pool[ref];
            if (rec.capacity < t || !net.usable(rec) || !net.seen[size_t(rec.tail)] ||
                component_[size_t(rec.tail)] != int(p) || settled[size_t(rec.tail)])
                continue;
            const double offered = times(magnitude_of(rec), value);
            if (offered > bound[rec.tail]) {
                bound[rec.tail] = offered;
                queue.emplace(offered, rec.tail);
            }
        }
    }
}

double RouteBounds::suffix(int16_t v, uint16_t b) const {
    const size_t k = bucket_of_[b];
    const double own = times(double(b), product_[k * ROW + size_t(v)]);
    return k == 0 ? own : std::max(own, prefix_[(k - 1) * ROW + size_t(v)]);
}

double RouteBounds::value_bound(int16_t v, uint16_t b, double p) const {
    if (threshold_.empty()) return 0;
    const double bound = times(times(p, suffix(v, b)), BOUND_MARGIN);
    assert(!std::isnan(bound));
    return bound;
}

}  // namespace net::check
