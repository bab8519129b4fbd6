// One job of a replay: the network.inp and the network.out stored with it
// in one directory, the whole program run in memory on the network.inp, and
// its network.out compared with the stored one byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "predict/budget.h"

namespace net::replay {

// What became of a job, in the order of the closing summary line.
// NOT_DECIDED: the run would take longer than the budget of its prediction
// run (predict/budget.h).
enum class Verdict { MATCHED, DIFFERED, WITHOUT_OUTPUT, UNREADABLE, NOT_DECIDED };
constexpr size_t VERDICT_COUNT = 5;

// Bytes of each file kept around the first difference, before and after it.
constexpr size_t EXCERPT_BEFORE = 16;
constexpr size_t EXCERPT_AFTER = 24;

// Where the run's network.out first differs from the stored one, with both
// texts around that byte.  A run that leaves no network.out differs at 0.
struct Difference {
    uint64_t offset = 0;
    uint64_t stored_size = 0;
    uint64_t replayed_size = 0;
    bool replayed_present = true;
    uint64_t excerpt_start = 0;  // the offset both excerpts begin at
    std::string stored_excerpt;
    std::string replayed_excerpt;
};

struct JobResult {
    std::string path;  // of the directory, relative to the replayed one
    Verdict verdict = Verdict::UNREADABLE;
    std::string reason;          // for an unreadable one: what could not be read and why
    Progress reached;            // for one not decided: how far its search got
    uint64_t expansions = 0;     // of a job run: the expansions its search made
    bool by_time_limit = false;  // for one not decided: the time limit ended it, not the budget
    // How the job's run ended, when it was run and decided: status 0, or
    // the stop's status and place.
    RunResult run{0, false, Site::START_ALLOC};
    Difference difference;
};

// What the listing of a job directory told of one of its two files, so
// that the job need not ask again: not there, a regular file itself, or
// anything else (a link, another type, or a file system that does not say).
enum class Listed { ABSENT, REGULAR, UNKNOWN };

struct Listing {
    Listed input = Listed::UNKNOWN;
    Listed output = Listed::UNKNOWN;
};

// The job in the directory open as dir_fd, known as path.  Reads only
// regular files, never blocks on a FIFO, and leaves dir_fd open.
// The run has the budget of a prediction run.
JobResult replay_job(int dir_fd, std::string path, Listing listing = {},
                     predict::Budget budget = {});

// The first difference between the stored bytes and a run's output; false
// when they are the same.  absent: the run left no network.out.
bool first_difference(std::string_view stored, std::string_view replayed, bool absent,
                      Difference& difference);

}  // namespace net::replay
