// network-check under a limit of its address space, run as the built
// command: a file whose findings need more than the memory left ends that
// file with a message and status 2 while the others are checked, and a
// check or a replay reads a huge sparse file through a window, so it needs
// no more memory than a small one and every job is kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace net::test {
namespace {

namespace fs = std::filesystem;

// A limit of the address space far below what reading the big file whole
// needs, and far above what a small check and a replay need.
constexpr rlim_t ADDRESS_LIMIT = rlim_t{400} << 20;
// A limit far below what the findings of a million flawed edge lines need
// (over 300 MiB), and far above what a small check needs.
constexpr rlim_t FINDINGS_LIMIT = rlim_t{128} << 20;
constexpr int FLAWED_LINES = 1000000;

const std::string SMALL = crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"});
const std::string SMALL_OUT = "6.250000 3\r\n1 2 3 ";

// standard_input: a file of dir in place of /dev/null.
CommandRun run_limited(const std::string& dir, const std::vector<std::string>& args,
                       rlim_t address_limit = ADDRESS_LIMIT, const char* standard_input = nullptr) {
    TempDir scratch;
    const std::string out = scratch.file("stdout");
    const std::string err = scratch.file("stderr");
    const pid_t pid = spawn(dir, NETWORK_CHECK_BINARY, "network-check", args, out, err, [=] {
        const struct rlimit limit = {address_limit, address_limit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        if (standard_input && dup2(open(standard_input, O_RDONLY), 0) != 0) _exit(126);
    });
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    CommandRun run;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

// A sparse file of zero bytes, taking no room on the disk.
void make_sparse(const std::string& path, off_t size) {
    write_file(path, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

TEST(UnderAnAddressLimit, AFileTooLargeEndsAloneWithStatusTwo) {
    if (UNDER_ASAN) GTEST_SKIP() << "the address sanitizer cannot run under an address limit";
    TempDir dir;
    // a coefficient that does not convert on every edge line: a finding each
    std::string flawed = "2 " + std::to_string(FLAWED_LINES) + "\r\n";
    for (int i = 0; i < FLAWED_LINES; ++i) flawed += "1 2 1 x\r\n";
    write_file(dir.file("big.inp"), flawed + "1 2\r\n");
    write_file(dir.file("small.inp"), SMALL);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = {"big.inp", "small.inp"};
        if (json) args.insert(args.begin(), {"--format", "json"});
        const CommandRun run = run_limited(dir.path(), args, FINDINGS_LIMIT);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err,
                  "network-check: cannot check 'big.inp': out of memory (the process may not "
                  "have the memory the check needs)\n");
        // the big file answered in the JSON too, as a file not checked
        if (json) {
            EXPECT_EQ(run.out.rfind("{\"schema\":\"network-check-explanation/1.2\",\"file\":"
                                    "\"big.inp\",\"status\":2,\"error\":\"out of memory\"}\n",
                                    0),
                      0u)
                << run.out;
        }
        // the other file is checked as without the limit
        EXPECT_NE(run.out.find(json ? "\"file\":\"small.inp\""
                                    : "small.inp: the run ends "
                                      "normally"),
                  std::string::npos)
            << run.out;
    }
}

// 1 GiB of zero bytes, over twice the limit, named and as standard input:
// one line, of which the run keeps the first characters, and no further
// line.
TEST(UnderAnAddressLimit, ACheckReadsAHugeSparseInputThroughAWindow) {
    if (UNDER_ASAN) GTEST_SKIP() << "the address sanitizer cannot run under an address limit";
    TempDir dir;
    make_sparse(dir.file("big.inp"), off_t{1} << 30);
    const std::string told =
        "warning: not a text file: it holds a NUL byte (the first at byte 0, counting from 0), "
        "which no text holds; the run reads it all the same, as the summary says "
        "[not-a-text-file]\n"
        "the run stops with 201 (\"Runtime error 201 at 0000:00CD.\"): node number 0 used as an "
        "index on line 2 (the start node; the line is missing)\n";
    const CommandRun from_file = run_limited(dir.path(), {"big.inp"});
    EXPECT_EQ(from_file.err, "");
    EXPECT_EQ(from_file.out, "big.inp:1:1: " + told);
    EXPECT_EQ(from_file.status, 3);
    const CommandRun from_input = run_limited(dir.path(), {"-"}, ADDRESS_LIMIT, "big.inp");
    EXPECT_EQ(from_input.err, "");
    EXPECT_EQ(from_input.out, "<stdin>:1:1: " + told);
    EXPECT_EQ(from_input.status, 3);
}

TEST(UnderAnAddressLimit, AReplayReadsAHugeSparseInputThroughAWindow) {
    if (UNDER_ASAN) GTEST_SKIP() << "the address sanitizer cannot run under an address limit";
    TempDir tree;
    for (const char* job : {"a", "b", "c"}) {
        fs::create_directory(tree.file(job));
        write_file(tree.file(std::string(job) + "/network.inp"), SMALL);
        write_file(tree.file(std::string(job) + "/network.out"), SMALL_OUT);
    }
    // 2 GiB of zero bytes, five times the limit: one line, of which the
    // run keeps the first characters, and no further line: the run stops
    make_sparse(tree.file("b/network.inp"), off_t{2} << 30);
    write_file(tree.file("b/network.out"), "");
    const CommandRun run = run_limited(tree.path(), {"--replay", ".", "--jobs", "2"});
    EXPECT_EQ(run.err, "");
    // b's stored network.out is empty, as the stop leaves it: all match
    EXPECT_EQ(run.out,
              "3 matched, 0 differed, 0 without network.out, 0 unreadable, 0 not decided\n");
    EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace net::test
