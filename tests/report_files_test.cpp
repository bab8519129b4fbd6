// The replay's report under faults of its files, planted in-process through
// the report's interface: writes that fail or store less, a lock held by
// another writer or not kept at all, reads that fail, syncs and the clock.
// Whatever happens, the report is the start of the uninterrupted run's
// report in whole lines, and a resume ends with that report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fault_job_files.h"
#include "platform/posix_job_files.h"
#include "replay/replay.h"
#include "replay/report_file.h"
#include "replay/summary.h"
#include "report_fault_files.h"
#include "support.h"
#include "text_lines.h"

namespace net::test {
namespace {

namespace fs = std::filesystem;

// A few jobs of each kind a line can tell: matched, differed, without
// network.out, in nested directories.
void make_tree(const std::string& root) {
    for (const char* job : {"a", "b", "b/c", "d", "e", "f"}) {
        fs::create_directories(root + "/" + job);
        write_file(root + "/" + job + "/network.inp", TYPICAL);
        write_file(root + "/" + job + "/network.out", TYPICAL_OUT);
    }
    write_file(root + "/d/network.out", "6.250000 3\r\n1 2 4 ");
    fs::remove(root + "/e/network.out");
}

std::string read_stream(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, stream)) > 0;) text.append(buf, got);
    (void)std::fclose(stream);
    return text;
}

struct Replayed {
    int status = -1;
    std::string out;
    std::string err;
};

Replayed replay_with(ReportFiles& files, const std::string& dir, const std::string& report,
                     bool resume, unsigned jobs = 2) {
    replay::Options options;
    options.dir = dir;
    options.report = report;
    options.resume = resume;
    options.jobs = jobs;
    options.job_memory = uint64_t{1} << 30;  // one bound whatever the runs at a time
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Replayed r;
    PosixJobFiles job_files;
    r.status = replay::replay(options, out, err, job_files, files);
    r.out = read_stream(out);
    r.err = read_stream(err);
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    const std::vector<std::string_view> lines = lines_with_feeds(text);
    return std::vector<std::string>(lines.begin(), lines.end());
}

std::string first_lines(const std::vector<std::string>& lines, size_t n) {
    std::string text;
    for (size_t i = 0; i < n && i < lines.size(); ++i) text += lines[i];
    return text;
}

class ReportFaults : public ::testing::Test {
protected:
    void SetUp() override {
        tree_ = work_.file("tree");
        report_ = work_.file("report.jsonl");
        make_tree(tree_);
        PosixReportFiles files;
        whole_ = replay_with(files, tree_, report_, false);
        ASSERT_EQ(whole_.status, 1) << whole_.err;
        whole_text_ = read_file(report_);
        whole_lines_ = lines_of(whole_text_);
        ASSERT_EQ(whole_lines_.size(), 8u);  // the first line, six jobs, the end
        fs::remove(report_);
    }

    // Resumed with nothing planted: the uninterrupted run's report and status.
    void expect_resume_ends_as_one_run() {
        PosixReportFiles files;
        const Replayed r = replay_with(files, tree_, report_, true);
        EXPECT_EQ(r.status, whole_.status) << r.err;
        EXPECT_EQ(read_file(report_), whole_text_);
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
                  whole_.out.substr(whole_.out.rfind('\n', whole_.out.size() - 2) + 1))
            << "the same summary line";
    }

    TempDir work_;
    std::string tree_;
    std::string report_;
    Replayed whole_;
    std::string whole_text_;
    std::vector<std::string> whole_lines_;
};

// Each write of the report fails in turn, in each way a disk fails: the run
// stops with status 2 naming the file and the error, the report holds the
// lines before the failed one, whole, and nothing after it; a resume then
// ends as the uninterrupted run did.
TEST_F(ReportFaults, AFailedWriteLeavesTheStartOfTheReportInWholeLines) {
    struct Case {
        const char* label;
        std::vector<ReportFault> faults;  // with nth the line that fails
        std::string error;
        bool torn_left = false;  // the cut back fails too: the torn start of the line stays
        int64_t clock_step_ns = 0;
        bool line_kept = false;  // the failed line was whole: a sync failed after it
    };
    const auto cases = [](int nth) {
        return std::vector<Case>{
            {"no room left", {{ReportOp::APPEND, nth, ENOSPC}}, std::strerror(ENOSPC)},
            {"an I/O error", {{ReportOp::APPEND, nth, EIO}}, std::strerror(EIO)},
            {"a short write, then no room",
             {{ReportOp::APPEND, nth, 0, 9}, {ReportOp::APPEND, nth + 1, ENOSPC}},
             std::strerror(ENOSPC)},
            {"a write that stores nothing", {{ReportOp::APPEND, nth, 0, 0}}, std::strerror(ENOSPC)},
            {"a short write, then no room, and the cut fails",
             {{ReportOp::APPEND, nth, 0, 9},
              {ReportOp::APPEND, nth + 1, ENOSPC},
              // the first cut is the one at the first line, to the lines kept
              {ReportOp::TRUNCATE, 2, EIO}},
             std::strerror(ENOSPC),
             true},
            {"a sync that fails after the line",
             {{ReportOp::SYNC, nth, EIO}},
             std::strerror(EIO),
             false,
             2'000'000'000,
             true},
        };
    };
    for (int nth = 1; nth <= int(whole_lines_.size()); ++nth) {
        for (const Case& c : cases(nth)) {
            SCOPED_TRACE(std::string(c.label) + ", line " + std::to_string(nth));
            fs::remove(report_);
            FaultReportFiles files;
            files.faults = c.faults;
            files.clock_step_ns = c.clock_step_ns;
            // one run at a time: no job starts after the one whose line failed
            const Replayed r = replay_with(files, tree_, report_, false, 1);
            EXPECT_EQ(r.status, 2);
            const size_t jobs = std::min(size_t(std::max(nth - 1, 0)), whole_lines_.size() - 2);
            const std::string stopped = ", interrupted after " + std::to_string(jobs) + " jobs\n";
            if (size_t(nth) < whole_lines_.size()) {
                EXPECT_TRUE(r.out.size() >= stopped.size() &&
                            r.out.compare(r.out.size() - stopped.size(), stopped.size(), stopped) ==
                                0)
                    << r.out;
            }
            // and, when jobs were left, the command that goes on
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                      "network-check: cannot write '" + report_ + "': " + c.error + "\n");
            const size_t kept = size_t(nth) - (c.line_kept ? 0 : 1);
            std::string want = first_lines(whole_lines_, kept);
            if (c.torn_left) want += whole_lines_[kept].substr(0, 9);
            EXPECT_EQ(read_file(report_), want);
            expect_resume_ends_as_one_run();
        }
    }
}

// Once a line has failed, the writer writes no other, even when the disk
// has room again: the report stays the start of the run's report.
TEST(ReportWriter, NoLineAfterAFailedOne) {
    TempDir work;
    const std::string path = work.file("r.jsonl");
    FaultReportFiles files;
    files.faults = {{ReportOp::APPEND, 2, ENOSPC}};
    int file = -1;
    ReportKind kind = ReportKind::ABSENT;
    ASSERT_EQ(files.open(path.c_str(), true, file, kind), 0);
    replay::ReportWriter writer(files, file, 0);
    EXPECT_TRUE(writer.put("first\n"));
    EXPECT_FALSE(writer.put("second\n"));
    EXPECT_FALSE(writer.put("third\n")) << "the disk has room again";
    EXPECT_EQ(writer.error(), ENOSPC);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(read_file(path), "first\n");
}

// An interrupted write goes on, and a short one is followed by the rest:
// nothing is lost and nothing fails.
TEST_F(ReportFaults, InterruptedAndShortWritesLoseNothing) {
    struct Case {
        const char* label;
        std::vector<ReportFault> faults;
    };
    const std::vector<Case> cases = {
        {"interrupted", {{ReportOp::APPEND, 3, EINTR}, {ReportOp::APPEND, 4, EINTR}}},
        {"short", {{ReportOp::APPEND, 1, 0, 1}, {ReportOp::APPEND, 5, 0, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(report_);
        FaultReportFiles files;
        files.faults = c.faults;
        const Replayed r = replay_with(files, tree_, report_, false);
        EXPECT_EQ(r.status, whole_.status) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(report_), whole_text_);
    }
    // and a read of the report to go on from, interrupted, goes on
    write_file(report_, first_lines(whole_lines_, 3));
    FaultReportFiles files;
    files.faults = {{ReportOp::READ, 1, EINTR}};
    const Replayed r = replay_with(files, tree_, report_, true);
    EXPECT_EQ(r.status, whole_.status) << r.err;
    EXPECT_EQ(read_file(report_), whole_text_);
}

// The report reaches the disk at least once a second: with a clock that
// moves two seconds between lines, after each line; with one that stands
// still, after the first line and at the end only.
TEST_F(ReportFaults, TheReportIsSyncedOnceASecond) {
    struct Case {
        const char* label;
        int64_t step_ns;
        int syncs;
    };
    const std::vector<Case> cases = {
        {"two seconds between lines", 2'000'000'000, 9},  // eight lines and the close
        {"no time between lines", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(report_);
        FaultReportFiles files;
        files.clock_step_ns = c.step_ns;
        const Replayed r = replay_with(files, tree_, report_, false);
        EXPECT_EQ(r.status, whole_.status) << r.err;
        EXPECT_EQ(files.syncs, c.syncs);
    }
}

// One writer per report: a second run is refused at once, naming the
// report, and leaves it as it was; where the file system keeps no locks,
// the run goes on with a warning.
TEST_F(ReportFaults, OneWriterPerReport) {
    const std::string started = first_lines(whole_lines_, 4);
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "--resume" : "--report");
        write_file(report_, started);
        PosixReportFiles first;
        int held = -1;
        ReportKind kind = ReportKind::ABSENT;
        ASSERT_EQ(first.open(report_.c_str(), true, held, kind), 0);
        ASSERT_EQ(first.lock(held), 0);
        PosixReportFiles second;
        const Replayed r = replay_with(second, tree_, report_, resume);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "network-check: cannot write '" + report_ + "': another run is writing it\n");
        EXPECT_EQ(read_file(report_), started);
        EXPECT_EQ(first.close(held), 0);
    }
    FaultReportFiles files;
    files.faults = {{ReportOp::LOCK, 1, ENOLCK}};
    const Replayed r = replay_with(files, tree_, report_, true);
    EXPECT_EQ(r.status, whole_.status);
    EXPECT_EQ(r.err, "network-check: cannot lock '" + report_ + "': " + std::strerror(ENOLCK) +
                         "; a second run on it is not refused\n");
    EXPECT_EQ(read_file(report_), whole_text_);
}

// A report that cannot be read is an error, never its end: resume refuses
// it and leaves it as it was, and a summary of it says so.
TEST_F(ReportFaults, AReadErrorIsNotTheEndOfTheReport) {
    const std::string started = first_lines(whole_lines_, 5) + whole_lines_[5].substr(0, 20);
    for (const int error : {EIO, ENOMEM}) {
        for (const int nth : {1, 2}) {
            SCOPED_TRACE(std::string(std::strerror(error)) + ", read " + std::to_string(nth));
            write_file(report_, started);
            const std::string said =
                "network-check: cannot read '" + report_ + "': " + std::strerror(error) + "\n";
            FaultReportFiles files;
            files.faults = {{ReportOp::READ, nth, error}};
            const Replayed r = replay_with(files, tree_, report_, true);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, said);
            EXPECT_EQ(read_file(report_), started);
            FaultReportFiles summary_files;
            summary_files.faults = {{ReportOp::READ, nth, error}};
            std::FILE* out = std::tmpfile();
            std::FILE* err = std::tmpfile();
            EXPECT_EQ(replay::summarize(summary_files, {report_}, false, out, err), 2);
            EXPECT_EQ(read_stream(out), "");
            EXPECT_EQ(read_stream(err), said);
        }
    }
}

// A report begun under the first version's default budget goes on under the
// budget its first line names, not under the default of today (none).
TEST(ReportVersions, AResumedReportOfTheFirstVersionKeepsItsBudget) {
    TempDir work;
    const std::string tree = work.file("tree");
    fs::create_directories(tree + "/a");
    write_file(tree + "/a/network.inp", doubling_input(21));
    write_file(tree + "/a/network.out", doubling_output(21));
    const std::string report = work.file("old.jsonl");
    const std::string first = R"({"schema":"network-check-replay-report/1.0","dir":")" + tree +
                              R"(","shard":{"part":1,"parts":1},)"
                              R"("budget":{"expansions":1000000,"seconds":null}})"
                              "\n";
    write_file(report, first);
    PosixReportFiles files;
    const Replayed r = replay_with(files, tree, report, true);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("a: not decided: the search made 1048576 expansions, the budget of "
                         "1000000 (--budget)"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> lines = lines_of(read_file(report));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], first) << "kept as it was";
    EXPECT_EQ(lines[1].rfind(R"({"schema":"network-check-replay-report/2.1","path":"a",)"
                             R"("outcome":"not-decided")",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(schema_faults("replay-report.schema.json", read_file(report)), "");
    // and without the budget the report names, run to its end
    fs::remove(report);
    const Replayed fresh = replay_with(files, tree, report, false);
    EXPECT_EQ(fresh.status, 0) << fresh.out << fresh.err;
}

// The schema takes every kind of line the replay writes, and rejects a line
// one step outside each pattern, bound and required member.
TEST(ReportSchema, RejectsEachLineOneStepOutside) {
    const std::string v2 = R"({"schema":"network-check-replay-report/2.0",)";
    const std::string v1 = R"({"schema":"network-check-replay-report/1.0",)";
    const std::string v21 = R"({"schema":"network-check-replay-report/2.1",)";
    const std::string sum = R"(,"sum":"0123456789abcdef"})";
    const std::string bounded = R"("dir":"d","shard":{"part":1,"parts":2},)"
                                R"("budget":{"expansions":null,"seconds":null,"memory":1})";
    const std::string by_memory =
        R"("path":"m","outcome":"not-decided","offset":null,"expansions":0,"bound":"memory",)";
    const std::string header = R"("dir":"d","shard":{"part":1,"parts":2},)"
                               R"("budget":{"expansions":null,"seconds":null})";
    const std::string ends = R"("end":{"jobs":3,"matched":1,"differed":1,)"
                             R"("without-network.out":0,"unreadable":1,"not-decided":0})";
    const std::vector<std::string> valid = {
        v2 + header + sum,
        v2 + R"("path":"a","outcome":"matched","offset":null,"expansions":3)" + sum,
        v2 +
            R"("path":"b","outcome":"differed","offset":0,"expansions":0,"stop":{"status":201,"place":"075D"})" +
            sum,
        v2 + R"("path":"c","outcome":"unreadable","offset":null,"reason":"r")" + sum,
        v2 + R"("path":"d","outcome":"not-decided","offset":null,"expansions":5,"bound":"budget")" +
            sum,
        v2 + ends + sum,
        v21 + header + sum,
        v21 + bounded + sum,
        v21 + by_memory + R"("memory":1)" + sum,
        v21 +
            R"("path":"d","outcome":"not-decided","offset":null,"expansions":5,"bound":"budget")" +
            sum,
        v1 + R"("dir":"d","shard":{"part":1,"parts":1},"budget":{"expansions":9,"seconds":2.5}})",
        v1 + R"("path":"a","outcome":"matched","offset":null})",
        v1 + R"("end":{"jobs":0}})",
    };
    struct Case {
        const char* label;
        std::string line;
    };
    const std::vector<Case> invalid = {
        {"a third major version", R"({"schema":"network-check-replay-report/3.0",)" + header + sum},
        {"a version without its minor",
         R"({"schema":"network-check-replay-report/2",)" + header + sum},
        {"a checksum of 15 digits", v2 + header + R"(,"sum":"0123456789abcde"})"},
        {"a checksum of 17 digits", v2 + header + R"(,"sum":"0123456789abcdef0"})"},
        {"a checksum in upper case", v2 + header + R"(,"sum":"0123456789ABCDEF"})"},
        {"version 2 without its checksum", v2 + header + "}"},
        {"version 1 with a checksum", v1 + R"("path":"a","outcome":"matched","offset":null)" + sum},
        {"version 1 without a budget of expansions",
         v1 +
             R"("dir":"d","shard":{"part":1,"parts":1},"budget":{"expansions":null,"seconds":null}})"},
        {"part 0",
         v2 +
             R"("dir":"d","shard":{"part":0,"parts":2},"budget":{"expansions":null,"seconds":null})" +
             sum},
        {"a budget of 0",
         v2 + R"("dir":"d","shard":{"part":1,"parts":2},"budget":{"expansions":0,"seconds":null})" +
             sum},
        {"a time limit of 0",
         v2 + R"("dir":"d","shard":{"part":1,"parts":2},"budget":{"expansions":null,"seconds":0})" +
             sum},
        {"a header without dir",
         v2 + R"("shard":{"part":1,"parts":2},"budget":{"expansions":null,"seconds":null})" + sum},
        {"a header without budget", v2 + R"("dir":"d","shard":{"part":1,"parts":2})" + sum},
        {"a shard without parts",
         v2 + R"("dir":"d","shard":{"part":1},"budget":{"expansions":null,"seconds":null})" + sum},
        {"a budget without seconds",
         v2 + R"("dir":"d","shard":{"part":1,"parts":2},"budget":{"expansions":null})" + sum},
        {"a job run without its expansions",
         v2 + R"("path":"a","outcome":"matched","offset":null)" + sum},
        {"the expansions of a job not run",
         v2 + R"("path":"e","outcome":"without-network.out","offset":null,"expansions":0)" + sum},
        {"the expansions of a matched job in version 1",
         v1 + R"("path":"a","outcome":"matched","offset":null,"expansions":3})"},
        {"a job without offset", v2 + R"("path":"a","outcome":"matched")" + sum},
        {"a job without outcome", v2 + R"("path":"a","offset":null)" + sum},
        {"an unknown outcome", v2 + R"("path":"a","outcome":"lost","offset":null)" + sum},
        {"an offset below 0", v2 + R"("path":"b","outcome":"differed","offset":-1)" + sum},
        {"an offset of a job that matched",
         v2 + R"("path":"a","outcome":"matched","offset":0)" + sum},
        {"unreadable without a reason",
         v2 + R"("path":"c","outcome":"unreadable","offset":null)" + sum},
        {"not decided without expansions",
         v2 + R"("path":"d","outcome":"not-decided","offset":null,"bound":"budget")" + sum},
        {"not decided without bound",
         v2 + R"("path":"d","outcome":"not-decided","offset":null,"expansions":5)" + sum},
        {"an unknown bound",
         v2 + R"("path":"d","outcome":"not-decided","offset":null,"expansions":5,"bound":"b")" +
             sum},
        {"a memory bound in version 2.0", v2 + bounded + sum},
        {"a memory bound of 0", v21 +
                                    R"("dir":"d","shard":{"part":1,"parts":2},)"
                                    R"("budget":{"expansions":null,"seconds":null,"memory":0})" +
                                    sum},
        {"the bound memory in version 2.0", v2 + by_memory + R"("memory":1)" + sum},
        {"the bound memory without the memory",
         v21 + by_memory.substr(0, by_memory.size() - 1) + sum},
        {"the memory of a job 0", v21 + by_memory + R"("memory":0)" + sum},
        {"the bound memory with expansions",
         v21 +
             R"("path":"m","outcome":"not-decided","offset":null,"expansions":5,"bound":"memory","memory":1)" +
             sum},
        {"the memory of a job not decided by it",
         v21 +
             R"("path":"d","outcome":"not-decided","offset":null,"expansions":5,"bound":"budget","memory":1)" +
             sum},
        {"a stop of status 0",
         v2 + R"("path":"b","outcome":"differed","offset":0,"stop":{"status":0,"place":null})" +
             sum},
        {"a stop of status 256",
         v2 + R"("path":"b","outcome":"differed","offset":0,"stop":{"status":256,"place":null})" +
             sum},
        {"a place of three digits",
         v2 + R"("path":"b","outcome":"differed","offset":0,"stop":{"status":201,"place":"075"})" +
             sum},
        {"a place in lower case",
         v2 + R"("path":"b","outcome":"differed","offset":0,"stop":{"status":201,"place":"075d"})" +
             sum},
        {"a stop of a job not run",
         v2 +
             R"("path":"e","outcome":"without-network.out","offset":null,"stop":{"status":201,"place":null})" +
             sum},
        {"an end of version 2 without a count",
         v2 +
             R"("end":{"jobs":3,"matched":1,"differed":1,"without-network.out":0,"unreadable":1})" +
             sum},
        {"a count below 0",
         v2 +
             R"("end":{"jobs":3,"matched":-1,"differed":1,"without-network.out":0,"unreadable":1,"not-decided":0})" +
             sum},
        {"an end of version 1 with counts", v1 + R"("end":{"jobs":0,"matched":0}})"},
        {"an end without jobs", v1 + R"("end":{}})"},
    };
    std::string good;
    for (const std::string& line : valid) good += line + "\n";
    EXPECT_EQ(schema_faults("replay-report.schema.json", good), "");
    std::string bad;
    for (const Case& c : invalid) bad += c.line + "\n";
    const std::string said = schema_faults("replay-report.schema.json", bad);
    for (size_t i = 0; i < invalid.size(); ++i) {
        const std::string place = std::string(":").append(std::to_string(i + 1)).append(": ");
        EXPECT_NE(said.find(place), std::string::npos) << invalid[i].label << " is taken:\n"
                                                       << invalid[i].line;
    }
}

// While a job holds up the printing of those after it, the progress line
// is drawn again, and names the job once it has run over a minute on the
// replay's clock; a job that has not is not named.  The job is held at its
// first read until the terminal shows the line it should.
TEST(ReplayClock, TheProgressLineNamesAJobRunningOverAMinute) {
    TempDir work;
    const std::string tree = work.file("tree");
    fs::create_directories(tree + "/slow");
    write_file(tree + "/slow/network.inp", TYPICAL);
    write_file(tree + "/slow/network.out", TYPICAL_OUT);
    fs::create_directories(tree + "/z");
    write_file(tree + "/z/network.inp", TYPICAL);
    write_file(tree + "/z/network.out", TYPICAL_OUT);
    struct Case {
        const char* label;
        int64_t step_ns;  // at each reading of the clock
        bool named;
    };
    const std::vector<Case> cases = {
        {"the clock moves on 30 s at each reading", 30'000'000'000, true},
        {"the clock stands still", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 24;
        ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
        std::FILE* err = std::fopen(ptsname(terminal), "w");
        ASSERT_NE(err, nullptr);
        std::string seen;
        const auto read_terminal = [&] {
            char buf[4096];
            for (ssize_t got; (got = read(terminal, buf, sizeof buf)) > 0;)
                seen.append(buf, size_t(got));
        };
        // what the line shows while the job is held: its note, or the
        // figures of no job printed yet
        const std::string awaited = c.named ? "; slow running for " : " 0 matched, 0 differed, ";
        FaultJobFiles job_files;
        std::atomic<bool> held{false};
        job_files.before_read = [&](int fd) {
            if (job_files.where_of(fd).find("/slow/") == std::string::npos || held.exchange(true))
                return;
            const auto at_most = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (seen.find(awaited) == std::string::npos &&
                   std::chrono::steady_clock::now() < at_most) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                read_terminal();
            }
        };
        FaultReportFiles clock;
        clock.clock_step_ns = c.step_ns;
        replay::Options options;
        options.dir = tree;
        options.jobs = 2;
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(replay::replay(options, out, err, job_files, clock), 0);
        EXPECT_EQ(read_stream(out),
                  "2 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n");
        read_terminal();
        (void)std::fclose(err);
        close(terminal);
        EXPECT_TRUE(held);
        EXPECT_EQ(seen.find("; slow running for ") != std::string::npos, c.named) << seen;
        // drawn while no job was printed, with or without the total yet
        EXPECT_EQ(seen.rfind("\rnetwork-check: ", 0), 0u) << seen;
        EXPECT_NE(seen.find(" 0 matched, 0 differed, "), std::string::npos) << seen;
    }
}

}  // namespace
}  // namespace net::test
