// network-check's prediction run within a budget of expansions: a run that
// would go on longer is "not decided", with how far it got; a run within
// the budget ends exactly as the program's own run.
#include <gtest/gtest.h>

#include "check/budget.h"
#include "support.h"

namespace net::test {
namespace {

using check::Budget;
using check::BudgetPlatform;
using check::Prediction;

TEST(Budget, RunsWithinItEndAsTheProgramDoes) {
    struct Row {
        const char* label;
        std::string input;
    };
    const Row rows[] = {
        {"typical", crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"})},
        {"not reachable", crlf_lines({"3 1", "3 1 5 1", "1 3"})},
        {"range stop", crlf_lines({"3 1", "1 40000 5 1", "1 3"})},
        {"doubling, 2^21 - 1 expansions", doubling_input(20)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BudgetPlatform os(Budget{uint64_t{1} << 22, 0}, false);
        const Prediction p = check::predict(os, row.input);
        const Outcome direct = run_in_process(row.input);
        ASSERT_TRUE(p.decided);
        EXPECT_EQ(p.result.status, direct.status);
        EXPECT_EQ(os.console, direct.console);
        EXPECT_EQ(os.file("network.out"), direct.out);
        EXPECT_EQ(os.open_handles(), 0);
    }
}

// The budget is looked at each time the search reports, every
// PROGRESS_EVERY expansions: a run stops at the first report at or past it.
TEST(Budget, ALongerRunIsNotDecided) {
    struct Row {
        const char* label;
        uint64_t budget;
        uint64_t reached;
    };
    const Row rows[] = {
        {"one report", PROGRESS_EVERY, PROGRESS_EVERY},
        {"between reports", 3 * uint64_t(PROGRESS_EVERY) / 2, 2 * uint64_t(PROGRESS_EVERY)},
        {"four reports", 4 * uint64_t(PROGRESS_EVERY), 4 * uint64_t(PROGRESS_EVERY)},
    };
    const std::string input = doubling_input(23);  // 2^24 - 1 expansions
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BudgetPlatform os(Budget{row.budget, 0}, false);
        const Prediction p = check::predict(os, input);
        EXPECT_FALSE(p.decided);
        EXPECT_EQ(p.reached.expansions, row.reached);
        EXPECT_GT(p.reached.depth, 0);
        EXPECT_EQ(os.console, "");
        EXPECT_EQ(os.open_handles(), 0);  // the run's files were let go
        const std::string text = check::not_decided_text(p, Budget{row.budget, 0});
        EXPECT_NE(text.find(std::to_string(row.reached) + " expansions"), std::string::npos)
            << text;
    }
}

TEST(Budget, ATimeLimitStopsARunToo) {
    BudgetPlatform os(Budget{UINT64_MAX, 1e-9}, false);
    const Prediction p = check::predict(os, doubling_input(22));
    EXPECT_FALSE(p.decided);
    EXPECT_EQ(p.reached.expansions, uint64_t(PROGRESS_EVERY));
}

}  // namespace
}  // namespace net::test
