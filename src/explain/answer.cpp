#include "explain/answer.h"

#include <bitset>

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

}  // namespace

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
