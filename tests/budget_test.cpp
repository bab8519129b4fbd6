// network-check's prediction run within a budget of expansions: a run that
// would go on longer is "not decided", with how far it got; a run within
// the budget ends exactly as the program's own run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "check/check.h"
#include "predict/budget.h"
#include "run/run.h"
#include "support.h"

namespace net::test {
namespace {

using predict::Budget;
using predict::BudgetPlatform;
using predict::Prediction;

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
        const Prediction p = predict::predict(os, row.input);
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
        const Prediction p = predict::predict(os, input);
        EXPECT_FALSE(p.decided);
        EXPECT_EQ(p.reached.expansions, row.reached);
        EXPECT_GT(p.reached.depth, 0);
        EXPECT_EQ(os.console, "");
        EXPECT_EQ(os.open_handles(), 0);  // the run's files were let go
        EXPECT_FALSE(p.by_time_limit);
        const std::string text = predict::not_decided_text(p, Budget{row.budget, 0});
        EXPECT_NE(text.find(std::to_string(row.reached) + " expansions, the budget of " +
                            std::to_string(row.budget) + " (--budget), at depth"),
                  std::string::npos)
            << text;
    }
}

// A clock that moves on step_ns at each reading, from 0.
struct SteppingClock final : Clock {
    explicit SteppingClock(int64_t step) : step_ns(step) {}
    int64_t now_ns() override { return now += step_ns; }
    int64_t step_ns;
    int64_t now = 0;
};

// The time limit is on the run's clock, read once as the run begins and
// once at each report of the search: a run stops at the first report at
// or past the limit.
TEST(Budget, ATimeLimitStopsARunToo) {
    struct Row {
        const char* label;
        double seconds;
        int64_t step_ns;
        uint64_t reports;  // the run stops at this one; 0: it ends
    };
    constexpr int64_t SECOND = 1'000'000'000;
    const Row rows[] = {
        {"1 s at 1 s a report", 1, SECOND, 1},
        {"3 s at 1 s a report", 3, SECOND, 3},
        {"2.5 s at 1 s a report", 2.5, SECOND, 3},
        {"3 s at half a second a report", 3, SECOND / 2, 6},
        {"a clock that stands still", 1, 0, 0},
    };
    const std::string input = doubling_input(22);  // 2^23 - 1 expansions, 7 reports
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Budget budget{UINT64_MAX, row.seconds};
        SteppingClock clock(row.step_ns);
        BudgetPlatform os(budget, false, clock);
        const Prediction p = predict::predict(os, input);
        EXPECT_EQ(p.decided, row.reports == 0);
        if (p.decided) continue;
        EXPECT_TRUE(p.by_time_limit);
        const uint64_t reached = row.reports * PROGRESS_EVERY;
        EXPECT_EQ(p.reached.expansions, reached);
        const std::string text = predict::not_decided_text(p, budget);
        char limit[64];
        std::snprintf(limit, sizeof limit, " within the time limit of %g s (--time-limit)",
                      row.seconds);
        EXPECT_NE(text.find(std::to_string(reached) + " expansions" + limit + ", at depth"),
                  std::string::npos)
            << text;
    }
}

// The end of a budget is a stop the run delivers like the others, but one
// the program never comes to: the observer is handed the run, its network
// read and marked whole, and the stop path prints nothing and gives no
// break status, even with the break flag up.  The break key itself, from
// the same place in the search, still ends the run with 255.
// A memory platform whose search reports end the run, by the budget or by
// the break key, with the break flag up all the while.
struct Cut final : MemoryPlatform {
    bool by_budget = true;
    bool break_requested() override { return true; }
    void progress(const Progress&) override {
        if (by_budget) end_of_budget();
        break_now();
    }
};

struct KeepRun final : RunObserver {
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    void finished(Owned<net::Run>& run, const Stop& stop) override {
        kept = std::move(run);
        ending = stop;
    }
    Owned<net::Run> kept;
    Stop ending{};
};

TEST(Budget, ItsEndNeverReachesTheStopMessageOrTheBreakStatus) {
    const std::string input = doubling_input(20);
    Cut os;
    os.put_file("network.inp", input);
    KeepRun keep;
    const RunResult r = run_program(os, keep);
    EXPECT_TRUE(r.out_of_budget);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(os.console, "");
    EXPECT_EQ(os.file("network.out"), "");  // its buffer never written
    ASSERT_TRUE(keep.kept);
    EXPECT_EQ(keep.ending.kind, StopKind::BUDGET);
    EXPECT_EQ(keep.kept->network.edge_line_count, 2 * 20);
    EXPECT_TRUE(keep.kept->reach.reaches_end[keep.kept->network.start]);

    Cut broken;
    broken.by_budget = false;
    broken.put_file("network.inp", input);
    const RunResult b = run_program(broken);
    EXPECT_FALSE(b.out_of_budget);
    EXPECT_EQ(b.status, STATUS_BREAK);
    EXPECT_FALSE(b.message);
}

// The built network-check: its exit status and standard output.
CommandRun network_check(const std::string& dir, const std::vector<std::string>& args) {
    return run_to_end(dir, NETWORK_CHECK_BINARY, "network-check", args);
}

// A file whose run would go on past the budget: status 4, "not decided",
// and how far the search got; within the budget the same file reads as the
// run ends.
TEST(BudgetCommand, AFileOverTheBudgetIsNotDecided) {
    TempDir dir;
    write_file(dir.file("long.inp"), doubling_input(22));  // 2^23 - 1 expansions
    const CommandRun over = network_check(dir.path(), {"--budget", "2000000", "long.inp"});
    EXPECT_EQ(over.status, 4);
    EXPECT_NE(over.out.find("the run is not decided: the search made 2097152 expansions, the "
                            "budget of 2000000 (--budget), at depth "),
              std::string::npos)
        << over.out;
    EXPECT_EQ(over.err, "");  // no terminal: no progress line

    const CommandRun within = network_check(dir.path(), {"--budget", "9000000", "long.inp"});
    EXPECT_EQ(within.status, 0) << within.out;
    EXPECT_NE(within.out.find("the run ends normally: route of 23 nodes, value 65535.000000"),
              std::string::npos)
        << within.out;

    const CommandRun timed = network_check(dir.path(), {"--time-limit", "0.000001", "long.inp"});
    EXPECT_EQ(timed.status, 4);
    EXPECT_NE(timed.out.find(" expansions within the time limit of 1e-06 s (--time-limit), at "),
              std::string::npos)
        << timed.out;

    for (const char* bad : {"0", "-1", "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(network_check(dir.path(), {"--budget", bad, "long.inp"}).status, 2);
        EXPECT_EQ(network_check(dir.path(), {"--time-limit", bad, "long.inp"}).status, 2);
    }
}

// A replay gives each job the same budget: a job over it is not decided,
// counted at the end of the summary line and told in the report; the
// replay then ends with 1.
TEST(BudgetCommand, AReplayedJobOverTheBudgetIsNotDecided) {
    TempDir dir;
    const std::string jobs = dir.file("jobs");
    ::mkdir(jobs.c_str(), 0755);
    ::mkdir((jobs + "/long").c_str(), 0755);
    ::mkdir((jobs + "/short").c_str(), 0755);
    write_file(jobs + "/long/network.inp", doubling_input(22));
    write_file(jobs + "/long/network.out", doubling_output(22));
    const std::string typical = crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"});
    write_file(jobs + "/short/network.inp", typical);
    write_file(jobs + "/short/network.out", run_in_process(typical).out);

    const CommandRun over =
        network_check(dir.path(), {"--replay", "jobs", "--budget", "2000000", "--job-memory", "64M",
                                   "--report", "report.jsonl"});
    EXPECT_EQ(over.status, 4);
    EXPECT_EQ(over.out,
              "long: not decided: the search made 2097152 expansions, the budget of 2000000 "
              "(--budget), and the run would take longer\n"
              "1 matched, 0 differed, 0 without network.out, 0 unreadable, 1 not decided\n");
    const std::string schema = R"({"schema":"network-check-replay-report/2.1",)";
    EXPECT_EQ(
        without_sums(read_file(dir.file("report.jsonl"))),
        schema +
            R"("dir":"jobs","shard":{"part":1,"parts":1},"budget":{"expansions":2000000,"seconds":null,"memory":67108864}})"
            "\n" +
            schema +
            R"("path":"long","outcome":"not-decided","offset":null,"expansions":2097152,"bound":"budget"})"
            "\n" +
            schema +
            R"("path":"short","outcome":"matched","offset":null,"expansions":3})"
            "\n" +
            schema +
            R"("end":{"jobs":2,"matched":1,"differed":0,"without-network.out":0,"unreadable":0,"not-decided":1}})"
            "\n");

    // without a budget each job runs to its end, and its line says what it took
    const CommandRun within =
        network_check(dir.path(), {"--replay", "jobs", "--report", "whole.jsonl"});
    EXPECT_EQ(within.status, 0) << within.out;
    EXPECT_EQ(within.out,
              "2 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n");
    EXPECT_NE(without_sums(read_file(dir.file("whole.jsonl")))
                  .find(R"("path":"long","outcome":"matched","offset":null,"expansions":)" +
                        std::to_string(doubling_expansions(22)) + "}\n"),
              std::string::npos);
}

}  // namespace
}  // namespace net::test
