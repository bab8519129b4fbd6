// The bound.  Along a route the product is multiplied by one coefficient
// per node left (the end node's out-list is cut), each product rounded to
// the nearest real from a significand product that is never above the exact
// one, so a product's magnitude is at most the exact magnitude times
// (1 + 2^-40).  The multiply by a coefficient of magnitude at most 1 can
// thus never grow a magnitude past its rounding; one of magnitude c below
// 2^e grows it by less than 2^e.  Every node still open adds at most its
// largest such e (0 when all of its coefficients are at most 1), and the
// node the route has reached adds its largest coefficient magnitude; the
// bottleneck only falls.  Worked in long double, exact for the 40-bit
// significands, and widened by a factor far above the rounding of a
// thousand multiplies, the bound is safe whatever the signs and sizes of the
// coefficients: a partial route is cut only when it cannot beat the best
// value so far even at the bound.
#include "check/best_route.h"

#include <bitset>
#include <cmath>
#include <vector>

#include "real/order.h"
#include "real/real.h"

namespace net::check {

namespace {

constexpr long double BOUND_MARGIN = 1.000001L;

long double magnitude(uint64_t image) {
    if (detail::image_exp(image) == 0) return 0.0L;
    return std::ldexp((long double)detail::image_sig(image), int(detail::image_exp(image)) - 168);
}

// What a node adds to the bound: the largest magnitude of its coefficients,
// and the power of two that bounds it when above 1.
struct Growth {
    long double largest = 0.0L;
    int above_one = 0;
};

struct Step {
    int16_t node;
    RecordRef via;     // the out-record that led here
    RecordRef cursor;  // the next out-record to try
    Label label;
};

class RouteSearch {
public:
    RouteSearch(const Run& run, uint64_t answer, uint64_t budget)
        : store_(run.network.edges),
          reach_(run.reach),
          start_(run.network.start),
          end_(run.network.end),
          budget_(budget),
          best_key_(order_key(answer)),
          best_(magnitude(answer)) {
        growth_.resize(MAX_NODES + 1);
        for (int v = 1; v <= MAX_NODES; ++v) {
            if (!reach_.reaches_end[v] || v == end_) continue;
            for (RecordRef ref = store_.out_head[v]; ref != NO_RECORD;
                 ref = store_.pool[ref].next) {
                const uint64_t c = bits48(store_.pool[ref].coefficient);
                growth_[size_t(v)].largest = std::max(growth_[size_t(v)].largest, magnitude(c));
                growth_[size_t(v)].above_one =
                    std::max(growth_[size_t(v)].above_one, int(detail::image_exp(c)) - 128);
            }
            open_growth_ += growth_[size_t(v)].above_one;
        }
    }

    BestSearch run() {
        BestSearch result;
        result.done = true;
        if (start_ != end_) {
            enter(Step{start_, NO_RECORD, store_.out_head[start_],
                       Label{0, START_BOTTLENECK, bits48(START_PRODUCT)}});
            while (!path_.empty() && !out_of_budget_) advance();
        }
        result.decided = !out_of_budget_;
        result.extensions = extensions_;
        if (!best_route_.empty()) result.better = better();
        return result;
    }

private:
    void enter(const Step& step) {
        path_.push_back(step);
        on_path_[size_t(step.node)] = true;
        open_growth_ -= growth_[size_t(step.node)].above_one;
    }

    void leave() {
        const int16_t v = path_.back().node;
        on_path_[size_t(v)] = false;
        open_growth_ += growth_[size_t(v)].above_one;
        path_.pop_back();
    }

    // One out-record of the route's last node: the route extended by it,
    // valued when it reaches the end, followed when it may still win.
    void advance() {
        Step& top = path_.back();
        if (top.cursor == NO_RECORD) {
            leave();
            return;
        }
        const RecordRef ref = top.cursor;
        const EdgeRecord& rec = store_.pool[ref];
        top.cursor = rec.next;
        const int16_t v = rec.head;
        if (!reach_.reaches_end[v] || on_path_[size_t(v)]) return;
        if (extensions_ == budget_) {
            out_of_budget_ = true;
            return;
        }
        ++extensions_;
        const auto label = extend(top.label, rec, edge_line_of(ref));
        if (!label) return;  // a route whose product overflows has no value
        if (v == end_) {
            reached_end(ref, *label);
        } else if (may_win(*label, v)) {
            enter(Step{v, ref, store_.out_head[v], *label});
        }
    }

    void reached_end(RecordRef ref, const Label& label) {
        const auto value = value_of(label);
        if (!value || order_key(*value) <= best_key_) return;
        best_key_ = order_key(*value);
        best_ = magnitude(*value);
        best_value_ = *value;
        best_route_.clear();
        for (size_t i = 1; i < path_.size(); ++i) best_route_.push_back(path_[i].via);
        best_route_.push_back(ref);
    }

    // Whether a route that has reached v with this label may still end above
    // the best value: only a best value above zero can cut anything.
    bool may_win(const Label& label, int16_t v) const {
        if (best_key_ <= 0) return true;
        const int growth = open_growth_ - growth_[size_t(v)].above_one;
        const long double bound =
            std::ldexp((long double)label.bottleneck * magnitude(label.product) *
                           growth_[size_t(v)].largest * BOUND_MARGIN,
                       growth);
        return bound > best_;
    }

    BetterRoute better() const {
        BetterRoute b;
        b.value = best_value_;
        b.route.nodes.push_back(start_);
        for (const RecordRef ref : best_route_) {
            b.route.nodes.push_back(store_.pool[ref].head);
            b.route.lines.push_back(edge_line_of(ref));
        }
        return b;
    }

    const EdgeStore& store_;
    const Reach& reach_;
    int16_t start_;
    int16_t end_;
    uint64_t budget_;
    int64_t best_key_;
    long double best_;
    uint64_t best_value_ = 0;
    std::vector<RecordRef> best_route_;
    std::vector<Growth> growth_;
    int open_growth_ = 0;
    std::bitset<MAX_NODES + 1> on_path_;
    std::vector<Step> path_;
    uint64_t extensions_ = 0;
    bool out_of_budget_ = false;
};

}  // namespace

BestSearch search_best_route(const Run& run, uint64_t answer, uint64_t budget) {
    return RouteSearch(run, answer, budget).run();
}

}  // namespace net::check
