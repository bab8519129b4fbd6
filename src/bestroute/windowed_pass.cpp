/*
 * Decides the best simple route by spreading labels over the network and pruning those that cannot
 * win, on networks of two shapes. windowed_pass picks the shape; Pass then fills one growing array
 * of labels, linked backwards by index, either node by node in the order of net.nodes or from a
 * queue with the largest product first. Both ways end in decide, which takes the best value at the
 * end node and rebuilds its walk. Budget and label limit are checked on the way, and a pass that
 * hits one returns undecided.
 */
#include "bestroute/windowed_pass.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "bestroute/label.h"
#include "real/order.h"
#include "real/real.h"

namespace net::check {

namespace {

// One slot more than MAX_NODES, so a node number indexes a per-node vector directly.
constexpr size_t ROW = size_t(MAX_NODES) + 1;
constexpr uint32_t NO_LABEL = UINT32_MAX;
// the slack of comparing magnitudes times a window in doubles
constexpr double COMPARE_SLACK = 1.0 + 0x1p-45;
// products times the largest capacity stay below this: far from overflow
constexpr double PRODUCT_CEILING = 0x1p125;

// Labels refer to each other by index into labels_, not by pointer, because the vector moves its
// elements when it grows. A dead label keeps its slot, so the labels that extend it can still be
// traced back through it.
struct PassLabel {
    uint64_t product;
    uint32_t pred;  // the label it extends
    RecordRef via;  // the out-record of that step
    uint16_t bottleneck;
    int16_t node;
    bool dead;
};

// RHO^k, widened for the comparison, for k = 0 .. MAX_MULTIPLIES
class Window {
public:
    Window() {
        for (int k = 0; k <= MAX_MULTIPLIES; ++k) w_[k] = std::pow(RHO, k) * COMPARE_SLACK;
    }
    // A k above MAX_MULTIPLIES reads the last entry, which keeps the index inside the table.
    double operator[](int k) const { return w_[std::min(k, MAX_MULTIPLIES)]; }

private:
    double w_[MAX_MULTIPLIES + 1];
};

const Window& window() {
    static const Window w;
    return w;
}

double magnitude(const PassLabel& label) { return image_magnitude_of(label.product); }

// (b', q) does at least as well as (b, p) on every way on: no product negative
bool dominates(const PassLabel& q, const PassLabel& p, int k) {
    // Equality needs its own test: the window is above 1, so a nonzero product would fail the
    // magnitude test against its own equal and duplicates would pile up.
    return q.bottleneck >= p.bottleneck &&
           (q.product == p.product || magnitude(q) >= magnitude(p) * window()[k]);
}

// An exponent of zero counts as zero whatever the sign bit says, which gives it a class apart from
// positive (1) and negative (2).
int sign_class(uint64_t product) {
    if (detail::image_exp(product) == 0) return 0;
    return (product & IMAGE_SIGN) ? 2 : 1;
}

uint64_t label_value(const PassLabel& label) {
    return value_image(label.bottleneck, label.product);
}

// labels_ and out_ grow during a run and are not reset, so one object serves one call of acyclic()
// or unit().
class Pass {
public:
    Pass(const SearchedNetwork& net, uint64_t budget, size_t limit)
        : net_(net), budget_(budget), limit_(limit), first_(ROW, 0), count_(ROW, 0) {}

    // Relies on net.nodes listing tails before heads: a node's labels are final once its block is
    // appended, and gather reads the blocks of earlier nodes.
    PassOutcome acyclic() {
        out_.ran = true;
        std::vector<PassLabel> offered;
        for (const int16_t v : net_.nodes) {
            offered.clear();
            if (v == net_.start) {
                offered.push_back(
                    PassLabel{ONE_IMAGE, NO_LABEL, NO_RECORD, START_BOTTLENECK, v, false});
            } else if (!gather(v, offered)) {
                return out_;
            }
            // The extra one is the value's own multiply: with longest at 3, k is 4.
            const int k = net_.longest[size_t(v)] + 1;
            if (net_.negative)
                keep_per_bottleneck(offered, k);
            else
                keep_undominated(offered, k);
            first_[size_t(v)] = uint32_t(labels_.size());
            count_[size_t(v)] = uint32_t(offered.size());
            labels_.insert(labels_.end(), offered.begin(), offered.end());
            if (!room()) return out_;
        }
        // An end node without labels has a count of 0, so decide gets an empty list and settles
        // that there is no route.
        std::vector<uint32_t> at_end;
        for (uint32_t i = first_[size_t(net_.end)];
             i < first_[size_t(net_.end)] + count_[size_t(net_.end)]; ++i)
            at_end.push_back(i);
        decide(at_end);
        return out_;
    }

    PassOutcome unit() {
        out_.ran = true;
        // A simple route over n nodes has at most n - 1 edges and the value adds one multiply, so
        // 4 nodes give k = 4. The same k serves at every node.
        const int k = int(net_.nodes.size());
        std::vector<std::vector<uint32_t>> live(ROW);
        std::priority_queue<std::pair<int64_t, uint32_t>> queue;
        labels_.push_back(
            PassLabel{ONE_IMAGE, NO_LABEL, NO_RECORD, START_BOTTLENECK, net_.start, false});
        queue.emplace(order_key(ONE_IMAGE), 0);
        while (!queue.empty()) {
            const uint32_t i = queue.top().second;
            queue.pop();
            // The queue cannot drop an entry from its middle, so a label beaten after it was
            // queued is skipped here. Labels at the end node are not extended, as a simple route
            // stops there.
            if (labels_[i].dead || labels_[i].node == net_.end) continue;
            const int16_t u = labels_[i].node;
            for (RecordRef ref = net_.store.out_head[u]; ref != NO_RECORD;
                 ref = net_.store.pool[ref].next) {
                if (!charge()) return out_;
                const EdgeRecord& rec = net_.store.pool[ref];
                if (!net_.usable(rec)) continue;
                const PassLabel label = extended(i, ref, rec);
                std::vector<uint32_t>& there = live[size_t(rec.head)];
                bool beaten = false;
                // The newcomer is tested before it may remove others, so of two equal labels the
                // earlier one stays.
                for (const uint32_t j : there) beaten = beaten || dominates(labels_[j], label, k);
                if (beaten) continue;
                std::erase_if(there, [&](uint32_t j) {
                    if (!dominates(label, labels_[j], k)) return false;
                    labels_[j].dead = true;
                    return true;
                });
                there.push_back(uint32_t(labels_.size()));
                // The size before the push is the index the new label is about to get.
                queue.emplace(order_key(label.product), uint32_t(labels_.size()));
                labels_.push_back(label);
                if (!room()) return out_;
            }
        }
        decide(live[size_t(net_.end)]);
        return out_;
    }

private:
    // Clearing the lowest bit makes via name the out-record whether the caller came along an
    // in-list or an out-list.
    PassLabel extended(uint32_t from, RecordRef ref, const EdgeRecord& rec) const {
        const PassLabel& label = labels_[from];
        return PassLabel{extended_product(label.product, rec), from,     ref & ~RecordRef{1},
                         narrowed(label.bottleneck, rec),      rec.head, false};
    }

    // every label the node's in-lines offer it from the labels of their tails
    bool gather(int16_t v, std::vector<PassLabel>& offered) {
        for (RecordRef ref = net_.store.in_head[v]; ref != NO_RECORD;
             ref = net_.store.pool[ref].next) {
            const EdgeRecord& rec = net_.store.pool[ref];
            // Such a line offers no label but still costs a step, so the budget bounds the
            // scanning too.
            if (!net_.usable(rec) || !net_.seen[size_t(rec.tail)]) {
                if (!charge()) return false;
                continue;
            }
            const uint32_t first = first_[size_t(rec.tail)];
            for (uint32_t i = first; i < first + count_[size_t(rec.tail)]; ++i) {
                if (!charge()) return false;
                offered.push_back(extended(i, ref, rec));
                // no product overflows on this network, as its bound shows
                if (offered.back().product == IMAGE_OVERFLOW) return false;
            }
            // Offered labels count before pruning, since they are held beside the stored ones. The
            // test comes once per line, so the count can pass the limit by what one line offers.
            out_.kept = std::max<uint64_t>(out_.kept, labels_.size() + offered.size());
            if (labels_.size() + offered.size() > limit_) {
                out_.out_of_memory = true;
                return false;
            }
        }
        return true;
    }

    // One step of the budget: a label extended, or an edge line looked at
    // and left.
    bool charge() {
        // With a budget of 3, three calls succeed and the fourth sets the flag, leaving extended
        // at 3.
        if (out_.extended == budget_) {
            out_.out_of_budget = true;
            return false;
        }
        ++out_.extended;
        return true;
    }

    // no product negative: the labels no other one dominates
    static void keep_undominated(std::vector<PassLabel>& offered, int k) {
        std::sort(offered.begin(), offered.end(), [](const PassLabel& a, const PassLabel& b) {
            if (a.bottleneck != b.bottleneck) return a.bottleneck > b.bottleneck;
            return order_key(a.product) > order_key(b.product);
        });
        // After the sort, whatever came earlier has at least this label's bottleneck, so comparing
        // with the largest product so far is enough. If the window were 1.1, (10, 5), (10, 3), (8,
        // 4.9) would lose the second, as 3.3 is below 5, and keep the third, as 5.39 is above 5.
        size_t kept = 0;
        int64_t top_key = -1;
        double top = -1;
        for (const PassLabel& label : offered) {
            const int64_t key = order_key(label.product);
            if (top_key >= 0 && (key == top_key || top >= magnitude(label) * window()[k])) continue;
            if (key > top_key) {
                top_key = key;
                top = magnitude(label);
            }
            offered[kept++] = label;
        }
        offered.resize(kept);
    }

    // either sign: per exact bottleneck and sign, the labels near the largest
    // or the smallest magnitude, each product once
    static void keep_per_bottleneck(std::vector<PassLabel>& offered, int k) {
        const auto group = [](const PassLabel& label) {
            return std::pair<int, int>(label.bottleneck, sign_class(label.product));
        };
        std::sort(offered.begin(), offered.end(), [&](const PassLabel& a, const PassLabel& b) {
            if (group(a) != group(b)) return group(a) < group(b);
            return image_magnitude_of(a.product) < image_magnitude_of(b.product);
        });
        // Survivors are packed to the front in place. kept never passes i, so no unread label is
        // overwritten and offered[i - 1] still holds the label before this one.
        size_t kept = 0;
        for (size_t lo = 0; lo < offered.size();) {
            size_t hi = lo;
            while (hi < offered.size() && group(offered[hi]) == group(offered[lo])) ++hi;
            const double least = magnitude(offered[lo]);
            const double most = magnitude(offered[hi - 1]);
            for (size_t i = lo; i < hi; ++i) {
                const PassLabel label = offered[i];
                if (i > lo && label.product == offered[i - 1].product) continue;
                const double size = magnitude(label);
                // If the window were 1.1, magnitudes 1, 1.05, 3, 5.8 and 6 would lose just the 3.
                // The test for i == lo keeps one label of a group whose magnitudes are all zero,
                // where both strict comparisons fail.
                if (i == lo || most < size * window()[k] || size < least * window()[k])
                    offered[kept++] = label;
            }
            lo = hi;
        }
        offered.resize(kept);
    }

    // The peak is noted before the test, so kept also shows the count that broke the limit.
    bool room() {
        out_.kept = std::max<uint64_t>(out_.kept, labels_.size());
        if (labels_.size() <= limit_) return true;
        out_.out_of_memory = true;
        return false;
    }

    // The best value among the end node's labels, and a label of that value
    // whose walk is a simple route.
    void decide(const std::vector<uint32_t>& at_end) {
        // Labels are ranked by value, not product: bottleneck 4 with product 0.5 is worth 2 and
        // beats bottleneck 2 with product 0.9, worth 1.8.
        int64_t best = KEY_OVERFLOW;
        for (const uint32_t i : at_end)
            if (!labels_[i].dead) best = std::max(best, order_key(label_value(labels_[i])));
        if (best == KEY_OVERFLOW) {  // no route at all
            out_.decided = true;
            return;
        }
        // Several labels can share the best value, so they are tried until one rebuilds as a
        // simple route. When none does, decided stays false.
        for (const uint32_t i : at_end) {
            if (labels_[i].dead || order_key(label_value(labels_[i])) != best) continue;
            if (rebuild(i)) {
                out_.decided = out_.found = true;
                out_.value = label_value(labels_[i]);
                return;
            }
        }
    }

    // Follows pred from the end back to the start label and fails on a repeated node, as in 1, 2,
    // 3, 2, 4. The start label itself ends the loop unmarked, so a walk that came back to the
    // start is caught by the check after it. A failed try leaves records in route, which therefore
    // counts only when found is set.
    bool rebuild(uint32_t i) {
        std::vector<bool> met(ROW, false);
        out_.route.clear();
        for (; labels_[i].pred != NO_LABEL; i = labels_[i].pred) {
            if (met[size_t(labels_[i].node)]) return false;
            met[size_t(labels_[i].node)] = true;
            out_.route.push_back(labels_[i].via);
        }
        if (met[size_t(net_.start)]) return false;
        std::reverse(out_.route.begin(), out_.route.end());
        return true;
    }

    const SearchedNetwork& net_;
    uint64_t budget_;
    size_t limit_;
    std::vector<PassLabel> labels_;
    // first_ and count_ mark a node's block in labels_ for acyclic(); unit() keeps lists of
    // indices instead, since its labels for a node arrive scattered.
    std::vector<uint32_t> first_;
    std::vector<uint32_t> count_;
    PassOutcome out_;
};

}  // namespace

size_t pass_label_bytes() {
    // the label, its place in a node's list and in the queue
    return sizeof(PassLabel) + sizeof(uint32_t) + sizeof(std::pair<int64_t, uint32_t>);
}

PassOutcome windowed_pass(const SearchedNetwork& net, const RouteBounds& bounds, uint64_t budget,
                          size_t label_limit) {
    if (net.nodes.empty()) return PassOutcome{};
    // Tested first because this way also takes negative products. An acyclic network whose bound
    // is too high can still qualify for the unit pass below.
    if (net.acyclic && bounds.largest_product() * double(START_BOTTLENECK) < PRODUCT_CEILING)
        return Pass(net, budget, label_limit).acyclic();
    if (net.unit && !net.negative) return Pass(net, budget, label_limit).unit();
    return PassOutcome{};
}

}  // namespace net::check
