// One run of the program: every table, scalar and file of a run in one
// object, so a run can be made in-process, again and again, on any platform.
#pragma once

#include <cstdint>

#include "input/line.h"
#include "input/reader.h"
#include "input/store.h"
#include "output/out_file.h"
#include "real/real.h"
#include "run/checks.h"
#include "run/platform.h"

namespace net {

constexpr int MAX_NODES = 1000;

// A set of node numbers 0..1023 as a bit set.
constexpr size_t TAIL_WORDS = 16;
using TailSet = uint64_t[TAIL_WORDS];

struct Run {
    explicit Run(Platform& platform);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Platform& os;
    // The pending file result: the code of the last failed file operation,
    // 0 when none failed.  Only the I/O check reads it.
    int pending = 0;

    InFile F;   // "network.inp"
    OutFile G;  // "network.out"
    LineText S{};

    int16_t N = 0;
    int32_t M = 0;
    int16_t C = 0;
    int16_t D = 0;

    // Per-node tables, entries 1..1000 (entry 0 is never used).  Every entry
    // starts as the run prepares entries 1..N: empty lists, clear marks and
    // the start label, so a node above N behaves like any other.
    PL A1[MAX_NODES + 1];        // out-list heads
    PL B1[MAX_NODES + 1];        // in-list heads
    bool T1[MAX_NODES + 1];      // reaches D
    int16_t P1[MAX_NODES + 1];   // predecessor, -1 = none
    uint16_t Q1[MAX_NODES + 1];  // bottleneck
    REAL K1[MAX_NODES + 1];      // coefficient product
    int16_t SS[MAX_NODES + 1];   // the rebuilt route
    // The tail nodes of the records of each in-list, kept as the records are
    // linked: what the marking walks.
    TailSet TAILS[MAX_NODES + 1] = {};
    int16_t BR = 0;

    EdgePool pool;
};

// How a run ended: the exit status (0..255), and for a stop with a message
// the place of the check that failed.
struct RunResult {
    int status;
    bool message;
    Site site;
};

// The whole program: runs the main block and the stop path on the given
// platform.  Never exits the process.
RunResult run_program(Platform& os);

// The same, giving the exit status alone.
int run_network(Platform& os);

// The routines of the main block, in the order a run calls them.
void OTVORI(Run& r);
void READFYRST(Run& r);
void READLINIA(Run& r);
void READLAST(Run& r);
void VHODIASHTIV(Run& r, int16_t I);
void NAPRED(Run& r, int16_t I);
void write_not_reachable(Run& r);
void write_route(Run& r);

// The start label of a node.
constexpr int16_t NO_PREDECESSOR = -1;
constexpr uint16_t START_BOTTLENECK = 65535;
constexpr REAL START_PRODUCT{{0x81, 0, 0, 0, 0, 0}};  // 1.0

}  // namespace net
