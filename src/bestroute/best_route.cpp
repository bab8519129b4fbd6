// The search.  Depth first over simple routes from the start node, the
// out-lines of each node tried in the order of their bounds, the largest
// first, so that a good route is found early.  A partial route is cut when
// the bound of everything it can still become (RouteBounds::value_bound, a
// bound of the magnitude) is not above the best value found: no extension
// can then beat it.  Magnitudes cut only once the best value is not below
// zero.  Exact: every route not cut is valued as the search values it.
#include "bestroute/best_route.h"

#include <algorithm>
#include <bitset>

#include "bestroute/route_bounds.h"
#include "bestroute/windowed_pass.h"
#include "real/order.h"
#include "real/real.h"

namespace net::check {

namespace {

// The looks at each edge line that the network's shape and reach take before
// any bound.  On a file of more edge lines than a small one, where each look
// is a miss of the cache, more looks than the budget decide nothing.
constexpr uint64_t LOOKS_PER_LINE = 2;
constexpr uint64_t SMALL_FILE_LINES = uint64_t{1} << 16;
// The bounds look at every edge line once per threshold: on a small file as
// many times as the budget allows and at least this often in all; on a
// larger one a share of the budget (BIG_FILE_BOUND_SHARE), the search with
// fewer thresholds deciding at a fraction of the looks.
constexpr uint64_t BOUND_LOOKS = uint64_t{1} << 22;
constexpr uint64_t BIG_FILE_BOUND_SHARE = 4;
// The pass's labels may take this much memory, and this much more per edge
// line of the file.
constexpr size_t PASS_BYTES = size_t{8} << 20;
constexpr size_t PASS_BYTES_PER_LINE = 4;

const Label START_LABEL{0, START_BOTTLENECK, ONE_IMAGE};

class RouteSearch {
public:
    RouteSearch(const SearchedNetwork& net, const RouteBounds& bounds, uint64_t budget)
        : net_(net), bounds_(bounds), budget_(budget) {}

    // Whether every simple route was valued or cut.
    bool run() {
        if (net_.nodes.empty()) return true;
        if (net_.start == net_.end) {  // the route of one node
            found_ = true;
            best_value_ = *value_of(START_LABEL);
            return true;
        }
        enter(net_.start, NO_RECORD, START_LABEL);
        while (!frames_.empty() && !out_of_budget_) step();
        return !out_of_budget_;
    }

    bool found() const { return found_; }
    uint64_t value() const { return best_value_; }
    const std::vector<RecordRef>& route() const { return best_route_; }
    uint64_t extensions() const { return extensions_; }

private:
    struct Frame {
        int16_t node;
        RecordRef via;  // the out-record that led here
        Label label;
        size_t begin;   // its out-lines to follow, in children_
        size_t cursor;  // the next of them
        size_t end;
    };

    // The route extended to v: its out-lines valued or bounded, and those
    // that may still win kept in the order of their bounds.
    void enter(int16_t v, RecordRef via, const Label& label) {
        on_path_[size_t(v)] = true;
        // on the route before its out-lines are valued: a route ending here
        // is rebuilt from the frames
        frames_.push_back(Frame{v, via, label, children_.size(), children_.size(), 0});
        ranked_.clear();
        for (RecordRef ref = net_.store.out_head[v]; v != net_.end && ref != NO_RECORD;
             ref = net_.store.pool[ref].next) {
            const EdgeRecord& rec = net_.store.pool[ref];
            if (!net_.usable(rec) || on_path_[size_t(rec.head)]) continue;
            if (extensions_ == budget_) {
                out_of_budget_ = true;
                break;
            }
            ++extensions_;
            const auto next = extend(label, rec, edge_line_of(ref));
            if (!next) continue;  // a route whose product overflows has no value
            if (rec.head == net_.end) {
                reached_end(ref, *next);
                continue;
            }
            const double bound = bound_of(rec.head, *next);
            if (may_win(bound)) ranked_.emplace_back(bound, ref);
        }
        std::stable_sort(ranked_.begin(), ranked_.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& r : ranked_) children_.push_back(r.second);
        frames_.back().end = children_.size();
    }

    void step() {
        Frame& top = frames_.back();
        if (top.cursor == top.end) {
            on_path_[size_t(top.node)] = false;
            children_.resize(top.begin);
            frames_.pop_back();
            return;
        }
        const RecordRef ref = children_[top.cursor++];
        const EdgeRecord& rec = net_.store.pool[ref];
        const Label next = *extend(top.label, rec, edge_line_of(ref));
        if (may_win(bound_of(rec.head, next))) enter(rec.head, ref, next);
    }

    double bound_of(int16_t v, const Label& label) const {
        return bounds_.value_bound(v, label.bottleneck, image_magnitude_of(label.product));
    }

    bool may_win(double bound) const {
        if (!found_ || order_key(best_value_) < 0) return true;
        return bound > image_magnitude_of(best_value_);
    }

    void reached_end(RecordRef ref, const Label& label) {
        const auto value = value_of(label);
        if (!value || (found_ && order_key(*value) <= order_key(best_value_))) return;
        found_ = true;
        best_value_ = *value;
        best_route_.clear();
        for (size_t i = 1; i < frames_.size(); ++i) best_route_.push_back(frames_[i].via);
        best_route_.push_back(ref);
    }

    const SearchedNetwork& net_;
    const RouteBounds& bounds_;
    uint64_t budget_;
    std::vector<Frame> frames_;
    std::vector<RecordRef> children_;
    std::vector<std::pair<double, RecordRef>> ranked_;
    std::bitset<MAX_NODES + 1> on_path_;
    uint64_t extensions_ = 0;
    bool out_of_budget_ = false;
    bool found_ = false;
    uint64_t best_value_ = 0;
    std::vector<RecordRef> best_route_;
};

// Whether the out-records make a simple route from the start node to the
// end node worth exactly `value`.
bool worth_exactly(const SearchedNetwork& net, const std::vector<RecordRef>& route,
                   uint64_t value) {
    std::bitset<MAX_NODES + 1> met;
    met[size_t(net.start)] = true;
    int16_t here = net.start;
    Label label = START_LABEL;
    for (const RecordRef ref : route) {
        const EdgeRecord& rec = net.store.pool[ref];
        if (rec.tail != here || !net.usable(rec) || met[size_t(rec.head)]) return false;
        met[size_t(rec.head)] = true;
        here = rec.head;
        const auto next = extend(label, rec, edge_line_of(ref));
        if (!next) return false;
        label = *next;
    }
    const auto worth = value_of(label);
    return here == net.end && worth && *worth == value;
}

}  // namespace

BestRoute find_best_route(const Run& run, uint64_t budget, Methods methods) {
    BestRoute best;
    if (budget == 0) return best;  // nothing may be extended
    // on a file this large for the budget even the bounds are not worth it
    const uint64_t lines = uint64_t(std::max(0, run.network.edge_line_count));
    if (lines > SMALL_FILE_LINES && LOOKS_PER_LINE * lines > budget) {
        best.too_large = true;
        return best;
    }
    const SearchedNetwork net(run);
    const bool big = lines > SMALL_FILE_LINES;
    const RouteBounds bounds(net,
                             big ? budget / BIG_FILE_BOUND_SHARE : std::max(budget, BOUND_LOOKS));
    // on a larger file the pass runs over an acyclic network only: over a
    // cyclic one its labels, per bottleneck, grow with the distinct
    // capacities, and its looks at the lists are misses of the cache
    const bool pass_may_run = methods != Methods::SEARCH_ONLY && (!big || net.acyclic);
    const size_t pass_bytes = PASS_BYTES + PASS_BYTES_PER_LINE * size_t(lines);
    const PassOutcome pass =
        pass_may_run ? windowed_pass(net, bounds, budget, pass_bytes / pass_label_bytes())
                     : PassOutcome{};
    best.labels_extended = pass.extended;
    best.out_of_memory = pass.out_of_memory;
    if (pass.decided && (!pass.found || worth_exactly(net, pass.route, pass.value))) {
        best.how = net.acyclic ? Decided::ACYCLIC : Decided::UNIT_COEFFICIENTS;
        best.found = pass.found;
        best.route = pass.route;
        best.value = pass.value;
        return best;
    }
    RouteSearch search(net, bounds, budget);
    const bool decided = search.run();
    best.how = decided ? Decided::SEARCH : Decided::NOT;
    best.found = search.found();
    best.route = search.route();
    best.value = search.value();
    best.routes_extended = search.extensions();
    return best;
}

const char* decided_words(Decided how) {
    switch (how) {
        case Decided::ACYCLIC: return "decided over the acyclic network";
        case Decided::UNIT_COEFFICIENTS: return "decided: every coefficient in [0, 1]";
        case Decided::SEARCH: return "decided by searching the simple routes";
        case Decided::NOT: break;
    }
    return "not decided";
}

BestSearch search_best_route(const Run& run, std::optional<uint64_t> answer, uint64_t budget) {
    const BestRoute best = find_best_route(run, budget);
    BestSearch result;
    result.done = true;
    result.decided = best.how != Decided::NOT;
    result.how = best.how;
    result.too_large = best.too_large;
    result.extensions = best.routes_extended;
    if (!best.found) return result;
    RouteLines route;
    route.nodes.push_back(run.network.start);
    for (const RecordRef ref : best.route) {
        route.nodes.push_back(run.network.edges.pool[ref].head);
        route.lines.push_back(edge_line_of(ref));
    }
    result.best = route;
    result.best_value = best.value;
    if (answer && order_key(best.value) <= order_key(*answer)) return result;
    BetterRoute b;
    b.value = best.value;
    b.route = route;
    result.better = b;
    return result;
}

}  // namespace net::check
