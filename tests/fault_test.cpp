// Every way a file operation can fail, at every operation a run makes: the
// matrix is built from the event log of a clean run, so an operation the
// program starts to make is covered the moment it appears.  Each case checks
// the exit status, the run-time error message, the bytes left in
// network.out, that network.inp is untouched and that no handle stays open;
// each case runs again with a stale network.out in place and again with the
// break key pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault_platform.h"
#include "run/run.h"
#include "support.h"

namespace net::test {
namespace {

const char STALE[] = "stale bytes from an earlier run\r\n";

// The piece size of the file format: every read and write moves 128 bytes,
// the last piece of a file fewer.  Written out here on purpose, not taken
// from the program, so that a program moving pieces of any other size
// fails the matrix.
constexpr size_t PIECE_BYTES = 128;

// A run to break, with the output its clean run must give.
struct Scenario {
    std::string label;
    std::string input;
    int edge_lines;  // M of the first line
    std::string output;
};

// A straight route 1 -> 2 -> ... -> n, every edge of capacity 5 and
// coefficient 1: value 5 and a route line of all n nodes.
Scenario chain(const std::string& label, int n) {
    Scenario s{label, test::chain(n, 5), n - 1, "5.000000 " + std::to_string(n) + "\r\n"};
    for (int i = 1; i <= n; ++i) s.output += std::to_string(i) + " ";
    return s;
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = [] {
        std::vector<Scenario> v;
        v.push_back({"typical", TYPICAL, 2, "6.250000 3\r\n1 2 3 "});
        // no line end after the last line: its read meets the end of the file
        v.push_back({"typical, last line open", "3 2\r\n1 2 10 0.5\r\n2 3 20 1.25\r\n1 3", 2,
                     "6.250000 3\r\n1 2 3 "});
        v.push_back({"not reachable", crlf_lines({"3 1", "3 1 5 1", "1 3"}), 1, "0 0\r\n"});
        v.push_back(chain("long route", 120));   // 386 bytes: three full pieces and a rest
        v.push_back(chain("whole pieces", 84));  // exactly 256 bytes: nothing left for the close
        return v;
    }();
    return all;
}

// What one run did, seen from outside.
struct Seen {
    int status = -1;
    std::string console;
    bool out_exists = false;
    std::string out;
    std::string inp;
    int open_handles = -1;
    std::vector<FaultPlatform::Event> log;
};

Seen run_once(const std::string& input, const std::vector<Fault>& faults, int break_after,
              bool stale) {
    FaultPlatform os;
    os.put_file("network.inp", input);
    if (stale) os.put_file("network.out", STALE);
    os.faults = faults;
    os.break_after = break_after;
    Seen s;
    s.status = run_program(os).status;
    s.console = os.console;
    s.out_exists = os.has_file("network.out");
    s.out = os.file("network.out");
    s.inp = os.file("network.inp");
    s.open_handles = os.open_handles();
    s.log = os.log;
    return s;
}

Seen clean_run(const Scenario& sc) { return run_once(sc.input, {}, 0, false); }

// The check whose place a stop names.
enum class Stage {
    OPEN_F,
    CREATE_G,
    READ_FIRST,
    READ_EDGE,
    READ_LAST,
    WRITE_NONE,
    CLOSE_F_NONE,
    CLOSE_G_NONE,
    WRITE_VALUE,
    WRITE_ROUTE,
    CLOSE_F_ROUTE,
    CLOSE_G_ROUTE,
};

const char* stage_name(Stage s) {
    switch (s) {
        case Stage::OPEN_F: return "opening network.inp";
        case Stage::CREATE_G: return "creating network.out";
        case Stage::READ_FIRST: return "reading the first line";
        case Stage::READ_EDGE: return "reading an edge line";
        case Stage::READ_LAST: return "reading the last line";
        case Stage::WRITE_NONE: return "writing 0 0";
        case Stage::CLOSE_F_NONE: return "closing F after 0 0";
        case Stage::CLOSE_G_NONE: return "closing G after 0 0";
        case Stage::WRITE_VALUE: return "writing the value line";
        case Stage::WRITE_ROUTE: return "writing the route line";
        case Stage::CLOSE_F_ROUTE: return "closing F after the route";
        case Stage::CLOSE_G_ROUTE: return "closing G after the route";
    }
    return "?";
}

// The line being read when the reader needs the byte at `at`.  The byte
// right after a carriage return is looked at for its line feed, so it still
// belongs to the line that the carriage return ends.
int line_of(const std::string& in, size_t at) {
    const size_t end = std::min(at, in.size());
    int line = int(std::count(in.begin(), in.begin() + std::ptrdiff_t(end), '\r'));
    if (at > 0 && at <= in.size() && in[at - 1] == '\r') --line;
    return line;
}

// Reads come in whole pieces, so the nth read asks for the byte at
// 128 (n - 1), or meets the end of the file.
Stage read_stage(const Scenario& sc, int nth) {
    const int line = line_of(sc.input, std::min(PIECE_BYTES * size_t(nth - 1), sc.input.size()));
    if (line == 0) return Stage::READ_FIRST;
    return line <= sc.edge_lines ? Stage::READ_EDGE : Stage::READ_LAST;
}

// The nth write hands over the piece that the byte at 128 n - 1 fills, in
// the middle of the write statement that puts it; a piece not full is the
// rest that the close of G writes.
Stage write_stage(const std::string& clean, int nth) {
    const bool route = clean != "0 0\r\n";
    const size_t last = PIECE_BYTES * size_t(nth) - 1;
    if (last >= clean.size()) return route ? Stage::CLOSE_G_ROUTE : Stage::CLOSE_G_NONE;
    if (!route) return Stage::WRITE_NONE;
    return last < clean.find("\r\n") + 2 ? Stage::WRITE_VALUE : Stage::WRITE_ROUTE;
}

Stage close_stage(const std::string& clean, int nth) {
    const bool route = clean != "0 0\r\n";
    if (nth == 1) return route ? Stage::CLOSE_F_ROUTE : Stage::CLOSE_F_NONE;
    return route ? Stage::CLOSE_G_ROUTE : Stage::CLOSE_G_NONE;
}

// One fault and how the run must end with it.
struct Case {
    std::string label;
    int op_index;  // its operation's position in the clean log, from 1
    Fault fault;
    Stage stage;
    int status;
    std::optional<std::string> out;  // nullopt: network.out as it was before the run
};

std::vector<int> device_errors() {
    std::vector<int> v;
    for (int code = 0; code <= 12; ++code) v.push_back(150 + code);
    return v;
}

// The failures an operation of one kind can meet: its own errors, then the
// device errors, which any file operation can give.
std::vector<int> errors_of(Op op) {
    std::vector<int> own;
    switch (op) {
        case Op::OPEN_READ: own = {2, 3, 4, 5}; break;
        case Op::CREATE: own = {3, 4, 5}; break;
        case Op::READ: own = {5, 6}; break;
        case Op::WRITE: own = {5, 6}; break;
        case Op::CLOSE: own = {6}; break;
    }
    const std::vector<int> dev = device_errors();
    own.insert(own.end(), dev.begin(), dev.end());
    return own;
}

void add_write_cases(std::vector<Case>& cases, const Case& base, const std::string& clean) {
    const size_t start = PIECE_BYTES * size_t(base.fault.nth - 1);
    const size_t size = std::min(PIECE_BYTES, clean.size() - start);
    // the pieces handed over before, and what the failing one stored
    const auto kept = [&](size_t stored) { return clean.substr(0, start + stored); };
    for (const int e : errors_of(Op::WRITE)) {
        Case c = base;
        c.label += ": error " + std::to_string(e);
        c.fault.error = e;
        c.status = e;
        c.out = kept(0);
        cases.push_back(c);
    }
    std::set<size_t> shorts{0, 1, size - 1};
    for (const size_t stored : shorts) {
        if (stored >= size) continue;
        Case c = base;
        c.label += ": stores " + std::to_string(stored) + " of " + std::to_string(size);
        c.fault.stored = stored;
        c.status = ERR_SHORT_WRITE;
        c.out = kept(stored);
        cases.push_back(c);
    }
    for (const int e : {150, 160}) {
        Case c = base;
        c.label += ": error " + std::to_string(e) + " after " + std::to_string(size / 2);
        c.fault.error = e;
        c.fault.stored = size / 2;
        c.status = e;
        c.out = kept(size / 2);
        cases.push_back(c);
    }
}

// The whole matrix of one scenario, one operation of its clean log after
// the other.
std::vector<Case> fault_cases(const Scenario& sc, const std::vector<FaultPlatform::Event>& log,
                              const std::string& clean) {
    std::vector<Case> cases;
    std::map<Op, int> seen;
    for (size_t k = 0; k < log.size(); ++k) {
        const Op op = log[k].op;
        const int nth = ++seen[op];
        Case base{sc.label + ", op " + std::to_string(k + 1) + " (" + op_name(op) + " #" +
                      std::to_string(nth) + ")",
                  int(k + 1),
                  Fault{op, nth, 0, 0},
                  Stage::OPEN_F,
                  0,
                  std::nullopt};
        std::optional<std::string> out;
        switch (op) {
            case Op::OPEN_READ: base.stage = Stage::OPEN_F; break;
            case Op::CREATE: base.stage = Stage::CREATE_G; break;
            case Op::READ:
                base.stage = read_stage(sc, nth);
                out = "";
                break;
            case Op::WRITE:
                base.stage = write_stage(clean, nth);
                add_write_cases(cases, base, clean);
                continue;
            case Op::CLOSE:
                base.stage = close_stage(clean, nth);
                // closing F loses the rest still in G's buffer
                out = nth == 1 ? clean.substr(0, clean.size() / PIECE_BYTES * PIECE_BYTES) : clean;
                break;
        }
        for (const int e : errors_of(op)) {
            Case c = base;
            c.label += ": error " + std::to_string(e);
            c.fault.error = e;
            c.status = e;
            c.out = out;
            cases.push_back(c);
        }
    }
    return cases;
}

// The place of a run-time error message for `status`; empty when the text
// is not exactly that message.
std::string place_of(const std::string& console, int status) {
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at 0000:", status);
    if (console.size() != 33 || console.compare(0, 26, head) != 0 ||
        console.compare(30, 3, ".\r\n") != 0)
        return "";
    const std::string place = console.substr(26, 4);
    const bool hex = std::all_of(place.begin(), place.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    });
    return hex ? place : "";
}

struct Variant {
    const char* label;
    bool stale;
    bool pressed;  // the break key, at the failing operation
};
constexpr Variant VARIANTS[] = {
    {"", false, false},
    {", stale network.out", true, false},
    {", break key", false, true},
    {", stale network.out, break key", true, true},
};

// One case run in one variant.
struct Record {
    const Scenario* sc;
    Case c;
    Variant v;
    Seen seen;
    std::string label() const { return c.label + v.label; }
};

// Every case of every scenario, run once per variant: the runs are made
// once and looked at by several tests.
const std::vector<Record>& matrix() {
    static const std::vector<Record> records = [] {
        std::vector<Record> out;
        for (const Scenario& sc : scenarios()) {
            const Seen clean = clean_run(sc);
            for (const Case& c : fault_cases(sc, clean.log, clean.out)) {
                for (const Variant& v : VARIANTS) {
                    const int pressed_at = v.pressed ? c.op_index : 0;
                    out.push_back({&sc, c, v, run_once(sc.input, {c.fault}, pressed_at, v.stale)});
                }
            }
        }
        return out;
    }();
    return records;
}

void check_record(const Record& r) {
    const Case& c = r.c;
    const Seen& s = r.seen;
    if (r.v.pressed) {
        EXPECT_EQ(s.status, STATUS_BREAK);
        EXPECT_EQ(s.console, "");
    } else {
        EXPECT_EQ(s.status, c.status);
        EXPECT_NE(place_of(s.console, c.status), "") << "console: " << s.console;
    }
    if (c.out) {
        EXPECT_TRUE(s.out_exists);
        EXPECT_EQ(s.out, *c.out);
    } else {
        EXPECT_EQ(s.out_exists, r.v.stale);
        EXPECT_EQ(s.out, r.v.stale ? STALE : "");
    }
    EXPECT_EQ(s.open_handles, 0);
    EXPECT_EQ(s.inp, r.sc->input);
    // the fault met the operation it was meant for, and after it the run
    // only let its files go
    const size_t k = size_t(c.op_index);
    ASSERT_GE(s.log.size(), k);
    EXPECT_EQ(s.log[k - 1].op, c.fault.op);
    EXPECT_EQ(s.log[k - 1].error, c.fault.error);
    for (size_t i = k; i < s.log.size(); ++i) EXPECT_EQ(s.log[i].op, Op::CLOSE) << "op " << i + 1;
}

TEST(FaultMatrix, CleanRunsMoveWholePieces) {
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.label);
        const Seen s = clean_run(sc);
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.console, "");
        EXPECT_EQ(s.out, sc.output);
        EXPECT_EQ(s.open_handles, 0);
        // open F, create G, the reads, the full pieces, close F, the rest
        // at the close of G
        std::vector<Op> shape{Op::OPEN_READ, Op::CREATE};
        const bool open_end = sc.input.substr(sc.input.size() - 2) != "\r\n";
        const size_t reads = (sc.input.size() + PIECE_BYTES - 1) / PIECE_BYTES + (open_end ? 1 : 0);
        shape.insert(shape.end(), reads, Op::READ);
        shape.insert(shape.end(), sc.output.size() / PIECE_BYTES, Op::WRITE);
        shape.push_back(Op::CLOSE);
        if (sc.output.size() % PIECE_BYTES != 0) shape.push_back(Op::WRITE);
        shape.push_back(Op::CLOSE);
        std::vector<Op> ops;
        for (const auto& e : s.log) {
            ops.push_back(e.op);
            EXPECT_EQ(e.error, 0);
        }
        EXPECT_EQ(ops, shape);
    }
}

TEST(FaultMatrix, EveryFaultAtEveryOperationEndsAsItShould) {
    const std::vector<Record>& m = matrix();
    ASSERT_FALSE(m.empty());
    RecordProperty("runs", int(m.size()));
    for (const Record& r : m) {
        SCOPED_TRACE(r.label());
        check_record(r);
    }
}

// Each check site has its own place; the same site names the same place in
// every run, whatever the error and whatever the input.
TEST(FaultMatrix, EachCheckSiteHasOnePlaceOfItsOwn) {
    std::map<Stage, std::set<std::string>> places;
    for (const Record& r : matrix()) {
        if (r.v.pressed) continue;
        const std::string p = place_of(r.seen.console, r.seen.status);
        if (!p.empty()) places[r.c.stage].insert(p);
    }
    std::map<std::string, Stage> owner;
    for (const auto& [stage, set] : places) {
        EXPECT_EQ(set.size(), 1u) << stage_name(stage);
        for (const std::string& p : set) {
            const auto [it, fresh] = owner.emplace(p, stage);
            EXPECT_TRUE(fresh) << stage_name(stage) << " and " << stage_name(it->second)
                               << " share the place " << p;
        }
    }
    // Every check that a failing platform call can reach was reached.  The
    // "0 0" line and the value line come first and are shorter than a piece,
    // so no write is ever made in the middle of either.
    EXPECT_EQ(places.size(), 10u);
    EXPECT_EQ(places.count(Stage::WRITE_NONE), 0u);
    EXPECT_EQ(places.count(Stage::WRITE_VALUE), 0u);
}

// The break key at any operation: the run goes on to its normal end, then
// stops with 255 and no message, and network.out is complete.
TEST(FaultMatrix, BreakKeyAtAnyOperationEndsACompleteRunWith255) {
    for (const Scenario& sc : scenarios()) {
        const Seen clean = clean_run(sc);
        for (size_t k = 1; k <= clean.log.size(); ++k) {
            SCOPED_TRACE(sc.label + ", break at op " + std::to_string(k));
            const Seen s = run_once(sc.input, {}, int(k), false);
            EXPECT_EQ(s.status, STATUS_BREAK);
            EXPECT_EQ(s.console, "");
            EXPECT_EQ(s.out, sc.output);
            EXPECT_EQ(s.open_handles, 0);
            EXPECT_EQ(s.log.size(), clean.log.size());
        }
    }
}

// Two failures in one statement: the pending result keeps the later one.
// A close is no read or write step, so it is still made after a failed
// write; the handles the process end lets go report nothing.
TEST(TwoFaults, TheLaterFailureIsTheOneReported) {
    struct Row {
        const char* label;
        std::vector<Fault> faults;
        int status;
        std::string out;
    };
    const std::string typical = scenarios()[0].input;
    const Row rows[] = {
        {"the rest fails to go out, then G fails to close",
         {{Op::WRITE, 1, 160, 3}, {Op::CLOSE, 2, 6, 0}},
         6,
         "6.2"},
        {"the rest is short, then G fails to close",
         {{Op::WRITE, 1, 0, 3}, {Op::CLOSE, 2, 152, 0}},
         152,
         "6.2"},
        {"F fails to close, and so would G at the process end",
         {{Op::CLOSE, 1, 162, 0}, {Op::CLOSE, 2, 6, 0}},
         162,
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const Seen s = run_once(typical, r.faults, 0, false);
        EXPECT_EQ(s.status, r.status);
        EXPECT_NE(place_of(s.console, r.status), "") << "console: " << s.console;
        EXPECT_EQ(s.out, r.out);
        EXPECT_EQ(s.open_handles, 0);
    }
}

}  // namespace
}  // namespace net::test
