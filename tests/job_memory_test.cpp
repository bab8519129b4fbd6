// The replay's memory bound of each job: what a run will take foreseen
// from its file before it runs (never less than the run takes), a job over
// the bound not decided and one at it run, the default bound from the
// machine's memory, the bound named in the report and kept by a resume,
// and whole replays under an address-space limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_job_files.h"
#include "input/edge_store.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/report_files.h"
#include "predict/foresight.h"
#include "replay/job.h"
#include "replay/replay.h"
#include "replay/report.h"
#include "replay/text.h"
#include "run/run.h"
#include "support.h"

#if defined(__SANITIZE_THREAD__)
#define JOB_MEMORY_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define JOB_MEMORY_TEST_TSAN 1
#endif
#endif

namespace net::test {
namespace {

// ThreadSanitizer, like AddressSanitizer, cannot start under a limit of
// address space: the tests that set one skip there.
#ifdef JOB_MEMORY_TEST_TSAN
constexpr bool UNDER_TSAN = true;
#else
constexpr bool UNDER_TSAN = false;
#endif

namespace fs = std::filesystem;
using replay::JobResult;
using replay::Verdict;

// Keeps what the run had stored when it ended.
class StoredCount final : public RunObserver {
public:
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    bool watches_search() const override { return false; }
    void finished(Owned<Run>& run, const Stop&) override {
        records = run->network.edges.pool.size();
        claimed = run->network.edge_line_count;
    }

    uint64_t records = 0;
    int64_t claimed = -1;
};

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// A run never stores more edge lines than the file's size and its first
// line allow, and the count the foresight reads from the file's start is
// the one the run reads, on files made to store as many lines as their
// bytes can hold or to read their first line oddly.
TEST(JobMemory, ForeseenEdgeLinesBoundWhatTheRunStores) {
    const std::string shortest = "1 1 \r";  // a line the run stores and goes on from
    const std::string long_line = "1 1 " + std::string(LINE_CAPACITY - 4, 'x');  // no line end
    struct Case {
        const char* label;
        std::string bytes;
        bool full = false;  // of the shortest lines: the bound is close
    };
    const std::vector<Case> cases = {
        {"as many lines as claimed", "5 1000\r" + repeated(shortest, 1000) + "1 5\r", true},
        {"more claimed than the file holds", "5 100000\r" + repeated(shortest, 1000), true},
        {"the last line without its end", "5 100000\r" + repeated(shortest, 999) + "1 1 ", true},
        {"an end-of-text byte", "5 100\r1 1 \x1a" + repeated(shortest, 50)},
        {"zero bytes after a huge claim", "5 2000000000\r" + std::string(10000, '\0')},
        {"lines cut at their length", "5 100\r" + repeated(long_line, 20)},
        {"line feeds alone", "5 1000\n1 1 \n1 1 \n"},
        {"the count past the line's length", "5" + std::string(300, ' ') + "7\r1 1 \r"},
        {"a node count out of range", "5000 3\r1 1 \r1 1 \r"},
        {"a negative count", "5 -3\r1 1 \r1 5\r"},
        {"a claim and nothing after it", "5 9"},
        {"an empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int64_t claimed = predict::claimed_edge_lines(c.bytes);
        MemoryPlatform os;
        os.put_file(INPUT_NAME, c.bytes);
        StoredCount stored;
        (void)run_program(os, stored);
        EXPECT_EQ(claimed, stored.claimed);
        const uint64_t lines = predict::storable_edge_lines(claimed, c.bytes.size());
        EXPECT_LE(stored.records, 2 * lines);
        // of the shortest lines: a fourth more than those stored, the first
        // line's bytes and the two lines beyond them
        if (c.full) {
            EXPECT_LE(lines, stored.records / 2 * 5 / 4 + 4);
        }
    }
}

// The pool's memory at its counts of chunks: the first chunk alone, a large
// block for each pair after it, the table of chunks at its room.
TEST(JobMemory, PoolBytesAtTheChunksEdges) {
    constexpr uint64_t chunk = RecordPool::CHUNK_RECORDS;
    constexpr uint64_t first = RecordPool::CHUNK_BYTES + 16 * sizeof(void*);
    EXPECT_EQ(RecordPool::bytes_for(0), 0u);
    EXPECT_EQ(RecordPool::bytes_for(1), first);
    EXPECT_EQ(RecordPool::bytes_for(chunk), first);
    EXPECT_EQ(RecordPool::bytes_for(chunk + 1), first + LARGE_BLOCK);
    EXPECT_EQ(RecordPool::bytes_for(3 * chunk), first + LARGE_BLOCK);
    EXPECT_EQ(RecordPool::bytes_for(3 * chunk + 1), first + 2 * LARGE_BLOCK);
    // 17 chunks: the table has grown to 32 entries
    EXPECT_EQ(RecordPool::bytes_for(16 * chunk + 1),
              RecordPool::CHUNK_BYTES + 8 * LARGE_BLOCK + 32 * sizeof(void*));
}

// The job in directory name of root, replayed in-process under the bound.
JobResult replay_bounded(const std::string& root, const std::string& name, uint64_t bound) {
    PosixJobFiles files;
    replay::JobPlace place{files, host_clock(), -1, {}, false, bound};
    EXPECT_EQ(files.open_root(root, place.root_fd), 0);
    EXPECT_EQ(files.where(place.root_fd, place.root_path), 0);
    JobResult result = replay::replay_job(place, name);
    EXPECT_EQ(files.close(place.root_fd), 0);
    return result;
}

void make_job(const std::string& dir, const std::string& input, const std::string& output) {
    fs::create_directories(dir);
    write_file(dir + "/network.inp", input);
    write_file(dir + "/network.out", output);
}

// A job foreseen to take one byte more than its bound is not decided, and
// not run; at the bound it runs.  A small file claiming a huge count is
// bounded by its size, and runs.
TEST(JobMemory, AJobOverItsBoundIsNotDecidedOneAtItRuns) {
    TempDir tree;
    const std::string big_claim = crlf_lines({"3 2000000000", "1 2 10 0.5 ", "1 3"});
    make_job(tree.file("typical"), TYPICAL, TYPICAL_OUT);
    make_job(tree.file("claims"), big_claim, run_in_process(big_claim).out);
    for (const auto& [name, input] : {std::pair{"typical", TYPICAL}, {"claims", big_claim}}) {
        SCOPED_TRACE(name);
        const uint64_t needed =
            replay::job_memory(predict::claimed_edge_lines(input), input.size());
        const JobResult at = replay_bounded(tree.path(), name, needed);
        EXPECT_EQ(int(at.verdict), int(Verdict::MATCHED)) << at.reason;
        EXPECT_EQ(at.needed_memory, 0u);
        const JobResult over = replay_bounded(tree.path(), name, needed - 1);
        EXPECT_EQ(int(over.verdict), int(Verdict::NOT_DECIDED));
        EXPECT_EQ(over.needed_memory, needed);
        EXPECT_EQ(over.expansions, 0u);
        const std::string line = without_sums(replay::job_line(over));
        EXPECT_NE(line.find(R"("expansions":0,"bound":"memory","memory":)" +
                            std::to_string(needed) + "}"),
                  std::string::npos)
            << line;
        EXPECT_EQ(schema_faults("replay-report.schema.json", replay::job_line(over)), "");
    }
    // the two edge lines of the big claim's file cost no more than a chunk
    const uint64_t claims = replay::job_memory(2000000000, big_claim.size());
    EXPECT_LT(claims, 2 * RecordPool::CHUNK_BYTES);
}

struct Replayed {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_stream(std::FILE* stream) {
    std::rewind(stream);
    std::string text;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, stream)) > 0) text.append(buf, n);
    std::fclose(stream);
    return text;
}

Replayed replay_with(const replay::Options& options, JobFiles& files) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    PosixReportFiles report_files;
    Replayed r;
    r.status = replay::replay(options, out, err, files, report_files);
    r.out = read_stream(out);
    r.err = read_stream(err);
    return r;
}

// A tree of a small job and a larger one, between which a bound can fall.
class BoundTree : public ::testing::Test {
protected:
    void SetUp() override {
        make_job(tree_.file("a"), TYPICAL, TYPICAL_OUT);
        // 70000 edge lines: a second chunk of records, so a large block more
        larger_ = "3 70000\r\n" + repeated("1 2 10 0.5 \r\n", 70000) + "1 3\r\n";
        make_job(tree_.file("b"), larger_, run_in_process(larger_).out);
        make_job(tree_.file("c"), TYPICAL, TYPICAL_OUT);
        small_need_ = replay::job_memory(2, TYPICAL.size());
        larger_need_ = replay::job_memory(70000, larger_.size());
        ASSERT_LT(small_need_, larger_need_);
        report_ = work_.file("report.jsonl");
    }

    replay::Options options(unsigned jobs, uint64_t job_memory, bool resume = false) const {
        replay::Options o;
        o.dir = tree_.path();
        o.jobs = jobs;
        o.job_memory = job_memory;
        o.report = report_;
        o.resume = resume;
        return o;
    }

    std::vector<std::string> report_lines() const {
        std::vector<std::string> lines;
        std::string text = read_file(report_);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at + 1));
            at = end + 1;
        }
        return lines;
    }

    TempDir tree_;
    TempDir work_;
    std::string larger_;
    uint64_t small_need_ = 0;
    uint64_t larger_need_ = 0;
    std::string report_;
};

// By default the bound is the machine's memory shared among the runs at a
// time, named in the report's first line; with no memory known, none.
TEST_F(BoundTree, TheDefaultIsTheMachinesMemorySharedAmongTheRuns) {
    struct Case {
        const char* label;
        uint64_t machine;
        unsigned jobs;
        std::string named;  // the first line's budget, from its memory on
        std::string summary;
        size_t read_limit = 0;
        unsigned cpus = 4;  // the runs at a time when jobs is 0
    };
    const uint64_t between = (small_need_ + larger_need_) / 2;
    const std::string both = "3 matched, 0 differed, 0 without network.out, 0 unreadable, "
                             "0 not decided\n";
    const std::string small = "2 matched, 0 differed, 0 without network.out, 0 unreadable, "
                              "1 not decided\n";
    const std::vector<Case> cases = {
        {"room for both", 4 * larger_need_, 4, R"("memory":)" + std::to_string(larger_need_) + "}",
         both},
        {"room for the small ones", 3 * between, 3, R"("memory":)" + std::to_string(between) + "}",
         small},
        // the first line read in pieces is read whole
        {"reads of 3 bytes", 3 * between, 3, R"("memory":)" + std::to_string(between) + "}", small,
         3},
        {"no memory known", 0, 2, R"("seconds":null})", both},
        // no --jobs: as many runs as the CPUs the replay may use
        {"runs for the CPUs", 3 * between, 0, R"("memory":)" + std::to_string(between) + "}", small,
         0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FaultJobFiles files;
        files.memory_bytes = c.machine;
        files.read_limit = c.read_limit;
        files.cpu_count = c.cpus;
        const Replayed r = replay_with(options(c.jobs, 0), files);
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out << r.err;
        const std::string first = without_sums(report_lines().at(0));
        EXPECT_NE(first.find(c.named + "}\n"), std::string::npos) << first;
    }
}

// A resume goes on under the bound its report names, whatever the default
// would be now; a bound given must be the same; a report of 2.0, naming
// none, goes on under the default.
TEST_F(BoundTree, AResumeGoesOnUnderTheReportsBound) {
    const uint64_t between = (small_need_ + larger_need_) / 2;
    FaultJobFiles files;
    files.memory_bytes = uint64_t{64} << 30;
    const Replayed whole = replay_with(options(2, between), files);
    EXPECT_EQ(whole.status, 4) << whole.err;
    EXPECT_NE(whole.out.find("b: not decided: its run would take up to " +
                             std::to_string(larger_need_) + " bytes, more than the bound of " +
                             std::to_string(between) + " bytes a job (--job-memory)\n"),
              std::string::npos)
        << whole.out;
    const std::string whole_text = read_file(report_);
    EXPECT_EQ(schema_faults("replay-report.schema.json", whole_text), "");
    const std::vector<std::string> lines = report_lines();
    ASSERT_EQ(lines.size(), 5u);

    write_file(report_, lines[0] + lines[1]);
    const Replayed resumed = replay_with(options(2, 0, true), files);
    EXPECT_EQ(resumed.status, 4) << resumed.err;
    EXPECT_EQ(read_file(report_), whole_text);

    write_file(report_, lines[0] + lines[1]);
    const Replayed other = replay_with(options(2, between + 1, true), files);
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "network-check: " + report_ + ":1: a report of the memory bound of " +
                             std::to_string(between) + " bytes a job, not " +
                             std::to_string(between + 1) + "\n");
    EXPECT_EQ(read_file(report_), lines[0] + lines[1]) << "left as it was";

    // the same first line in version 2.0, without a bound, sealed anew
    replay::RunKey key{tree_.path(), {}, {replay::NO_EXPANSION_BUDGET, 0}, 0};
    std::string header = replay::header_line(key);
    header.replace(header.find("/2.1"), 4, "/2.0");
    const size_t sum_at = header.find(R"(,"sum":")");
    char sum[17];
    (void)std::snprintf(
        sum, sizeof sum, "%016llx",
        static_cast<unsigned long long>(replay::fnv1a_64(header.substr(0, sum_at))));
    header.replace(sum_at + 8, 16, sum);
    write_file(report_, header + lines[1]);
    const Replayed old = replay_with(options(2, 0, true), files);
    EXPECT_EQ(old.status, 0) << old.out << old.err;
    EXPECT_EQ(read_file(report_).substr(0, header.size() + lines[1].size()), header + lines[1]);
    EXPECT_EQ(schema_faults("replay-report.schema.json", read_file(report_)), "");
}

// network-check --replay DIR with args, under a limit of address space.
CommandRun replay_limited(const std::string& dir, std::vector<std::string> args, rlim_t limit) {
    args.insert(args.begin(), {"--replay", dir});
    TempDir scratch;
    const std::string out = scratch.file("stdout");
    const std::string err = scratch.file("stderr");
    const pid_t pid =
        spawn(scratch.path(), NETWORK_CHECK_BINARY, "network-check", args, out, err, [limit] {
            obey_file_modes();
            const struct rlimit both = {limit, limit};
            if (setrlimit(RLIMIT_AS, &both) != 0) _exit(126);
        });
    CommandRun run;
    run.status = wait_exit(pid).status;
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

// Under a limit of address space far below what the huge job's records
// need, the default bound keeps it from running (not decided, for its
// memory), and every small job is run and kept.  A bound given above what
// the limit leaves makes its run find no memory: the replay's shortage,
// which stops it with the jobs before kept, never the job's verdict.
TEST(JobMemoryCommand, UnderAnAddressLimitTheHugeJobIsNotDecided) {
    if (UNDER_ASAN || UNDER_TSAN)
        GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
    constexpr rlim_t LIMIT = rlim_t{200} << 20;
    constexpr int HUGE_LINES = 5'000'000;  // 160 MB of records
    TempDir tree;
    chmod(tree.path().c_str(), 0755);
    for (const char* side : {"a", "s"}) {
        for (int i = 10; i < 20; ++i) {
            const std::string name = std::string(side) + std::to_string(i);
            make_job(tree.file(name), TYPICAL, TYPICAL_OUT);
        }
    }
    const std::string huge =
        "5 " + std::to_string(HUGE_LINES) + "\r" + repeated("1 1 \r", HUGE_LINES) + "1 5\r";
    make_job(tree.file("huge"), huge, "0 0\r\n");

    const CommandRun bounded = replay_limited(tree.path(), {"--jobs", "2"}, LIMIT);
    EXPECT_EQ(bounded.status, 4) << bounded.err;
    const std::string bound = std::to_string(uint64_t(LIMIT) / 2);
    const std::string needed = std::to_string(replay::job_memory(HUGE_LINES, huge.size()));
    EXPECT_EQ(bounded.out, "huge: not decided: its run would take up to " + needed +
                               " bytes, more than the bound of " + bound +
                               " bytes a job (--job-memory)\n"
                               "20 matched, 0 differed, 0 without network.out, 0 unreadable, "
                               "1 not decided\n");
    EXPECT_EQ(bounded.err, "");

    const CommandRun short_of_memory =
        replay_limited(tree.path(), {"--jobs", "2", "--job-memory", "1G"}, LIMIT);
    EXPECT_EQ(short_of_memory.status, 2);
    EXPECT_EQ(short_of_memory.out, "10 matched, 0 differed, 0 without network.out, 0 unreadable, "
                                   "0 not decided, interrupted after 10 jobs\n");
    EXPECT_EQ(short_of_memory.err,
              "network-check: cannot run huge/network.inp: Cannot allocate memory (the memory "
              "the process may have is used up)\n");
}

}  // namespace
}  // namespace net::test
