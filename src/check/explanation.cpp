/*
 * Turns a watched run into its explanation: the answer and trace, then a search for a better
 * simple route, the finding that reports it, and a drawing when asked for. The search comes first
 * because the finding and the drawing both use its route. A better route is walked again label by
 * label to find where the run's final labels part from it.
 */
#include "check/explanation.h"

#include <utility>

#include "check/picture.h"
#include "check/sentences.h"

namespace net::check {

namespace {

// The route's own label at each node against the node's final label: the
// first node after the start where they differ.
void first_difference(const Watched& w, BetterRoute& b) {
    const Run& run = *w.run;
    // The same label the search starts from, so the walk repeats its products and their rounding;
    // if no node differs, differs stays 0.
    Label own{0, START_BOTTLENECK, bits48(START_PRODUCT)};
    for (size_t i = 1; i < b.route.nodes.size(); ++i) {
        const int32_t line = b.route.lines[i - 1];
        // The search keeps a route only when each extension gave a label, so the result is
        // dereferenced unchecked.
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

std::string better_words(const Run& run, const BetterRoute& b, uint64_t answer) {
    return better_route_words(run,
                              BetterWords{b.route, b.value, answer, b.differs, b.label, b.own});
}

Finding best_finding(const Run& run, const BestSearch& best, uint64_t answer, uint64_t budget) {
    const int last_line = run.network.edge_line_count + LINES_BEFORE_EDGES + 1;
    // The caller comes here only with a better route or an undecided search, so decided means
    // best.better is set.
    if (best.decided)
        return told(last_line, 1, Severity::NOTE, Code::BETTER_ROUTE,
                    {{"better", better_words(run, *best.better, answer)}});
    const Slot spent{"budget", std::to_string(budget)};
    if (!best.better)
        return told(last_line, 1, Severity::NOTE, Code::BEST_ROUTE_NOT_DECIDED, {spent});
    return told(last_line, 1, Severity::NOTE, Code::BETTER_ROUTE_NOT_DECIDED,
                {spent, {"better", better_words(run, *best.better, answer)}});
}

}  // namespace

Explanation explain(Watched&& watched, const AnswerOptions& options) {
    Watched w = std::move(watched);  // and with it the run, let go at the end
    Explanation e;
    static_cast<Answer&>(e) = answer_of(w);
    e.trace = std::move(w.trace);
    e.labels_given = w.labels_given;
    // Without a run there are no edges or labels to search or draw.
    if (!w.run) return e;
    const Run& run = *w.run;
    // a budget of no routes asks for no search
    if (e.route && options.route_budget > 0) {
        e.best = search_best_route(run, e.answer, options.route_budget);
        if (e.best.better) first_difference(w, *e.best.better);
        if (e.best.better || !e.best.decided)
            e.findings.push_back(best_finding(run, e.best, e.answer, options.route_budget));
    }
    if (options.dot)
        e.dot = draw(run, Routes{e.printed, e.best.better ? &e.best.better->route : nullptr},
                     w.status, options);
    return e;
}

}  // namespace net::check
