#include "check/explanation.h"

#include <optional>
#include <utility>

#include "check/network_read.h"
#include "check/picture.h"
#include "check/words.h"
#include "real/order.h"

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
    std::string s = b.route.nodes.size() > 1
                        ? nodes_text(b.route.nodes) + " over " + lines_text(b.route.lines)
                        : nodes_text(b.route.nodes);
    s += ", value " + value_text(b.value);
    if (answer) s += ", beats the answer " + value_text(*answer);
    if (b.differs != 0) {
        s += "; node " + std::to_string(b.differs) + " keeps the label " +
             edge_words(run, b.label.line) + " gave it (" + label_text(b.label) +
             "), not the route's own there (" + label_text(b.own) + ")";
        const auto kept = value_of(b.label);
        const auto own = value_of(b.own);
        if (kept && own && order_key(*kept) >= order_key(*own))
            s += ": worth at least what the route had earned there, it was kept, since a label "
                 "is judged by its value alone";
    }
    return s;
}

// The note on the best route: against the answer, or for a run that stops
// after its network was read (`answer` nullopt), where network prints none.
Finding best_finding(const Run& run, const BestSearch& best, std::optional<uint64_t> answer,
                     uint64_t budget,
                     const std::string& none_printed = "; network itself prints no route here") {
    const int last_line = run.network.edge_line_count + LINES_BEFORE_EDGES + 1;
    if (best.decided && !best.better)
        return Finding{last_line, 1, Severity::NOTE,
                       "no simple route has a value (" + std::string(decided_words(best.how)) +
                           ")" + (answer ? "" : none_printed)};
    if (best.decided)
        return Finding{last_line, 1, Severity::NOTE,
                       "the best route " + better_words(run, *best.better, answer) + " (" +
                           decided_words(best.how) + ")" + (answer ? "" : none_printed)};
    std::string s =
        best.too_large
            ? "the best route was not decided: a look at each of the " +
                  std::to_string(run.network.edge_line_count) +
                  " edge lines costs more than the budget of " + std::to_string(budget) +
                  " routes extended (--route-budget)"
            : "the best route was not decided: the search over the simple routes ran out of its "
              "budget of " +
                  std::to_string(budget) + " routes extended (--route-budget)";
    if (best.better)
        s += answer ? "; a better route: " + better_words(run, *best.better, answer)
                    : "; the best route found: " + better_words(run, *best.better, answer);
    return Finding{last_line, 1, Severity::NOTE, s + (answer ? "" : none_printed)};
}

// Whether the run stopped once its network was read and its nodes marked:
// in the search, in the value of the end node or in the rebuild of the route.
bool stopped_after_the_marks(const Watched& w) {
    if (w.status == 0) return false;
    switch (w.site) {
        case Site::SEARCH_DEPTH:
        case Site::SEARCH_PRODUCT_OVERFLOW:
        case Site::SEARCH_CANDIDATE_OVERFLOW:
        case Site::SEARCH_CURRENT_OVERFLOW:
        case Site::VALUE_OVERFLOW:
        case Site::ROUTE_LENGTH: return true;
        default: return false;
    }
}

}  // namespace

Explanation explain(Watched&& watched, const AnswerOptions& options) {
    Watched w = std::move(watched);  // and with it the run, let go at the end
    Explanation e;
    static_cast<Answer&>(e) = answer_of(w);
    e.trace = std::move(w.trace);
    e.labels_given = w.labels_given;
    if (!w.run) return e;
    const Run& run = *w.run;
    if (e.route) {
        e.best = search_best_route(run, e.answer, options.route_budget);
        if (e.best.better) first_difference(w, *e.best.better);
        if (e.best.better || !e.best.decided)
            e.findings.push_back(best_finding(run, e.best, e.answer, options.route_budget));
    } else if (stopped_after_the_marks(w)) {
        e.best = search_best_route(run, std::nullopt, options.route_budget);
        e.findings.push_back(best_finding(run, e.best, std::nullopt, options.route_budget));
    }
    if (options.dot)
        e.dot = draw(run, Routes{e.printed, e.best.better ? &e.best.better->route : nullptr},
                     w.status, options);
    return e;
}

void explain_unended(Explanation& e, Platform& os, const char* input_name,
                     const AnswerOptions& options) {
    const Owned<Run> run = read_and_mark(os, input_name);
    if (!run) return;
    e.best = search_best_route(*run, std::nullopt, options.route_budget);
    e.findings.push_back(best_finding(*run, e.best, std::nullopt, options.route_budget,
                                      "; the run was not decided, so what network prints is "
                                      "not known"));
}

}  // namespace net::check
