#include "predict/budget.h"

#include <cstdio>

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
        throw Exhausted{p, p.expansions < budget_.expansions};
    }
    if (show_) line_.update(p, nullptr, monotonic_ns());
}

namespace {

template <class Run>
Prediction predict_with(BudgetPlatform& os, Run run) {
    Prediction out;
    try {
        out.result = run();
    } catch (const BudgetPlatform::Exhausted& stopped) {
        out.decided = false;
        out.reached = stopped.reached;
        out.by_time_limit = stopped.by_time_limit;
    }
    out.seconds = os.seconds();
    return out;
}

}  // namespace

Prediction predict(BudgetPlatform& os) {
    return predict_with(os, [&] { return run_program(os); });
}

Prediction predict(BudgetPlatform& os, const std::string& bytes) {
    os.put_file(INPUT_NAME, bytes);
    return predict(os);
}

Prediction predict(BudgetPlatform& os, RunObserver& observer) {
    return predict_with(os, [&] { return run_program(os, observer); });
}

std::string not_decided_text(const Prediction& p, const Budget& b) {
    char bound[96];
    if (p.by_time_limit) {
        (void)std::snprintf(bound, sizeof bound, " within the time limit of %g s (--time-limit)",
                            b.seconds);
    } else {
        (void)std::snprintf(bound, sizeof bound, ", the budget of %llu (--budget)",
                            static_cast<unsigned long long>(b.expansions));
    }
    char text[320];
    const double rate = p.seconds > 0 ? double(p.reached.expansions) / p.seconds / 1e6 : 0;
    (void)std::snprintf(text, sizeof text,
                        "not decided: the search made %llu expansions%s, at depth %d, %.1f M "
                        "expansions a second, and the run would take longer",
                        static_cast<unsigned long long>(p.reached.expansions), bound,
                        p.reached.depth, rate);
    return text;
}

}  // namespace net::predict
