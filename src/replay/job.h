// One job of a replay: the network.inp and the network.out stored with it
// in one directory, the whole program run in memory on the network.inp, and
// its network.out compared with the stored one byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/job_files.h"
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
    // For one not decided by the memory bound (JobPlace::job_memory): the
    // bytes its run was foreseen to take, more than the bound; 0 otherwise.
    uint64_t needed_memory = 0;
    // How the job's run ended, when it was run and decided: status 0, or
    // the stop's status and place.
    RunResult run{0, false, Site::START_ALLOC};
    Difference difference;
    // Not 0: the job was not done for want of descriptors or memory (the
    // system's error number), which says nothing of the job; what names
    // the call that ran short.  It is no verdict and never printed.
    int shortage = 0;
    std::string shortage_what;
};

// The largest network.out the program writes: a value line of a sign, 39
// integer digits, a point, 6 decimals, a blank, a count of up to 3 digits
// and the line end, and a route line of at most 999 node numbers of up to
// 4 digits, each with its blank.
constexpr size_t LARGEST_VALUE_LINE = 1 + 39 + 1 + 6 + 1 + 3 + 2;
constexpr size_t LARGEST_ROUTE_LINE = size_t{999} * (4 + 1);
constexpr size_t LARGEST_OUTPUT = LARGEST_VALUE_LINE + LARGEST_ROUTE_LINE;

// What every job of a replay shares: the tree, open as root_fd, at the
// absolute path root_path without links, whether a link in a job may
// lead out of it, and the bytes a job's run may take (0: no bound).
struct JobPlace {
    JobFiles& files;
    Clock& clock;  // the time limit of each job's run is on it
    int root_fd = -1;
    std::string root_path;
    bool follow_links = false;
    uint64_t job_memory = 0;
};

// The memory of a job beside its run's (predict/foresight.h): the stored
// network.out read, and the run's own as its file grows, to twice the
// largest one.
constexpr uint64_t JOB_OUTPUT_BYTES = (LARGEST_OUTPUT + 1) + 2 * LARGEST_OUTPUT;

// The bytes a job takes at most whose network.inp claims `claimed` edge
// lines in a file of `file_size` bytes.
uint64_t job_memory(int64_t claimed, uint64_t file_size);

// The reason of a job whose file is a link that leads out of the tree.
constexpr char LINK_OUT[] = "a link out of DIR";

// What the listing of a job directory told of one of its two files, so
// that the job need not ask again: not there, a regular file itself, or
// anything else (a link, another type, or a file system that does not say).
enum class Listed { ABSENT, REGULAR, UNKNOWN };

struct Listing {
    Listed input = Listed::UNKNOWN;
    Listed output = Listed::UNKNOWN;
};

// The job in the directory path of the tree, opened again from its root
// one directory at a time, through no link.  Reads only regular files,
// never blocks on a FIFO, reads of the stored network.out no more than a
// valid one can hold and one byte, and runs the network.inp from the file
// through a window.  The run has the budget of a prediction run; a job
// foreseen to take more memory than the place's bound is not run but not
// decided, and a run that finds no memory for its tables or records, its
// job within the bound, is the replay's shortage, not the job's stop.
JobResult replay_job(const JobPlace& place, std::string path, Listing listing = {},
                     predict::Budget budget = {});

// The first difference between the stored bytes and a run's output; false
// when they are the same.  absent: the run left no network.out.
bool first_difference(std::string_view stored, std::string_view replayed, bool absent,
                      Difference& difference);

}  // namespace net::replay
