#include "explain/answer.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "real/real.h"
#include "report/sentences.h"

namespace net::check {

namespace {

// The route line's route with the edge lines of its nodes' final labels.
RouteLines printed_route(const Watched& w) {
    const Run& run = *w.run;
    RouteLines route;
    for (int32_t i = run.route.length - 1; i >= 1; --i) route.nodes.push_back(run.route.node[i]);
    for (size_t i = 1; i < route.nodes.size(); ++i) route.lines.push_back(w.line[route.nodes[i]]);
    return route;
}

// The printed route worked along its edge lines, and the first node whose
// label is not the one its predecessor's final label gives along them.
std::optional<Disagreement> disagreement(const Watched& w, const RouteLines& printed) {
    const Run& run = *w.run;
    Disagreement d;
    d.printed = printed;
    std::optional<Label> worked = Label{0, START_BOTTLENECK, bits48(START_PRODUCT)};
    for (size_t i = 1; i < printed.nodes.size(); ++i) {
        const int32_t line = printed.lines[i - 1];
        const Label own = w.final_label(printed.nodes[i]);
        if (worked) worked = extend(*worked, run.network.edges.pool[out_record_of(line)], line);
        if (d.relabelled == 0 && (!worked || !(*worked == own))) {
            d.relabelled = printed.nodes[i - 1];
            d.line = w.line[d.relabelled];
            d.taken_by = printed.nodes[i];
        }
    }
    d.worth = worked ? value_of(*worked) : std::nullopt;
    // a chain whose labels differ on the way but which is worth the value
    // printed all the same earned it
    const auto printed_value = value_of(w.final_label(printed.nodes.back()));
    if (d.relabelled == 0 || d.worth == printed_value) return std::nullopt;
    return d;
}

Finding disagreement_finding(const Run& run, const Disagreement& d, uint64_t answer) {
    return make_finding(d.line + LINES_BEFORE_EDGES, 1, Severity::WARNING, Code::ROUTE_NOT_EARNED,
                        {{"route", nodes_text(d.printed.nodes)},
                         {"value", value_text(answer)},
                         {"node", std::to_string(d.relabelled)},
                         {"edge", edge_words(run, d.line)},
                         {"taken_by", std::to_string(d.taken_by)},
                         {"lines", lines_text(d.printed.lines)},
                         {"worth", worth_text(d.worth)}});
}

// The chain of predecessors from the end node, when it runs into a cycle.
std::optional<PredecessorCycle> predecessor_cycle(const Watched& w) {
    const Run& run = *w.run;
    std::bitset<MAX_NODES + 1> met;
    PredecessorCycle c;
    int16_t v = run.network.end;
    while (v >= 1 && v <= MAX_NODES && !met[size_t(v)]) {
        met[size_t(v)] = true;
        c.chain.push_back(v);
        v = run.labels.predecessor[v];
    }
    if (v < 1 || v > MAX_NODES) return std::nullopt;
    c.chain.push_back(v);
    for (size_t i = 0; i + 1 < c.chain.size(); ++i) c.lines.push_back(w.line[c.chain[i]]);
    while (c.chain[c.cycle_from] != v) ++c.cycle_from;
    c.closing = v;
    for (size_t i = c.cycle_from; i + 1 < c.chain.size(); ++i)
        if (w.when[c.chain[i]] > w.when[c.closing]) c.closing = c.chain[i];
    return c;
}

// The cycle and the new label that closed it, the last one given on it.
std::string cycle_reason(const Run& run, const PredecessorCycle& c) {
    return cycle_sentence({{"end", std::to_string(run.network.end)},
                           {"cycle", nodes_text(c.cycle())},
                           {"start", std::to_string(run.network.start)},
                           {"node", std::to_string(c.closing)},
                           {"edge", edge_words(run, c.closing_line())}});
}

// Whether two edge lines lead from one node of the route to the next: the
// route's nodes alone do not say which it takes.
bool parallel_lines(const Run& run, const RouteLines& route) {
    const EdgeStore& edges = run.network.edges;
    for (size_t i = 0; i + 1 < route.nodes.size(); ++i) {
        int lines = 0;
        for (RecordRef rec = edges.out_head[route.nodes[i]]; rec != NO_RECORD;
             rec = edges.pool[rec].next)
            if (edges.pool[rec].head == route.nodes[i + 1] && ++lines > 1) return true;
    }
    return false;
}

// The coefficient of an edge line as a number, for the words alone.
double coefficient_of(const Run& run, int32_t line) {
    return std::strtod(
        real_text(bits48(run.network.edges.pool[out_record_of(line)].coefficient)).c_str(),
        nullptr);
}

int16_t tail_of(const Run& run, int32_t line) {
    return run.network.edges.pool[out_record_of(line)].tail;
}

// Edge lines listed in the words at most.
constexpr size_t LINES_TOLD = 12;

std::string some_lines(const std::vector<int32_t>& lines) {
    if (lines.size() <= LINES_TOLD) return lines_text(lines);
    const std::vector<int32_t> first(lines.begin(), lines.begin() + long(LINES_TOLD));
    return lines_text(first) + " and " + std::to_string(lines.size() - LINES_TOLD) + " more";
}

std::string number_text(double x) {
    char buf[32];
    (void)std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

// The first edge line out of the node of `label` whose coefficient takes
// the label's product past what the real type holds; 0 for none.
int32_t overflowing_line(const Run& run, const TraceEntry& label) {
    const EdgeStore& edges = run.network.edges;
    int32_t first = 0;
    for (RecordRef rec = edges.out_head[label.node]; rec != NO_RECORD; rec = edges.pool[rec].next)
        if (extended_product(label.label.product, edges.pool[rec]) == IMAGE_OVERFLOW)
            first = first == 0 ? edge_line_of(rec) : std::min(first, edge_line_of(rec));
    return first;
}

}  // namespace

std::optional<RouteLines> earned_route(const Watched& traced) {
    if (!traced.run || traced.trace.size() != traced.labels_given || traced.trace.empty())
        return std::nullopt;
    const Run& run = *traced.run;
    const std::vector<TraceEntry>& given = traced.trace;
    size_t newest = given.size();
    while (newest > 0 && given[newest - 1].node != run.network.end) --newest;
    if (newest == 0) return std::nullopt;
    --newest;
    RouteLines route{{run.network.end}, {}};
    // each step goes to an earlier label, so the walk ends
    for (;;) {
        const int16_t tail = tail_of(run, given[newest].line);
        route.lines.push_back(given[newest].line);
        route.nodes.push_back(tail);
        if (tail == run.network.start) break;
        while (newest > 0 && given[newest - 1].node != tail) --newest;
        if (newest == 0) return std::nullopt;
        --newest;
    }
    std::reverse(route.nodes.begin(), route.nodes.end());
    std::reverse(route.lines.begin(), route.lines.end());
    return route;
}

std::string overflow_reason(const Watched& w) {
    if (!w.run || w.recent.empty()) return "";
    const Run& run = *w.run;
    const std::vector<TraceEntry>& given = w.recent;
    // from the newest label back, each to the latest label its predecessor
    // held before it, until a node comes round again: the cycle, from its
    // first place in the chain on
    std::vector<size_t> chain{given.size() - 1};
    std::vector<size_t> place(MAX_NODES + 1, SIZE_MAX);
    place[size_t(given.back().node)] = 0;
    size_t cycle_from = SIZE_MAX;
    while (cycle_from == SIZE_MAX) {
        const int16_t tail = tail_of(run, given[chain.back()].line);
        if (place[size_t(tail)] != SIZE_MAX) {
            cycle_from = place[size_t(tail)];
            break;
        }
        size_t before = chain.back();
        while (before > 0 && given[before - 1].node != tail) --before;
        if (before == 0) break;
        place[size_t(tail)] = chain.size();
        chain.push_back(before - 1);
    }
    const bool closed = cycle_from != SIZE_MAX;
    if (closed) chain.erase(chain.begin(), chain.begin() + long(cycle_from));
    std::vector<int32_t> lines;
    std::vector<int16_t> nodes{tail_of(run, given[chain.back()].line)};
    double gain = 1;
    for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
        lines.push_back(given[*k].line);
        nodes.push_back(given[*k].node);
        gain *= coefficient_of(run, given[*k].line);
    }
    if (closed)
        return "the search goes round the cycle " + nodes_text(nodes) + " over " +
               some_lines(lines) + ", each turn multiplying the product by " + number_text(gain) +
               ", until it reaches 2^127";
    // a value (a capacity times a product) that overflows off the cycle
    // comes from a label the window may not hold: nothing is said of it
    if (w.site != Site::SEARCH_PRODUCT_OVERFLOW && w.site != Site::VALUE_OVERFLOW) return "";
    std::string coefficients;
    for (size_t i = 0; i < lines.size() && i < LINES_TOLD; ++i)
        coefficients += (i == 0 ? "" : ", ") + number_text(coefficient_of(run, lines[i]));
    const int32_t last =
        w.site == Site::SEARCH_PRODUCT_OVERFLOW ? overflowing_line(run, given.back()) : 0;
    return "the products grow along " + some_lines(lines) + " (nodes " + nodes_text(nodes) +
           (lines.size() == 1 ? "), of coefficient " : "), of coefficients ") + coefficients +
           (lines.size() > LINES_TOLD ? ", ..." : "") +
           (last == 0
                ? std::string(w.site == Site::VALUE_OVERFLOW
                                  ? ", until the end node's value reaches 2^127"
                                  : ", until one reaches 2^127")
                : ", and " + edge_words(run, last) + ", of coefficient " +
                      number_text(coefficient_of(run, last)) + ", takes the product past 2^127");
}

Answer answer_of(const Watched& w) {
    Answer a;
    if (!w.run || !w.ended) return a;
    const Run& run = *w.run;
    if (w.status == ERR_RANGE && w.site == Site::ROUTE_LENGTH) a.cycle = predecessor_cycle(w);
    if (a.cycle) a.stop_reason = cycle_reason(run, *a.cycle);
    a.has_route = w.status == 0 && run.reach.reaches_end[run.network.start];
    if (!a.has_route) return a;
    a.printed = printed_route(w);
    a.route_text = nodes_text(a.printed.nodes);
    a.parallel = parallel_lines(run, a.printed);
    a.value = *value_of(w.final_label(run.network.end));
    a.disagreement = disagreement(w, a.printed);
    if (a.disagreement) a.findings.push_back(disagreement_finding(run, *a.disagreement, a.value));
    return a;
}

}  // namespace net::check
