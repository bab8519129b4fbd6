// network-check --replay DIR: every job directory under DIR (a network.inp
// and the network.out stored with it) run again in memory, and the
// network.out each run writes compared byte for byte with the stored one.
// The walk, the runs and the printing overlap, but the results are printed
// in path order, and only a few jobs are held at any time, so a tree of any
// size is replayed in the same memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "predict/budget.h"

namespace net::replay {

// Part K of N: the jobs whose path's hash, mod N, is K - 1.
struct Shard {
    uint64_t part = 1;
    uint64_t parts = 1;
};

// Limits of the options' values.
constexpr unsigned MAX_JOBS = 256;
constexpr uint64_t MAX_SHARDS = 1000000;

struct Options {
    std::string dir;     // the tree; empty when --replay was not given
    unsigned jobs = 0;   // the runs at a time; 0: the CPUs this process may use
    std::string report;  // the JSON lines file; empty: none
    Shard shard;
    predict::Budget budget;  // of each job's run
};

// The CPUs this process may run on, from its affinity mask; at least 1.
unsigned available_cpus();

// Exit statuses of a replay: every job matched, not every one did, and a
// DIR or a report file that cannot be read or written.
constexpr int EXIT_ALL_MATCHED = 0;
constexpr int EXIT_NOT_ALL_MATCHED = 1;
constexpr int EXIT_TROUBLE = 2;

// Replays the tree of options.dir: a block of lines for each job that did
// not match, in path order, then the summary line, on out; when err is a
// terminal, the progress line on standard error (platform/progress_line.h);
// messages about DIR or the report on err.
// Returns the exit status.
int replay(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace net::replay
