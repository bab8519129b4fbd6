// The search.  Depth first over simple routes from the start node, the
// out-lines of each node tried in the order of their bounds, the largest
// first, so that a good route is found early.  A partial route is cut when
// the bound of everything it can still become (RouteBounds::value_bound, a
// bound of the magnitude) is not above the best value found: no extension
// can then beat it.  Magnitudes cut only once the best value is not below
// zero.  Exact: every route not cut is valued as the search values it.
// Every out-line looked at is one step of the budget, the unusable ones
// and those back onto the route included, so a node of many self-loops
// entered again and again costs what it takes.  When the budget runs out,
// the bounds of the routes not yet searched (those left on the stack, and
// the node being entered) bound every simple route not cut.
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
// many times as the budget allows and at least BOUND_LOOKS times in all; on
// a larger one, where each look is a miss of the cache, a share of the
// budget (BIG_FILE_BOUND_SHARE).  Where that share gives few thresholds and
// the search with them does not decide within half the budget, the bounds
// are built again with at least FINE_BOUND_LOOKS looks and the search runs
// once more on the rest: too few thresholds leave the bounds too loose to
// cut (a layered network of 200,000 edge lines with gains is not decided
// within a million steps with one threshold, and is within five thousand
// with eighty), while most large files are decided at once with few.
constexpr uint64_t BOUND_LOOKS = uint64_t{1} << 22;
constexpr uint64_t FINE_BOUND_LOOKS = uint64_t{1} << 24;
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
        enter(net_.start, NO_RECORD, START_LABEL,
              bounds_.value_bound(net_.start, START_BOTTLENECK, image_magnitude_of(ONE_IMAGE)));
        while (!frames_.empty() && !out_of_budget_) step();
        return !out_of_budget_;
    }

    bool found() const { return found_; }
    uint64_t value() const { return best_value_; }
    const std::vector<RecordRef>& route() const { return best_route_; }
    uint64_t extensions() const { return extensions_; }

    // Out of budget: a bound of the magnitude of every simple route the
    // search neither valued nor cut.  The budget runs out only while a
    // node is entered, and that node's bound was above the best value when
    // it was entered, and is above every route found through it since: so
    // this bound is also at least the best value found.
    double unsearched_bound() const {
        double most = frames_.empty() ? 0.0 : frames_.back().bound;
        for (const Frame& frame : frames_)
            for (size_t i = frame.cursor; i < frame.end; ++i)
                most = std::max(most, std::min(frame.bound, children_[i].first));
        return most;
    }

private:
    struct Frame {
        int16_t node;
        RecordRef via;  // the out-record that led here
        Label label;
        // of every route through this partial one: its own bound, or an
        // earlier frame's where that is lower
        double bound;
        size_t begin;   // its out-lines to follow, in children_
        size_t cursor;  // the next of them
        size_t end;
    };

    // The route extended to v: its out-lines valued or bounded, and those
    // that may still win kept in the order of their bounds.
    void enter(int16_t v, RecordRef via, const Label& label, double bound) {
        on_path_[size_t(v)] = true;
        // on the route before its out-lines are valued: a route ending here
        // is rebuilt from the frames
        frames_.push_back(Frame{v, via, label, bound, children_.size(), children_.size(), 0});
        ranked_.clear();
        for (RecordRef ref = net_.store.out_head[v]; v != net_.end && ref != NO_RECORD;
             ref = net_.store.pool[ref].next) {
            if (extensions_ == budget_) {
                out_of_budget_ = true;
                break;
            }
            ++extensions_;
            const EdgeRecord& rec = net_.store.pool[ref];
            if (!net_.usable(rec) || on_path_[size_t(rec.head)]) continue;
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
        children_.insert(children_.end(), ranked_.begin(), ranked_.end());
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
        const auto [own, ref] = children_[top.cursor++];
        const double bound = std::min(own, top.bound);
        if (!may_win(bound)) return;
        const EdgeRecord& rec = net_.store.pool[ref];
        enter(rec.head, ref, *extend(top.label, rec, edge_line_of(ref)), bound);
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
    // the out-lines to follow with their bounds, the largest bound first
    std::vector<std::pair<double, RecordRef>> children_;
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

// One search with the bounds given and `budget` steps, taken into `best`: its
// steps added, its route where it is better than one found before, and,
// where it does not decide, its bound where that is lower than one before
// (each bounds every simple route).  Whether it decided.
bool search_with(const SearchedNetwork& net, const RouteBounds& bounds, uint64_t budget,
                 BestRoute& best) {
    RouteSearch search(net, bounds, budget);
    const bool decided = search.run();
    best.routes_extended += search.extensions();
    if (search.found() && (!best.found || order_key(search.value()) > order_key(best.value))) {
        best.found = true;
        best.route = search.route();
        best.value = search.value();
    }
    best.how = decided ? Decided::SEARCH : Decided::NOT;
    if (decided) {
        best.upper_bound.reset();
        return true;
    }
    // no value is above the largest real
    const double bound = std::min(search.unsearched_bound(), LARGEST_VALUE);
    best.upper_bound = std::min(best.upper_bound.value_or(LARGEST_VALUE), bound);
    return false;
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
    const uint64_t bound_looks =
        big ? budget / BIG_FILE_BOUND_SHARE : std::max(budget, BOUND_LOOKS);
    const RouteBounds bounds(net, bound_looks);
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
    if (!big || bound_looks >= FINE_BOUND_LOOKS) {
        search_with(net, bounds, budget, best);
        return best;
    }
    if (search_with(net, bounds, budget / 2, best)) return best;
    search_with(net, RouteBounds(net, FINE_BOUND_LOOKS), budget - best.routes_extended, best);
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
    result.upper_bound = best.upper_bound;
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
