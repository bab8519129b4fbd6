#include "predict/budget.h"

#include <cstdio>

#include "base/stop.h"

namespace net::predict {

namespace {
constexpr double NS_PER_SECOND = 1e9;
}  // namespace

BudgetPlatform::BudgetPlatform(Budget budget, bool show_progress)
    : budget_(budget), line_("network-check"), show_(show_progress), begun_(monotonic_ns()) {}

double BudgetPlatform::seconds() const { return double(monotonic_ns() - begun_) / NS_PER_SECOND; }

void BudgetPlatform::progress(const Progress& p) {
    const bool over_time = budget_.seconds > 0 && seconds() >= budget_.seconds;
    if (p.expansions >= budget_.expansions || over_time) {
        line_.erase();
        reached_ = p;
        by_time_limit_ = p.expansions < budget_.expansions;
        end_of_budget();
    }
    if (show_) line_.update(p, nullptr, monotonic_ns());
}

namespace {

Prediction prediction_of(const BudgetPlatform& os, const RunResult& result) {
    Prediction out;
    out.result = result;
    if (result.out_of_budget) {
        out.decided = false;
        out.reached = os.reached();
        out.by_time_limit = os.by_time_limit();
    }
    out.seconds = os.seconds();
    return out;
}

}  // namespace

Prediction predict(BudgetPlatform& os) { return prediction_of(os, run_program(os)); }

Prediction predict(BudgetPlatform& os, const std::string& bytes) {
    os.put_file(INPUT_NAME, bytes);
    return predict(os);
}

Prediction predict(BudgetPlatform& os, RunObserver& observer) {
    return prediction_of(os, run_program(os, observer));
}

namespace {

std::string made_words(uint64_t expansions) {
    return "not decided: the search made " + std::to_string(expansions) + " expansions";
}

// The bound that ended the run, and the option that sets it.
std::string bound_words(bool by_time_limit, const Budget& b) {
    char bound[96];
    if (by_time_limit) {
        (void)std::snprintf(bound, sizeof bound, " within the time limit of %g s (--time-limit)",
                            b.seconds);
    } else {
        (void)std::snprintf(bound, sizeof bound, ", the budget of %llu (--budget)",
                            static_cast<unsigned long long>(b.expansions));
    }
    return bound;
}

constexpr char LONGER_WORDS[] = ", and the run would take longer";

}  // namespace

std::string not_decided_text(const Prediction& p, const Budget& b) {
    char pace[96];
    const double rate = p.seconds > 0 ? double(p.reached.expansions) / p.seconds / 1e6 : 0;
    (void)std::snprintf(pace, sizeof pace, ", at depth %d, %.1f M expansions a second",
                        p.reached.depth, rate);
    return made_words(p.reached.expansions) + bound_words(p.by_time_limit, b) + pace + LONGER_WORDS;
}

std::string not_decided_text(uint64_t expansions, bool by_time_limit, const Budget& b) {
    return made_words(expansions) + bound_words(by_time_limit, b) + LONGER_WORDS;
}

}  // namespace net::predict
