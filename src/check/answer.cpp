/*
 * Explains the answer of a run: which route was printed, whether it earned its value, whether a
 * better one exists, and why a chain of predecessors ran into a cycle. During the run, relabel
 * notes for each new label its edge line and its place in the sequence. finished then combines
 * those notes with the labels left in the run, reworks routes with extend and value_of, and
 * gathers texts and findings in explanation. So the relabel calls must come before finished, which
 * reads line_ and when_.
 */
#include "check/answer.h"

#include <bitset>
#include <cmath>
#include <utility>

#include "check/best_route.h"
#include "check/picture.h"
#include "real/order.h"
#include "real/real.h"

namespace net::check {

namespace {

// Read lines before edge line 1: the first line.
constexpr int LINES_BEFORE_EDGES = 1;

std::string joined(const std::vector<int32_t>& numbers, const char* between) {
    std::string s;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) s += between;
        s += std::to_string(numbers[i]);
    }
    return s;
}

std::string nodes_text(const std::vector<int16_t>& nodes) {
    return joined(std::vector<int32_t>(nodes.begin(), nodes.end()), " ");
}

std::string lines_text(const std::vector<int32_t>& lines) {
    return std::string(lines.size() == 1 ? "edge line " : "edge lines ") + joined(lines, ", ");
}

std::string worth_text(const std::optional<uint64_t>& value) {
    return value ? value_text(*value) : std::string("no value (a product on it overflows)");
}

std::string label_text(const Label& label) {
    const auto value = value_of(label);
    return "bottleneck " + std::to_string(label.bottleneck) + ", product " +
           real_text(label.product) + ", value " + worth_text(value);
}

// The final label of a node: the labels the search handed back, with the
// edge line of the last new label it was given.
Label final_label(const Run& run, const int32_t* line_of_node, int16_t node) {
    return Label{line_of_node[node], run.labels.bottleneck[node], bits48(run.labels.product[node])};
}

// The route line's route with the edge lines of its nodes' final labels.
RouteLines printed_route(const Run& run, const int32_t* line_of_node) {
    // The stored route is read backwards: with a length of 4, the nodes are node[3], node[2],
    // node[1]. lines ends up one shorter than nodes, and lines[i - 1] is the line into nodes[i],
    // as the start node has none.
    RouteLines route;
    for (int32_t i = run.route.length - 1; i >= 1; --i) route.nodes.push_back(run.route.node[i]);
    for (size_t i = 1; i < route.nodes.size(); ++i)
        route.lines.push_back(line_of_node[route.nodes[i]]);
    return route;
}

// The printed route worked along its edge lines, and the first node whose
// label is not the one its predecessor's final label gives along them.
std::optional<Disagreement> disagreement(const Run& run, const int32_t* line_of_node,
                                         const RouteLines& printed) {
    Disagreement d;
    d.printed = printed;
    // Starts from the start node's label and is carried to the end of the route even after a
    // mismatch, because the worth needs the whole route. Once a product overflows it stays empty,
    // which counts as a mismatch too.
    std::optional<Label> worked = Label{0, START_BOTTLENECK, bits48(START_PRODUCT)};
    for (size_t i = 1; i < printed.nodes.size(); ++i) {
        const int32_t line = printed.lines[i - 1];
        const Label own = final_label(run, line_of_node, printed.nodes[i]);
        if (worked) worked = extend(*worked, run.network.edges.pool[out_record_of(line)], line);
        // Up to the first mismatch, worked equals the final label of the node before. So if node 2
        // now yields 0.4 for node 3 but node 3 holds 0.45, node 2 must have changed after node 3
        // took its label: relabelled is 2 and taken_by is 3. Later mismatches may merely follow
        // from this one, so they are not recorded.
        if (d.relabelled == 0 && (!worked || !(*worked == own))) {
            d.relabelled = printed.nodes[i - 1];
            d.line = line_of_node[d.relabelled];
            d.taken_by = printed.nodes[i];
        }
    }
    d.worth = worked ? value_of(*worked) : std::nullopt;
    // a chain whose labels differ on the way but which is worth the value
    // printed all the same earned it
    const auto printed_value = value_of(final_label(run, line_of_node, printed.nodes.back()));
    if (d.relabelled == 0 || d.worth == printed_value) return std::nullopt;
    return d;
}

std::string edge_words(const Run& run, int32_t line) {
    const EdgeRecord& rec = run.network.edges.pool[out_record_of(line)];
    return "edge line " + std::to_string(line) + " (" + std::to_string(rec.tail) + " -> " +
           std::to_string(rec.head) + ")";
}

Finding disagreement_finding(const Run& run, const Disagreement& d, uint64_t answer) {
    return Finding{d.line + LINES_BEFORE_EDGES, 1, Severity::WARNING,
                   "the printed route " + nodes_text(d.printed.nodes) + " did not earn the value " +
                       value_text(answer) + ": node " + std::to_string(d.relabelled) +
                       " took a new label from " + edge_words(run, d.line) + " after node " +
                       std::to_string(d.taken_by) + " had taken its label from it; along " +
                       lines_text(d.printed.lines) +
                       ", those of the final labels, the printed route is " + "worth " +
                       worth_text(d.worth)};
}

// The route's own label at each node against the node's final label: the
// first node after the start where they differ.
void first_difference(const Run& run, const int32_t* line_of_node, BetterRoute& b) {
    // Expects a route whose products do not overflow, since the result of extend is used without a
    // check. Label equality covers the edge line as well, so two labels with the same product from
    // different lines differ. When all nodes agree, differs is left alone.
    Label own{0, START_BOTTLENECK, bits48(START_PRODUCT)};
    for (size_t i = 1; i < b.route.nodes.size(); ++i) {
        const int32_t line = b.route.lines[i - 1];
        own = *extend(own, run.network.edges.pool[out_record_of(line)], line);
        const Label label = final_label(run, line_of_node, b.route.nodes[i]);
        if (!(label == own)) {
            b.differs = b.route.nodes[i];
            b.label = label;
            b.own = own;
            return;
        }
    }
}

std::string better_words(const Run& run, const BetterRoute& b, uint64_t answer) {
    // A route of a single node has no edge lines to name.
    std::string s = b.route.nodes.size() > 1
                        ? nodes_text(b.route.nodes) + " over " + lines_text(b.route.lines)
                        : nodes_text(b.route.nodes);
    s += ", value " + value_text(b.value) + ", beats the answer " + value_text(answer);
    if (b.differs != 0) {
        s += "; node " + std::to_string(b.differs) + " keeps the label " +
             edge_words(run, b.label.line) + " gave it (" + label_text(b.label) +
             "), not the route's own there (" + label_text(b.own) + ")";
        // The explanation is added just when the kept label's value at that node is at least the
        // route's own, compared by order_key. Elsewhere the difference is reported without a
        // reason.
        const auto kept = value_of(b.label);
        const auto own = value_of(b.own);
        if (kept && own && order_key(*kept) >= order_key(*own))
            s += ": worth at least what the route had earned there, it was kept, since a label "
                 "is judged by its value alone";
    }
    return s;
}

Finding best_finding(const Run& run, const BestSearch& best, uint64_t answer, uint64_t budget) {
    const int last_line = run.network.edge_line_count + LINES_BEFORE_EDGES + 1;
    // A decided search is reported here only with a better route, since the caller skips a decided
    // search that found none; that is why better is read without a check.
    if (best.decided)
        return Finding{last_line, 1, Severity::NOTE,
                       "the best route " + better_words(run, *best.better, answer)};
    std::string s = "the best route was not decided: the search over the simple routes ran "
                    "out of its budget of " +
                    std::to_string(budget) + " routes extended (--route-budget)";
    if (best.better) s += "; a better route: " + better_words(run, *best.better, answer);
    return Finding{last_line, 1, Severity::NOTE, s};
}

// The chain of predecessors from the end node that runs into a cycle: the
// cycle's nodes and the new label that closed it, the last one given on it.
std::string cycle_reason(const Run& run, const uint64_t* when, const int32_t* line_of_node) {
    std::bitset<MAX_NODES + 1> met;
    std::vector<int16_t> chain;
    int16_t v = run.network.end;
    // Stops at the first node met twice, which lies on the cycle, or at a predecessor outside the
    // node range, which means the chain ended and there is no cycle to tell of.
    while (v >= 1 && v <= MAX_NODES && !met[size_t(v)]) {
        met[size_t(v)] = true;
        chain.push_back(v);
        v = run.labels.predecessor[v];
    }
    if (v < 1 || v > MAX_NODES) return "";
    std::vector<int16_t> cycle;
    // Goes once round from v, leaving out the nodes that merely lead in. With predecessors 7 to 5,
    // 5 to 3 and 3 to 5, v is 5 and the text shows 5 3 5. The cycle could not exist until its last
    // link was set, so the node with the highest number in when closed it.
    int16_t latest = v;
    for (int16_t node = v;;) {
        cycle.push_back(node);
        if (when[node] > when[latest]) latest = node;
        node = run.labels.predecessor[node];
        if (node == v) break;
    }
    cycle.push_back(v);
    return "the predecessors from end node " + std::to_string(run.network.end) +
           " run into the cycle " + nodes_text(cycle) + " and never come back to start node " +
           std::to_string(run.network.start) + ": node " + std::to_string(latest) +
           " took its last label from " + edge_words(run, line_of_node[latest]) +
           ", which made its predecessor a node whose own chain already passed through it";
}

}  // namespace

// Takes one step along an edge: the smaller of bottleneck and capacity, and the product times the
// coefficient. An empty result means the product overflowed, and callers must not go on from it.
std::optional<Label> extend(const Label& from, const EdgeRecord& rec, int32_t line) {
    const uint64_t product = mul_image(from.product, bits48(rec.coefficient));
    if (product == IMAGE_OVERFLOW) return std::nullopt;
    return Label{line, from.bottleneck < rec.capacity ? from.bottleneck : rec.capacity, product};
}

// The bottleneck is turned into a real first, so the multiply rounds and can overflow like those
// along the route.
std::optional<uint64_t> value_of(const Label& label) {
    const uint64_t v = mul_image(bits48(int_to_real(label.bottleneck)), label.product);
    if (v == IMAGE_OVERFLOW) return std::nullopt;
    return v;
}

std::string value_text(uint64_t image) {
    char text[LINE_CAPACITY];
    const size_t n = real_to_fixed(from_bits48(image), 12, 6, text);
    // Strips the blanks that pad the number to its field width, so it can stand inside a sentence.
    size_t skip = 0;
    while (skip < n && text[skip] == ' ') ++skip;
    return std::string(text + skip, n - skip);
}

// Drops trailing zeros but leaves one digit after the point: 0.50000000000 becomes 0.5 and
// 1.00000000000 becomes 1.0.
std::string real_text(uint64_t image) {
    constexpr int DECIMALS = 11;
    char text[LINE_CAPACITY];
    const size_t n = real_to_fixed(from_bits48(image), 0, DECIMALS, text);
    std::string s(text, n);
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

AnswerWatch::AnswerWatch(AnswerOptions options) : options_(std::move(options)) {}

void AnswerWatch::relabel(int16_t node, RecordRef record, int depth, uint16_t bottleneck,
                          uint64_t product) {
    const int32_t line = edge_line_of(record);
    // Numbers count up from the first label given, so a larger one means a later label. A node's
    // newer label replaces its older entry in both arrays, which leaves the final one.
    when_[node] = ++explanation.labels_given;
    line_[node] = line;
    // The limit cuts off just the trace; the numbers and lines above are still kept, as the
    // explanations depend on them.
    if (options_.trace && explanation.trace.size() < options_.trace_limit)
        explanation.trace.push_back(
            TraceEntry{node, line, depth, Label{line, bottleneck, product}});
}

void AnswerWatch::finished(const Run& run, int status, Site site) {
    Explanation& e = explanation;
    // A normal end is not enough: without a way from start to end there is no route to explain.
    const bool searched = status == 0 && run.reach.reaches_end[run.network.start];
    if (status == ERR_RANGE && site == Site::ROUTE_LENGTH)
        e.stop_reason = cycle_reason(run, when_, line_);
    if (searched) {
        e.route = true;
        e.printed = printed_route(run, line_);
        e.route_text = nodes_text(e.printed.nodes);
        // The value is taken without a check, so a run that ended normally must have a final label
        // at the end node whose value does not overflow.
        e.answer = *value_of(final_label(run, line_, run.network.end));
        e.disagreement = disagreement(run, line_, e.printed);
        if (e.disagreement)
            e.findings.push_back(disagreement_finding(run, *e.disagreement, e.answer));
        e.best = search_best_route(run, e.answer, options_.route_budget);
        // Must come before the finding is built, because its wording reads the differing node and
        // both labels from the better route.
        if (e.best.better) first_difference(run, line_, *e.best.better);
        if (e.best.better || !e.best.decided)
            e.findings.push_back(best_finding(run, e.best, e.answer, options_.route_budget));
    }
    // Drawn last, since the picture is given the explanation and needs it filled in. It is also
    // drawn for runs that stopped with an error.
    if (options_.dot) e.dot = draw(run, e, status, options_);
}

}  // namespace net::check
