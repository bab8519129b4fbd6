// The built program against real failures of the host: missing and odd
// files, a full device, a file size limit hit in the middle of the result,
// the break key while a read blocks, memory and stack limits.  Every run
// is made in a fresh temporary directory.  The faults are ones that a run as
// root cannot get around (no permission bits).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support.h"

namespace net::test {
namespace {

namespace fs = std::filesystem;

// A straight route 1 -> 2 -> ... -> n, every edge of capacity 5 and
// coefficient 1, and the output it gives.
std::string chain_input(int n) { return chain(n, 5); }
std::string chain_output(int n) { return route_out("5.000000", n); }

// True when the text is exactly the run-time error message for `status`,
// place included.
bool is_message(const std::string& console, int status) {
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at 0000:", status);
    if (console.size() != 33 || console.compare(0, 26, head) != 0) return false;
    for (size_t i = 26; i < 30; ++i) {
        const char c = console[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return console.compare(30, 3, ".\r\n") == 0;
}

// The built program started by hand in a directory, its standard output and
// error going to files there.  `child_setup` runs in the child between fork
// and exec, to set limits and signal dispositions the program inherits.
pid_t start_program(const TempDir& dir, const std::function<void()>& child_setup) {
    return spawn(dir.path(), network_binary(), "network", {}, dir.file("stdout"),
                 dir.file("stderr"), child_setup);
}

struct Ended {
    bool exited = false;  // false: killed by a signal
    int status = -1;
    std::string console;
    std::string errors;
};

Ended wait_program(const TempDir& dir, pid_t pid) {
    const Exit x = wait_exit(pid);
    Ended e;
    if (x.status < 0) return e;
    e.exited = x.exited;
    e.status = x.status;
    e.console = read_file(dir.file("stdout"));
    e.errors = read_file(dir.file("stderr"));
    return e;
}

Ended run_in(const TempDir& dir, const std::function<void()>& child_setup = {}) {
    return wait_program(dir, start_program(dir, child_setup));
}

// The program exited by itself with `status`: the run-time error message on
// standard output after a failure stop, nothing after a normal end or a
// break, and nothing on standard error.
void expect_ended(const Ended& e, int status) {
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, status);
    if (status == 0 || status == 255)
        EXPECT_EQ(e.console, "");
    else
        EXPECT_TRUE(is_message(e.console, status)) << "console: " << e.console;
    EXPECT_EQ(e.errors, "");
}

// For the child only: a failed setrlimit ends it with a status no run gives.
void limit(int resource, rlim_t bytes) {
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = bytes;
    if (setrlimit(resource, &rl) != 0) _exit(126);
}

// What network.out must be after a run.
struct OutState {
    enum { ABSENT, BYTES, DIRECTORY } kind;
    std::string bytes;
};

void expect_out(const TempDir& dir, const OutState& want) {
    const std::string path = dir.file("network.out");
    switch (want.kind) {
        case OutState::ABSENT: EXPECT_FALSE(fs::exists(fs::symlink_status(path))); break;
        case OutState::BYTES:
            EXPECT_TRUE(fs::is_regular_file(path));
            EXPECT_EQ(read_file(path), want.bytes);
            break;
        case OutState::DIRECTORY: EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))); break;
    }
}

struct FileCase {
    const char* label;
    std::optional<std::string> input;  // nullopt: no network.inp
    std::function<void(const TempDir&)> prepare;
    int status;
    OutState out;
};

TEST(HostFaults, FilesThatCannotBeUsed) {
    const auto nothing = [](const TempDir&) {};
    const std::string kept = "kept from before\r\n";
    const FileCase cases[] = {
        {"normal end", TYPICAL, nothing, 0, {OutState::BYTES, TYPICAL_OUT}},
        {"network.inp missing", std::nullopt, nothing, 2, {OutState::ABSENT, ""}},
        {"network.inp missing, network.out there",
         std::nullopt,
         [&](const TempDir& d) { write_file(d.file("network.out"), kept); },
         2,
         {OutState::BYTES, kept}},
        {"network.inp empty", std::string(), nothing, 201, {OutState::BYTES, ""}},
        {"network.inp a directory",
         std::nullopt,
         [](const TempDir& d) { fs::create_directory(d.file("network.inp")); },
         5,
         {OutState::ABSENT, ""}},
        {"network.out a directory",
         TYPICAL,
         [](const TempDir& d) { fs::create_directory(d.file("network.out")); },
         5,
         {OutState::DIRECTORY, ""}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        if (c.input) write_file(dir.file("network.inp"), *c.input);
        c.prepare(dir);
        const Ended e = run_in(dir);
        expect_ended(e, c.status);
        expect_out(dir, c.out);
        const std::string inp = dir.file("network.inp");
        if (c.input)
            EXPECT_EQ(read_file(inp), *c.input);
        else
            EXPECT_EQ(fs::exists(inp), fs::is_directory(inp));  // absent, or still the directory
    }
}

// Every write to a full device stores nothing: the first piece of the
// result, handed over at the close of G, fails as a full disk.
TEST(HostFaults, ResultToAFullDevice) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no full device on this host";
    TempDir dir;
    write_file(dir.file("network.inp"), TYPICAL);
    fs::create_symlink("/dev/full", dir.file("network.out"));
    const Ended e = run_in(dir);
    EXPECT_EQ(e.status, 101);
    EXPECT_TRUE(is_message(e.console, 101)) << "console: " << e.console;
    EXPECT_EQ(e.errors, "");
    EXPECT_EQ(read_file(dir.file("network.inp")), TYPICAL);
}

// A file size limit of 300 bytes: two whole pieces go through, the third
// stores 44 of its 128 bytes, and the run stops as on a full disk.
TEST(HostFaults, DiskFillsWhileTheResultIsWritten) {
    const int n = 200;
    const std::string input = chain_input(n);
    const std::string full = chain_output(n);
    ASSERT_GT(full.size(), 600u);

    TempDir clean;
    write_file(clean.file("network.inp"), input);
    const Ended c = run_in(clean);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(read_file(clean.file("network.out")), full);

    // with the signal of the limit ignored by the caller, and with its
    // default action (the program must not be killed by it either)
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
        TempDir dir;
        write_file(dir.file("network.inp"), input);
        const Ended e = run_in(dir, [ignored] {
            std::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
            limit(RLIMIT_FSIZE, 300);
        });
        expect_ended(e, 101);
        EXPECT_EQ(read_file(dir.file("network.out")), full.substr(0, 300));
        EXPECT_EQ(read_file(dir.file("network.inp")), input);
    }
}

// Opens the writing end of a FIFO once the program has opened its reading
// end; -1 when it does not within a few seconds.
int open_fifo_writer(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The break key while the program waits for input: the read goes on, the
// run completes, and it ends with 255 and no message.
TEST(HostFaults, BreakKeyWhileAReadBlocks) {
    const int n = 40;
    const std::string input = chain_input(n);
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("network.inp").c_str(), 0600), 0);
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);  // the program may end early
    const pid_t pid = start_program(dir, {});
    const int fd = open_fifo_writer(dir.file("network.inp"));
    if (fd < 0) {
        kill(pid, SIGKILL);
        wait_program(dir, pid);
        std::signal(SIGPIPE, old_pipe);
        FAIL() << "the program never opened network.inp";
    }
    const size_t half = input.size() / 2;
    EXPECT_TRUE(write_all(fd, input.substr(0, half)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // blocked in a read now
    EXPECT_EQ(kill(pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(write_all(fd, input.substr(half)));
    close(fd);
    const Ended e = wait_program(dir, pid);
    std::signal(SIGPIPE, old_pipe);
    expect_ended(e, 255);
    EXPECT_EQ(read_file(dir.file("network.out")), chain_output(n));
}

// Millions of edge lines under a 64 MiB address space: the edge records run
// out of memory and the run stops with 203 before anything is written.
TEST(HostFaults, EdgeRecordsRunOutOfMemory) {
    if (UNDER_ASAN) GTEST_SKIP() << "the address sanitizer cannot run under an address limit";
    const int lines = 4'000'000;  // 128 MB of records, twice the limit
    std::string input = "2 " + std::to_string(lines) + "\r\n";
    const std::string edge = "1 2 1 1\r\n";
    input.reserve(input.size() + edge.size() * size_t(lines) + 8);
    for (int i = 0; i < lines; ++i) input += edge;
    input += "1 2\r\n";
    TempDir dir;
    write_file(dir.file("network.inp"), input);
    input.clear();
    const Ended e = run_in(dir, [] { limit(RLIMIT_AS, rlim_t{64} << 20); });
    expect_ended(e, 203);
    expect_out(dir, {OutState::BYTES, ""});
}

// The search's depth bound holds under a small native stack: 709 nested
// expansions are searched, the 710th stops with 202, and neither crashes.
// However little memory there is, the program ends by itself: with 203 and
// its message when a table or an edge record cannot be had, or normally.
// Short of memory, the run-time's own reserve for exceptions is missing too,
// and an allocation through operator new (even its nothrow form) then ends
// the process by abort; the sweep walks the address limit up from where the
// program can just be loaded to where it runs, through every allocation.
TEST(HostFaults, EveryAddressLimitEndsByItself) {
    if (UNDER_ASAN) GTEST_SKIP() << "the address sanitizer cannot run under an address limit";
    constexpr rlim_t KIB = 1024;
    constexpr rlim_t STEP = 8 * KIB;
    const std::string input = chain_input(200);  // 200 records beside the run's tables
    int stops = 0;
    int normal = 0;
    for (rlim_t as = 4096 * KIB; as <= 16384 * KIB && normal == 0; as += STEP) {
        SCOPED_TRACE("address limit " + std::to_string(as / KIB) + " KiB");
        TempDir dir;
        write_file(dir.file("network.inp"), input);
        const Ended e = run_in(dir, [as] { limit(RLIMIT_AS, as); });
        // 127: the loader could not map the program's libraries; it never ran
        if (e.exited && e.status == 127) continue;
        ASSERT_TRUE(e.exited) << "killed by signal " << e.status - 128 << "; " << e.errors;
        if (e.status == 203) {
            expect_ended(e, 203);
            ++stops;
        } else {
            expect_ended(e, 0);
            expect_out(dir, {OutState::BYTES, chain_output(200)});
            ++normal;
        }
    }
    EXPECT_GT(stops, 0);
    EXPECT_EQ(normal, 1);
}

TEST(HostFaults, DeepRouteUnderASmallStack) {
    struct Row {
        const char* label;
        int nodes;
        int status;
        std::string out;
    };
    const Row rows[] = {
        {"709 nodes", 709, 0, chain_output(709)},
        {"710 nodes", 710, 202, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        write_file(dir.file("network.inp"), chain_input(r.nodes));
        const Ended e = run_in(dir, [] { limit(RLIMIT_STACK, rlim_t{1} << 20); });
        expect_ended(e, r.status);
        expect_out(dir, {OutState::BYTES, r.out});
    }
}

}  // namespace
}  // namespace net::test
