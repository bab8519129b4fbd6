#include "explain/explanation.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "report/sentences.h"
#include "run/check_order.h"

namespace net::check {

namespace {

// The route's own label at each node against the node's final label: the
// first node after the start where they differ.
void first_difference(const Watched& w, BetterRoute& b) {
    const Run& run = *w.run;
    Label own{0, START_BOTTLENECK, bits48(START_PRODUCT)};
    for (size_t i = 1; i < b.route.nodes.size(); ++i) {
        const int32_t line = b.route.lines[i - 1];
        own = *extend(own, run.network.edges.pool[out_record_of(line)], line);
        const Label label = w.final_label(b.route.nodes[i]);
        if (!(label == own)) {
            b.differs = b.route.nodes[i];
            b.label = label;
            b.own = own;
            return;
        }
    }
}

// The route and its value, and when there is an answer, what it beats.
std::string better_words(const Run& run, const BetterRoute& b, std::optional<uint64_t> answer) {
    return better_route_words(run,
                              BetterWords{b.route, b.value, answer, b.differs, b.label, b.own});
}

// What network prints where the run gives no answer to beat.
constexpr char STOPPED_WORDS[] = "network itself prints no route here";
constexpr char UNENDED_WORDS[] = "the run was not decided, so what network prints is not known";

// Where the search ran out of its budget, the bound no simple route beats,
// after the best route found unless the note tells it already.
std::string bound_words(const BestSearch& best, bool tell_found) {
    if (!best.upper_bound) return std::string();
    std::string s = "; ";
    if (tell_found && best.best)
        s += "the best found is " + value_text(best.best_value) + " (route " +
             nodes_text(best.best->nodes) +
             (best.best->lines.empty() ? "" : " over " + lines_text(best.best->lines)) + "), and ";
    return s + "no simple route is worth more than " + bound_text(*best.upper_bound);
}

// The note on the best route: against the answer, or, with `unprinted`
// saying why there is none, on its own.
Finding best_finding(const Run& run, const BestSearch& best, std::optional<uint64_t> answer,
                     uint64_t budget, const char* unprinted = STOPPED_WORDS) {
    const int last_line = run.network.edge_line_count + LINES_BEFORE_EDGES + 1;
    const Slot how{"how", decided_words(best.how)};
    const Slot spent{"budget", std::to_string(budget)};
    const Slot why{"unprinted", unprinted};
    if (best.too_large)
        return make_finding(last_line, 1, Severity::NOTE, Code::BEST_ROUTE_TOO_LARGE,
                            {{"lines", std::to_string(run.network.edge_line_count)},
                             spent,
                             {"after", answer ? std::string() : "; " + std::string(unprinted)}});
    if (!answer && best.decided && !best.better)
        return make_finding(last_line, 1, Severity::NOTE, Code::NO_VALUED_ROUTE, {how, why});
    if (!answer && best.decided)
        return make_finding(last_line, 1, Severity::NOTE, Code::BEST_ROUTE_UNPRINTED,
                            {{"route", better_words(run, *best.better, answer)}, how, why});
    if (!answer)
        return make_finding(last_line, 1, Severity::NOTE, Code::BEST_ROUTE_UNPRINTED_NOT_DECIDED,
                            {spent,
                             {"found", best.better ? "; the best route found: " +
                                                         better_words(run, *best.better, answer)
                                                   : std::string()},
                             {"bound", bound_words(best, false)},
                             why});
    if (best.decided)
        return make_finding(last_line, 1, Severity::NOTE, Code::BETTER_ROUTE,
                            {{"better", better_words(run, *best.better, answer)}, how});
    if (!best.better)
        return make_finding(last_line, 1, Severity::NOTE, Code::BEST_ROUTE_NOT_DECIDED,
                            {spent, {"bound", bound_words(best, true)}});
    return make_finding(last_line, 1, Severity::NOTE, Code::BETTER_ROUTE_NOT_DECIDED,
                        {spent,
                         {"better", better_words(run, *best.better, answer)},
                         {"bound", bound_words(best, false)}});
}

// A stop while reading leaves a network only partly stored: nothing to draw.
bool read_whole(const Run& run, int status) {
    const int16_t end = run.network.end;
    return status == 0 || (end >= 1 && end <= MAX_NODES && run.reach.reaches_end[end]);
}

// What the picture needs of the run as it ended.
DrawnNetwork drawn_network(const Run& run, int status, Site site) {
    DrawnNetwork net;
    net.start = run.network.start;
    net.end = run.network.end;
    net.node_count = run.network.node_count;
    net.edge_line_count = run.network.edge_line_count;
    net.status = status;
    net.site = site;
    net.read_whole = read_whole(run, status);
    net.reaches_end.assign(MAX_NODES + 1, false);
    net.labels.assign(MAX_NODES + 1, {});
    for (int v = 1; v <= MAX_NODES; ++v) {
        net.reaches_end[size_t(v)] = run.reach.reaches_end[v];
        net.labels[size_t(v)] = {run.labels.predecessor[v] != NO_PREDECESSOR,
                                 run.labels.bottleneck[v], bits48(run.labels.product[v])};
    }
    const int32_t lines = net.read_whole ? std::max(0, run.network.edge_line_count) : 0;
    net.edges.reserve(size_t(lines));
    for (int32_t k = 1; k <= lines; ++k) {
        const EdgeRecord& rec = run.network.edges.pool[out_record_of(k)];
        net.edges.push_back({rec.tail, rec.head, rec.capacity, bits48(rec.coefficient)});
    }
    return net;
}

}  // namespace

Explanation explain(Watched&& watched, const AnswerOptions& options,
                    const TraceAgain& trace_again) {
    Watched w = std::move(watched);  // and with it the run, let go at the end
    Explanation e;
    static_cast<Answer&>(e) = answer_of(w);
    e.trace = std::move(w.trace);
    e.labels_given = w.labels_given;
    if (!w.run) return e;
    const Run& run = *w.run;
    if (!w.ended) {
        if (options.route_budget == 0) return e;
        e.best = search_best_route(run, std::nullopt, options.route_budget);
        e.findings.push_back(
            best_finding(run, e.best, std::nullopt, options.route_budget, UNENDED_WORDS));
        return e;
    }
    // a budget of no routes asks for no search
    if (e.has_route && options.route_budget > 0) {
        e.best = search_best_route(run, e.value, options.route_budget);
        if (e.best.better) first_difference(w, *e.best.better);
        if (e.best.better || !e.best.decided)
            e.findings.push_back(best_finding(run, e.best, e.value, options.route_budget));
    } else if (w.status != 0 && after_the_marks(w.site) && options.route_budget > 0) {
        e.best = search_best_route(run, std::nullopt, options.route_budget);
        e.findings.push_back(best_finding(run, e.best, std::nullopt, options.route_budget));
    }
    if (options.dot && e.disagreement && trace_again) e.earned = earned_route(trace_again());
    if (options.dot) e.network = drawn_network(run, w.status, w.site);
    return e;
}

}  // namespace net::check
