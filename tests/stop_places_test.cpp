// The exact console message of every stop a run can come to: the status and
// the place, written out as text.  People keep these messages and the manual
// lists them, so a place must never change; the expected texts below are
// therefore typed out in full, never formed from the program's own tables.
//
// Every place a check can fail at is in the table.  These places are left
// out, since no run can fail there: an earlier check always stops first.
//   0x00E9, 0x0140  the loops over the nodes 1..N: an N above 1000 has
//                   already stopped at 0x0052, the first loop over them
//   0x0104          the start node: it passed 0x00CD
//   0x0124, 0x01D6  the end node: it passed 0x0858 in the reach marking
//   0x0840          the reach marking checks only its first step, far below
//                   its limit
//   0x024A          the route's first entry: index 1
//   0x028C          every entry of the route is the end node or the
//                   predecessor of an entry, a node that was expanded: the
//                   start or the head of a record, both checked before
//   0x019A, 0x02FD  the "0 0" line and the value line come first in the file
//                   and are shorter than a piece (the largest value line is
//                   under 60 bytes), so nothing is handed to the file before
//                   their check, and nothing can fail there
//   0x0700          the in-record of an edge line: records come in chunks of
//                   an even number and each line takes two, so a new chunk
//                   is always begun by the out-record (0x06A3); the pool's
//                   own end would need 2^31 edge lines and 64 GiB of records
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/check_order.h"
#include "run/run.h"
#include "support.h"

namespace net::test {
namespace {

namespace fs = std::filesystem;

const std::string NOT_REACHABLE = crlf_lines({"3 1", "3 1 5 1", "1 3"});

// How a row's stop is brought about.
enum class Way {
    INPUT,      // the input alone: in-process and by the built program
    FAULT,      // a fault planted on the memory platform, in-process
    DIRECTORY,  // the built program in a directory prepared for it
    // the built program under an address-space limit: the smallest limit in
    // which it stops by itself, and the largest short of a normal end
    LEAST_MEMORY,
    MOST_MEMORY,
};

struct Row {
    const char* label;
    std::string input;
    Way way;
    const char* message;
    std::function<void(FaultPlatform&)> faults = {};
    std::function<void(const std::string& dir)> prepare = {};
    bool input_present = true;
};

Row input(const char* label, const std::string& text, const char* message) {
    return {label, text, Way::INPUT, message};
}

Row fault(const char* label, const std::string& text, Fault f, const char* message) {
    return {label, text, Way::FAULT, message, [f](FaultPlatform& os) { os.faults = {f}; }};
}

// A fault on a platform that reads one byte at a time: the nth read fails
// where the reader wants the byte at n - 1.
Row bytewise_fault(const char* label, const std::string& text, Fault f, const char* message) {
    return {label, text, Way::FAULT, message, [f](FaultPlatform& os) {
                os.read_limit = 1;
                os.faults = {f};
            }};
}

Row directory(const char* label, bool input_present,
              const std::function<void(const std::string&)>& prepare, const char* message) {
    return {label, TYPICAL, Way::DIRECTORY, message, {}, prepare, input_present};
}

void make_directory(const std::string& dir, const char* name) {
    fs::create_directory(dir + "/" + name);
}

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        // the first line
        input("node count 32768", crlf_lines({"32768 0", "1 1"}),
              "Runtime error 201 at 0000:0437.\r\n"),
        input("node count -32769", crlf_lines({"-32769 0", "1 1"}),
              "Runtime error 201 at 0000:0437.\r\n"),
        input("node count 1001", crlf_lines({"1001 0", "1 1"}),
              "Runtime error 201 at 0000:0052.\r\n"),
        // the edge lines
        input("edge line tail 32768", crlf_lines({"3 1", "32768 2 5 1", "1 3"}),
              "Runtime error 201 at 0000:0597.\r\n"),
        input("edge line head 32768", crlf_lines({"3 1", "1 32768 5 1", "1 3"}),
              "Runtime error 201 at 0000:05F4.\r\n"),
        input("edge line capacity 65536", crlf_lines({"3 1", "1 2 65536 1", "1 2"}),
              "Runtime error 201 at 0000:0651.\r\n"),
        input("edge line capacity -1", crlf_lines({"3 1", "1 2 -1 1", "1 2"}),
              "Runtime error 201 at 0000:0651.\r\n"),
        input("edge line tail 0", crlf_lines({"3 1", "0 2 5 1", "1 3"}),
              "Runtime error 201 at 0000:075D.\r\n"),
        input("edge line tail 1001", crlf_lines({"3 1", "1001 2 5 1", "1 3"}),
              "Runtime error 201 at 0000:075D.\r\n"),
        input("edge line head 1001", crlf_lines({"3 1", "1 1001 5 1", "1 3"}),
              "Runtime error 201 at 0000:07C6.\r\n"),
        input("fewer edge lines than announced", crlf_lines({"3 3", "1 2 10 1", "2 3 10 1"}),
              "Runtime error 201 at 0000:075D.\r\n"),
        // ten plain digits before a blank are out of range, however their
        // value would wrap around 2^32: the field reads as 0
        input("edge line tail 4294967297", crlf_lines({"2 1", "4294967297 2 10 1.0", "1 2"}),
              "Runtime error 201 at 0000:075D.\r\n"),
        input("edge line head 4294967298", crlf_lines({"2 1", "1 4294967298 10 1.0", "1 2"}),
              "Runtime error 201 at 0000:07C6.\r\n"),
        // the last line
        input("start node 32768", crlf_lines({"3 1", "1 2 5 1", "32768 2"}),
              "Runtime error 201 at 0000:04D7.\r\n"),
        input("end node 32768", crlf_lines({"3 1", "1 2 5 1", "1 32768"}),
              "Runtime error 201 at 0000:0512.\r\n"),
        input("end node -32769", crlf_lines({"3 1", "1 2 5 1", "1 -32769"}),
              "Runtime error 201 at 0000:0512.\r\n"),
        // a last line of one token has no start node: it reads as 0 and the
        // token is the end node, also when no line end follows it
        input("last line of eight digits and no line end", "2 1\r\n1 2 3000 0.5\r\n12345678",
              "Runtime error 201 at 0000:0512.\r\n"),
        input("last line of eight digits", crlf_lines({"2 1", "1 2 3000 0.5", "12345678"}),
              "Runtime error 201 at 0000:0512.\r\n"),
        input("start node 0", crlf_lines({"3 1", "1 2 5 1", "0 2"}),
              "Runtime error 201 at 0000:00CD.\r\n"),
        input("start node 1001", crlf_lines({"3 1", "1 2 5 1", "1001 2"}),
              "Runtime error 201 at 0000:00CD.\r\n"),
        input("empty input file", "", "Runtime error 201 at 0000:00CD.\r\n"),
        input("line feeds only", "3 2\n1 2 10 0.5\n2 3 20 1.25\n1 3\n",
              "Runtime error 201 at 0000:00CD.\r\n"),
        // a lone number is no token of its own: it is the end node, the
        // start reads as 0
        input("last line of one number", crlf_lines({"3 1", "1 2 5 1", "1"}),
              "Runtime error 201 at 0000:00CD.\r\n"),
        input("end node 0", crlf_lines({"3 1", "1 2 5 1", "1 0"}),
              "Runtime error 201 at 0000:0858.\r\n"),
        input("end node 1001", crlf_lines({"3 1", "1 2 5 1", "1 1001"}),
              "Runtime error 201 at 0000:0858.\r\n"),
        // the search
        input("710 nested expansions", chain(710, 5), "Runtime error 202 at 0000:08F0.\r\n"),
        input("product of two coefficients overflows",
              crlf_lines({"3 2", "1 2 10 1e30", "2 3 10 1e30", "1 3"}),
              "Runtime error 205 at 0000:0993.\r\n"),
        input("candidate value overflows",
              crlf_lines({"2 2", "1 2 65535 1e34", "1 2 65535 0.001", "1 2"}),
              "Runtime error 205 at 0000:09F6.\r\n"),
        input("present value of the head overflows",
              crlf_lines({"2 2", "1 2 65535 0.001", "1 2 65535 1e34", "1 2"}),
              "Runtime error 205 at 0000:0A2B.\r\n"),
        // 3 is first reached through a plain edge, with a value too large
        // for the format, which is formed only when 1 -> 3 offers again
        input("present value of a head first reached by a plain edge overflows",
              crlf_lines({"3 3", "1 3 1 0.5", "1 2 65535 1e34", "2 3 65535 1", "1 3"}),
              "Runtime error 205 at 0000:0A2B.\r\n"),
        // the result
        input("value of the end node overflows", crlf_lines({"2 1", "1 2 65535 1e34", "1 2"}),
              "Runtime error 205 at 0000:01F4.\r\n"),
        // 2 takes its label from 3 after giving 3 its own: the predecessors
        // 4, 2, 3, 2, 3, ... never come back to the start
        input("route that runs in a circle",
              crlf_lines({"4 4", "1 2 10 -1", "2 4 10 1", "2 3 10 -1", "3 2 10 1", "1 4"}),
              "Runtime error 201 at 0000:0295.\r\n"),

        // opening the files
        fault("network.inp not found", TYPICAL, {Op::OPEN_READ, 1, 2},
              "Runtime error 002 at 0000:03C5.\r\n"),
        fault("network.inp access denied", TYPICAL, {Op::OPEN_READ, 1, 5},
              "Runtime error 005 at 0000:03C5.\r\n"),
        fault("network.out path not found", TYPICAL, {Op::CREATE, 1, 3},
              "Runtime error 003 at 0000:03EC.\r\n"),
        fault("network.out too many open files", TYPICAL, {Op::CREATE, 1, 4},
              "Runtime error 004 at 0000:03EC.\r\n"),
        directory("network.inp missing", false, {}, "Runtime error 002 at 0000:03C5.\r\n"),
        directory(
            "network.inp a directory", false,
            [](const std::string& d) { make_directory(d, "network.inp"); },
            "Runtime error 005 at 0000:03C5.\r\n"),
        directory(
            "network.out a directory", true,
            [](const std::string& d) { make_directory(d, "network.out"); },
            "Runtime error 005 at 0000:03EC.\r\n"),
        // reading: the nth read of one byte fails at the byte n - 1, which
        // for the typical input is in line 1 (bytes 0..4), in the edge lines
        // (5..30) or in the last line (31..35)
        bytewise_fault("read fault at byte 0, line 1", TYPICAL, {Op::READ, 1, 161},
                       "Runtime error 161 at 0000:0031.\r\n"),
        bytewise_fault("read fault at byte 9, the first edge line", TYPICAL, {Op::READ, 10, 161},
                       "Runtime error 161 at 0000:0091.\r\n"),
        bytewise_fault("drive not ready at byte 20, the second edge line", TYPICAL,
                       {Op::READ, 21, 152}, "Runtime error 152 at 0000:0091.\r\n"),
        bytewise_fault("general failure at byte 33, the last line", TYPICAL, {Op::READ, 34, 162},
                       "Runtime error 162 at 0000:00B6.\r\n"),
        fault("read fault on the first piece", TYPICAL, {Op::READ, 1, 161},
              "Runtime error 161 at 0000:0031.\r\n"),
        // writing: the route of 120 nodes fills the first piece in the
        // middle of its route line, the typical result goes out at the close
        fault("write fault in the route line", chain(120, 5), {Op::WRITE, 1, 160},
              "Runtime error 160 at 0000:0358.\r\n"),
        fault("short write in the route line", chain(120, 5), {Op::WRITE, 1, 0, 100},
              "Runtime error 101 at 0000:0358.\r\n"),
        fault("write-protected at the last piece", chain(120, 5), {Op::WRITE, 4, 150},
              "Runtime error 150 at 0000:0381.\r\n"),
        fault("short write of the result at the close", TYPICAL, {Op::WRITE, 1, 0, 3},
              "Runtime error 101 at 0000:0381.\r\n"),
        fault("short write of 0 0 at the close", NOT_REACHABLE, {Op::WRITE, 1, 0, 0},
              "Runtime error 101 at 0000:01BF.\r\n"),
        fault("write fault of 0 0 at the close", NOT_REACHABLE, {Op::WRITE, 1, 160},
              "Runtime error 160 at 0000:01BF.\r\n"),
        // closing: network.inp first, then network.out
        fault("closing network.inp after the route", TYPICAL, {Op::CLOSE, 1, 162},
              "Runtime error 162 at 0000:0370.\r\n"),
        fault("closing network.out after the route", TYPICAL, {Op::CLOSE, 2, 160},
              "Runtime error 160 at 0000:0381.\r\n"),
        fault("closing network.inp after 0 0", NOT_REACHABLE, {Op::CLOSE, 1, 6},
              "Runtime error 006 at 0000:01AE.\r\n"),
        fault("closing network.out after 0 0", NOT_REACHABLE, {Op::CLOSE, 2, 152},
              "Runtime error 152 at 0000:01BF.\r\n"),

        // out of memory: the run's own tables are taken before anything is
        // read, the records of the first edge line after them
        {"no memory for the run's tables", TYPICAL, Way::LEAST_MEMORY,
         "Runtime error 203 at 0000:0008.\r\n"},
        {"no memory for an edge record", TYPICAL, Way::MOST_MEMORY,
         "Runtime error 203 at 0000:06A3.\r\n"},
    };
    return all;
}

// The status a message names: its three digits.
int status_of(const std::string& message) { return std::stoi(message.substr(14, 3)); }

template <class Check>
void for_rows(Way way, Check check) {
    int seen = 0;
    for (const Row& r : rows()) {
        if (r.way != way) continue;
        SCOPED_TRACE(r.label);
        ++seen;
        check(r);
    }
    EXPECT_GT(seen, 0);
}

TEST(StopPlaces, InputsInProcess) {
    for_rows(Way::INPUT, [](const Row& r) {
        const Outcome o = run_in_process(r.input);
        EXPECT_EQ(o.console, r.message);
        EXPECT_EQ(o.status, status_of(r.message));
    });
}

// The real program prints the same bytes and ends with the same status.
TEST(StopPlaces, InputsThroughTheBuiltProgram) {
    for_rows(Way::INPUT, [](const Row& r) {
        const Outcome o = run_binary(r.input);
        EXPECT_EQ(o.console, r.message);
        EXPECT_EQ(o.status, status_of(r.message));
        EXPECT_EQ(o.errors, "");
    });
}

TEST(StopPlaces, PlatformFaults) {
    for_rows(Way::FAULT, [](const Row& r) {
        const Outcome o = run_in_process(r.input, r.faults);
        EXPECT_EQ(o.console, r.message);
        EXPECT_EQ(o.status, status_of(r.message));
    });
}

TEST(StopPlaces, FilesTheBuiltProgramCannotUse) {
    for_rows(Way::DIRECTORY, [](const Row& r) {
        const Outcome o = run_binary(r.input, r.input_present, r.prepare);
        EXPECT_EQ(o.console, r.message);
        EXPECT_EQ(o.status, status_of(r.message));
        EXPECT_EQ(o.errors, "");
    });
}

// --- address-space limits ------------------------------------------------

constexpr rlim_t PAGE_BYTES = 4096;
constexpr rlim_t LEAST_TRIED = rlim_t{1} << 20;  // too small to load the program
constexpr rlim_t MOST_TRIED = rlim_t{1} << 30;   // room for a whole typical run
// Limits this far inside a stretch of the same stop keep clear of the odd
// page a run may take more or less than another.
constexpr rlim_t MARGIN_BYTES = 4 * PAGE_BYTES;

struct Limited {
    int status = -1;
    std::string console;
};

Limited run_limited(const std::string& input, rlim_t bytes) {
    TempDir dir;
    write_file(dir.file("network.inp"), input);
    const Exit x = wait_exit(spawn(dir.path(), network_binary(), "network", {}, dir.file("stdout"),
                                   dir.file("stderr"), [bytes] {
                                       struct rlimit rl;
                                       rl.rlim_cur = rl.rlim_max = bytes;
                                       if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(126);
                                   }));
    return {x.exited ? x.status : -1, read_file(dir.file("stdout"))};
}

// How far a run under a limit got: 0 not to a stop of its own (it could not
// be loaded, or was killed), 1 to a stop for want of memory, 2 to its end.
int progress(const std::string& input, rlim_t bytes) {
    const Limited l = run_limited(input, bytes);
    if (l.status == 0) return 2;
    return l.status == 203 ? 1 : 0;
}

// The smallest limit, to the page, at which a run gets at least as far as
// `least`; below it at `low`, that far at `high`.
rlim_t smallest_limit(const std::string& input, int least, rlim_t low, rlim_t high) {
    while (high - low > PAGE_BYTES) {
        const rlim_t mid = (low + (high - low) / 2) / PAGE_BYTES * PAGE_BYTES;
        (progress(input, mid) >= least ? high : low) = mid;
    }
    return high;
}

// The stretch of limits in which a run stops for want of memory: from the
// first one that lets it come to a stop of its own to the first one that
// lets it end.
struct Stretch {
    rlim_t first;
    rlim_t end;
};

Stretch out_of_memory_stretch(const std::string& input) {
    const rlim_t first = smallest_limit(input, 1, LEAST_TRIED, MOST_TRIED);
    return {first, smallest_limit(input, 2, first, MOST_TRIED)};
}

TEST(StopPlaces, AddressSpaceLimits) {
    if (UNDER_ASAN) GTEST_SKIP() << "the address sanitizer cannot run under an address limit";
    ASSERT_EQ(progress(TYPICAL, LEAST_TRIED), 0);
    ASSERT_EQ(progress(TYPICAL, MOST_TRIED), 2);
    const Stretch s = out_of_memory_stretch(TYPICAL);
    RecordProperty("first", std::to_string(s.first));
    RecordProperty("end", std::to_string(s.end));
    ASSERT_GT(s.end - s.first, 2 * MARGIN_BYTES);
    for (const Way way : {Way::LEAST_MEMORY, Way::MOST_MEMORY}) {
        for_rows(way, [&](const Row& r) {
            const rlim_t bytes =
                way == Way::LEAST_MEMORY ? s.first + MARGIN_BYTES : s.end - MARGIN_BYTES;
            const Limited l = run_limited(r.input, bytes);
            EXPECT_EQ(l.console, r.message) << "limit " << bytes;
            EXPECT_EQ(l.status, status_of(r.message));
        });
    }
}

}  // namespace
}  // namespace net::test

namespace net::test {
namespace {

// Files on which two checks would fail: the run stops at the one that comes
// first in its order of checks, the order the readers of a file ask.
TEST(StopPlaces, OfTwoFailingChecksTheRunStopsAtTheFirstInItsOrder) {
    struct Row {
        const char* label;
        std::string input;
        Site first;
        Site second;
    };
    const Row rows[] = {
        {"both nodes of an edge line 0", crlf_lines({"3 1", "0 0 5 1", "1 3"}),
         Site::EDGE_TAIL_INDEX, Site::EDGE_HEAD_INDEX},
        {"the tail out of range, the head 0", crlf_lines({"3 1", "40000 0 5 1", "1 3"}),
         Site::EDGE_TAIL_RANGE, Site::EDGE_HEAD_INDEX},
        {"N above 1000, an edge line's tail 0", crlf_lines({"1001 1", "0 1 5 1", "1 3"}),
         Site::PREPARE_LIST_INDEX, Site::EDGE_TAIL_INDEX},
        {"start and end nodes both 0", crlf_lines({"3 1", "1 2 5 1", "0 0"}),
         Site::START_IN_LIST_INDEX, Site::REACH_END_INDEX},
        {"the start node 0, the end node out of range", crlf_lines({"3 1", "1 2 5 1", "0 40000"}),
         Site::END_NODE_RANGE, Site::START_IN_LIST_INDEX},
        {"an edge line's head 0, the end node 0", crlf_lines({"3 1", "1 0 5 1", "1 0"}),
         Site::EDGE_HEAD_INDEX, Site::REACH_END_INDEX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        FaultPlatform os;
        os.put_file("network.inp", row.input);
        const RunResult r = run_program(os);
        ASSERT_TRUE(r.message);
        EXPECT_EQ(uint16_t(r.site), uint16_t(row.first));
        const std::optional<Site> foreseen = stop_among({{row.second, true}, {row.first, true}});
        ASSERT_TRUE(foreseen);
        EXPECT_EQ(uint16_t(*foreseen), uint16_t(r.site));
    }
}

}  // namespace
}  // namespace net::test
