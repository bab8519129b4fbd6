// The report of a replay (--report, --resume, --summary): JSON lines, the
// first naming the run it belongs to, then one per job in path order, and
// a last one when the run came to its end.  Every line names the report's
// schema and its version (doc/schema/replay-report.schema.json); a later
// version that only adds members keeps the major version.  Each line of
// version 2 ends with a checksum of what comes before it, so a line
// damaged in storage is found; the reader reads versions 1 and 2.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "predict/budget.h"
#include "replay/job.h"

namespace net::replay {

constexpr std::string_view SCHEMA_NAME = "network-check-replay-report";
constexpr int SCHEMA_MAJOR = 2;
// Version 2.1 adds the memory bound of each job: named in the first line,
// and as the bound of a job not decided.
constexpr int SCHEMA_MINOR = 1;
// The first version, whose lines have no checksum, still read.
constexpr int SCHEMA_MAJOR_UNCHECKED = 1;

// A budget of expansions that never runs out: each job runs to its end,
// as the program would.  The report's first line names it null.
constexpr uint64_t NO_EXPANSION_BUDGET = UINT64_MAX;

// Part K of N: the jobs whose path's shard hash (text.h), mod N, is K - 1.
struct Shard {
    uint64_t part = 1;
    uint64_t parts = 1;
    bool operator==(const Shard&) const = default;
};

// "K/N"
std::string shard_text(const Shard& shard);

// What makes two replays give the same lines: the tree, the part of it,
// the budget of each job's run and the memory each job may take.
struct RunKey {
    std::string dir;  // as given on the command line
    Shard shard;
    predict::Budget budget;
    uint64_t job_memory = 0;  // bytes; 0: none named (a report begun before 2.1)
};

// The counts of the verdicts so far.
struct Tally {
    std::array<uint64_t, VERDICT_COUNT> count{};

    uint64_t total() const;
    void add(const Tally& other);
};

// "N matched, N differed, N without network.out, N unreadable, N not decided"
std::string summary_line(const Tally& tally);

// Exit statuses of a replay: every job matched; a job differed; a DIR or
// a report file that cannot be read or written, a report of another run,
// or no job at all; no job differed, but not every one could be compared
// (without network.out, unreadable, not decided).
constexpr int EXIT_ALL_MATCHED = 0;
constexpr int EXIT_DIFFERED = 1;
constexpr int EXIT_TROUBLE = 2;
constexpr int EXIT_NOT_ALL_COMPARED = 4;

int exit_status(const Tally& tally);

// The lines, each with its line end.
std::string header_line(const RunKey& run);
std::string job_line(const JobResult& result);
std::string end_line(const Tally& tally);

// The summary of a run as one JSON object on its line: the counts, the exit
// status, why the run is not counted whole (null when it is), and the
// seconds it took (null when not timed, as for --summary).
std::string summary_object(const Tally& tally, int status, const std::string& not_whole,
                           std::optional<double> seconds);

// One line read back.
struct ReportLine {
    enum Kind { HEADER, JOB, END } kind = JOB;
    RunKey run;            // a header's
    std::string path;      // a job's
    Verdict verdict{};     // a job's
    uint64_t jobs = 0;     // the end's
    bool counted = false;  // an end of version 2: counts holds its counts
    Tally counts;
};

// Reads one line (without its line end); the empty text when it is a line
// of this schema, whole, else what is wrong with it.
std::string read_report_line(std::string_view text, ReportLine& line);

// Whether path a comes before path b in the walk's order: each directory
// before what it holds, the names of a directory sorted byte by byte.
bool before_in_walk(std::string_view a, std::string_view b);

}  // namespace net::replay
