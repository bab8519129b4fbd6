// network-check --replay DIR: every job directory under DIR (a network.inp
// and the network.out stored with it) run again in memory, and the
// network.out each run writes compared byte for byte with the stored one.
// The walk, the runs and the printing overlap, but the results are printed
// in path order, and the results waiting to be printed are bounded in
// bytes, so a tree of any size is replayed in the same memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/job_files.h"
#include "base/report_files.h"
#include "base/stop_requests.h"
#include "predict/budget.h"
#include "replay/report.h"

namespace net::replay {

// The bytes of the results that may wait to be printed behind a job still
// running: room for thousands of small results, so a slow job
// holds no worker up, and the same memory whatever the size of the tree.
constexpr size_t WINDOW_BYTES = size_t{1} << 20;

// A job that runs short of descriptors or memory with no other job running
// is tried again after this pause.
constexpr std::chrono::milliseconds SHORTAGE_PAUSE{100};

// Limits of the options' values.
constexpr unsigned MAX_JOBS = 256;
constexpr uint64_t MAX_SHARDS = 1000000;

struct Options {
    std::string dir;      // the tree; empty when --replay was not given
    unsigned jobs = 0;    // the runs at a time; 0: the CPUs this process may use
    std::string report;   // the JSON lines file; empty: none
    bool resume = false;  // --resume: go on from the report, appending to it
    Shard shard;
    // Of each job's run: by default none, each job run to its end.
    predict::Budget budget{NO_EXPANSION_BUDGET, 0};
    // --budget or --time-limit given: a report gone on from must name the
    // same; otherwise the run goes on under the budget the report names.
    bool budget_given = false;
    // --format json: no blocks, and the summary as one JSON object.
    bool json = false;
    bool follow_links = false;  // --follow-links: a job's links may lead out of DIR
    // --job-memory: the bytes a job's run may take.  0: not given, and the
    // run goes on under the bound a report gone on from names, or takes the
    // memory the process may have (JobFiles::memory) shared among the runs
    // at a time.
    uint64_t job_memory = 0;
    size_t window_bytes = WINDOW_BYTES;
    std::chrono::milliseconds shortage_pause = SHORTAGE_PAUSE;
};

// Replays the tree of options.dir: a block of lines for each job that did
// not match, in path order, then the summary line, on out; when err is a
// terminal, the progress line on standard error (platform/progress_line.h);
// messages about DIR or the report on err.  The report's files and the
// clock are those of files.
// Returns the exit status.
// files: the system calls of the walk and the jobs; report_files: those
// of the report, and the replay's clock; SIGINT and SIGTERM ask it to stop.
int replay(const Options& options, std::FILE* out, std::FILE* err, JobFiles& files,
           ReportFiles& report_files);
// The same, asked to stop by requests: the first stops it after the jobs
// running, one to stop at once ends the process after the summary.
int replay(const Options& options, std::FILE* out, std::FILE* err, JobFiles& files,
           ReportFiles& report_files, StopRequests& requests);

}  // namespace net::replay
