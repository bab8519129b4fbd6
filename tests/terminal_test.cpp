// What the programs draw on a terminal 40 columns wide, as a person sees
// it (tmux, from the Debian package of that name, shows it): the progress
// line in a form that fits with its counts and leaves room for the "^C" the
// terminal echoes at a break key, nothing of it left behind, and the line
// erased at the end, for network, the explainer (which Ctrl-C ends at once
// with 130) and the replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/progress_line.h"
#include "support.h"

namespace net::test {
namespace {

// The longest wait for what a person would see at once: a wait ends as
// soon as it is seen, so only a machine loaded far beyond its processors
// comes near it.
constexpr double PATIENCE = 30.0;

constexpr int COLUMNS = 40;
// The widest line: the columns less the "^C" echo and the cursor after it.
constexpr size_t WIDEST = COLUMNS - 3;

std::string dump(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& row : rows) s += "|" + row + "\n";
    return s;
}

TEST(ProgressForms, TheLongestFormThatLeavesRoomForTheEcho) {
    const std::vector<std::string> forms = {"12345678 expansions, depth 9", "12345678 exp.",
                                            "12.3M"};
    struct Row {
        int width;
        std::string line;
    };
    const Row rows[] = {
        {80, "network: 12345678 expansions, depth 9"},
        {40, "network: 12345678 expansions, depth 9"},  // 37 of 40
        {39, "network: 12345678 exp."},
        {25, "network: 12345678 exp."},
        {24, "network: 12.3M"},
        {10, "network"},  // cut short: the last form in the room there is
        {3, ""},
        {0, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(fit_line("network", forms, r.width), r.line) << r.width;
}

// A command on a terminal of COLUMNS columns: what it shows while it runs
// and how it ends.
class OnTerminal {
public:
    // `who` begins the command's line ("network").
    OnTerminal(const std::string& dir, const std::string& command, std::string who)
        : term_(COLUMNS, dir, command), who_(std::move(who)) {}

    bool started() const { return term_.started(); }
    void press_ctrl_c() const { term_.press_ctrl_c(); }
    const Tmux& term() const { return term_; }

    // Waits for a row that satisfies `seen` and returns the last such row,
    // which fits with room for the echo; empty (and a failure) when none
    // comes.
    std::string wait_line(const std::function<bool(const std::string&)>& seen) const {
        std::string row;
        const bool shown = term_.wait_for(PATIENCE, [&](const std::vector<std::string>& rows) {
            for (const std::string& r : rows) {
                if (seen(r)) row = r;
            }
            return !row.empty();
        });
        EXPECT_TRUE(shown) << dump(term_.rows());
        EXPECT_LE(row.size(), WIDEST) << row;
        return row;
    }
    // The first row that matches `line`, the only row written then.
    std::string wait_line(const std::regex& line) const {
        const std::string row =
            wait_line([&](const std::string& r) { return std::regex_match(r, line); });
        EXPECT_EQ(term_.written_rows().size(), 1u) << dump(term_.rows());
        return row;
    }

    // The command ends with `status` and leaves nothing of its line behind,
    // nor an echo of the break key in the middle of a row.  The kernel
    // echoes "^C" after it has sent the signal, so the echo of a key that
    // ends the command at once may land after the line's erasing: then it
    // stands alone before the shell's status, as after any program Ctrl-C
    // ends.
    void expect_end(int status) const {
        EXPECT_EQ(term_.wait_end(2 * PATIENCE), status) << dump(term_.rows());
        for (const std::string& row : term_.written_rows()) {
            EXPECT_EQ(row.find(who_ + ":"), std::string::npos) << row;
            const size_t echo = row.find("^C");
            EXPECT_TRUE(echo == std::string::npos || row.rfind("^C(exit status ", 0) == 0) << row;
        }
    }

private:
    Tmux term_;
    std::string who_;
};

// The line of the run keeps its counts after the first break key, an echo
// leaves nothing behind, and the second break key erases the line.
TEST(TerminalOf40Columns, NetworkBreakKeys) {
    // 2^35 expansions: minutes however fast the search, so only the second
    // break key ends the run (and tmux ends it when the test fails)
    TempDir dir;
    write_file(dir.file("network.inp"), doubling_input(34));
    const OnTerminal run(dir.path(), shell_quoted(network_binary()), "network");
    ASSERT_TRUE(run.started()) << "tmux (Debian package tmux) must be installed";
    run.wait_line(std::regex(R"(network: \d+ expansions.*)"));

    run.press_ctrl_c();
    run.wait_line([](const std::string& row) { return row.rfind("network: ^C", 0) == 0; });
    // redrawn over the echo, which neither wrapped nor stayed
    const std::regex again(R"(network: \^C again: stop; [0-9.]+M.*)");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    run.wait_line(again);

    run.press_ctrl_c();
    run.expect_end(255);
}

// The explainer's prediction run shows the same line; Ctrl-C erases it
// and ends network-check with 130.
TEST(TerminalOf40Columns, ExplainerBreakKey) {
    TempDir dir;
    // 2^32 expansions within a budget above them: far longer than the second
    // the line waits for, however fast the search
    write_file(dir.file("long.inp"), doubling_input(31));
    const OnTerminal run(dir.path(),
                         shell_quoted(NETWORK_CHECK_BINARY) + " --budget 8589934592 long.inp",
                         "network-check");
    ASSERT_TRUE(run.started()) << "tmux (Debian package tmux) must be installed";
    run.wait_line(std::regex(R"(network-check: \d+ expansions.*)"));
    run.press_ctrl_c();
    run.expect_end(130);
}

// The replay's line: the jobs so far and the time taken, then erased
// before the summary, whether the replay comes to its end or Ctrl-C stops
// it (130, the jobs done told).
TEST(TerminalOf40Columns, ReplayLine) {
    constexpr int JOBS = 40;
    struct Row {
        const char* label;
        int steps;  // of each job's doubling input
        bool break_key;
        int status;
        std::string summary;  // the summary's rows, joined
    };
    const Row rows[] = {
        {"to its end", 20, false, 0,
         "40 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided"},
        // jobs of about a tenth of a second or more each
        {"Ctrl-C", 24, true, 130, ", interrupted after "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir tree;
        for (int i = 0; i < JOBS; ++i) {
            const std::string job = tree.file(std::to_string(100 + i));
            std::filesystem::create_directory(job);
            write_file(job + "/network.inp", doubling_input(r.steps));
            write_file(job + "/network.out", doubling_output(r.steps));
        }
        const OnTerminal run(tree.path(),
                             shell_quoted(NETWORK_CHECK_BINARY) + " --replay . --jobs 1",
                             "network-check");
        ASSERT_TRUE(run.started()) << "tmux (Debian package tmux) must be installed";
        const std::regex line(
            R"(network-check: \d+/\d+(, \d+\.\d s| matched, \d+\.\d s)?(, \d+ (s|min) to go)?)");
        run.wait_line([&](const std::string& row) {
            return std::regex_match(row, line) && row.find(" s") != std::string::npos;
        });
        if (r.break_key) run.press_ctrl_c();
        run.expect_end(r.status);
        std::string joined;
        for (const std::string& row : run.term().written_rows()) joined += row;
        EXPECT_NE(joined.find(r.summary), std::string::npos) << dump(run.term().rows());
    }
}

// Ctrl-C during a long job: at once the line says the replay stops after
// the job running and that Ctrl-C again stops it now; the second Ctrl-C
// ends it with the summary of what was done and the command that goes on.
// Before that the line counts the jobs of the whole tree and the time to go.
TEST(TerminalOf40Columns, ReplayStopsAsItSays) {
    TempDir tree;
    for (int i = 0; i < 3; ++i) {
        const std::string job = tree.file(std::to_string(100 + i));
        std::filesystem::create_directory(job);
        // short ones first, then a search of 2^32 expansions
        const int steps = i < 2 ? 24 : 31;
        write_file(job + "/network.inp", doubling_input(steps));
        write_file(job + "/network.out", doubling_output(steps));
    }
    write_file(tree.file("report.jsonl"), "");
    Tmux term(80, tree.path(),
              shell_quoted(NETWORK_CHECK_BINARY) +
                  " --replay . --jobs 1 --budget 8589934592 --report report.jsonl");
    ASSERT_TRUE(term.started()) << "tmux (Debian package tmux) must be installed";
    const auto row_with = [](const std::string& text) {
        return [text](const std::vector<std::string>& shown) {
            return std::any_of(shown.begin(), shown.end(), [&](const std::string& row) {
                return row.find(text) != std::string::npos;
            });
        };
    };
    // the two short jobs done, the long one running: 2 of 3
    ASSERT_TRUE(term.wait_for(PATIENCE, row_with("2/3 jobs"))) << dump(term.rows());
    term.press_ctrl_c();
    EXPECT_TRUE(term.wait_for(PATIENCE, row_with("network-check: stopping after the 1 job "
                                                 "running; Ctrl-C again stops now")))
        << dump(term.rows());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    term.press_ctrl_c();
    EXPECT_EQ(term.wait_end(PATIENCE), 130) << dump(term.rows());
    std::string joined;
    for (const std::string& row : term.written_rows()) joined += row;
    EXPECT_NE(joined.find("2 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not "
                          "decided, interrupted after 2 jobs"),
              std::string::npos)
        << joined;
    EXPECT_NE(joined.find("network-check: to go on: network-check --replay . --budget "
                          "8589934592 --resume report.jsonl"),
              std::string::npos)
        << joined;
    EXPECT_EQ(joined.find("stopping"), std::string::npos) << joined;
}

}  // namespace
}  // namespace net::test
