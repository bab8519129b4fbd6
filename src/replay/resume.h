// Reading a report back.  Going on from the report of a replay that was
// stopped (--resume): the report is read and checked line by line, its
// torn last line (one without its line end, as a process killed in the
// middle of a write or a machine that lost its power may leave) is cut off,
// and the replay appends to it, running only the jobs after the last one
// it lists.  What it lists must be the walk's first jobs, in the walk's
// order: the walk checks it job by job before it runs anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/job_files.h"
#include "base/report_files.h"
#include "replay/report.h"
#include "replay/report_file.h"

namespace net::replay {

// What a report holds of its run.
struct Resumed {
    bool has_header = false;
    RunKey run;                            // as its first line names it
    Tally tally;                           // of the jobs it lists
    std::optional<std::string> last_path;  // of the last job it lists
    bool ended = false;                    // the run came to its end
    uint64_t end_number = 0;               // the end line's number, when ended
    uint64_t first_job_at = 0;             // the offset of the line after the first
    uint64_t whole_bytes = 0;              // the size of its whole lines
};

// The run a report must be of to be gone on from: its key, and the calls
// that tell whether the report's DIR is the run's by another name.
struct OurRun {
    const RunKey& key;
    JobFiles& files;
};

// How reading a report went.
enum class ResumeRead { READ, NOT_OURS, UNREADABLE };

// Reads the report open as file (-1: nothing there, a report with nothing
// in it), known as name; it must be a report of run's DIR and shard when
// run is given (the budget is the caller's to compare), and of any run
// when it is null.  NOT_OURS: a line is not a line of such a report (why
// names it as FILE:LINE: ...), a job's path among them that is not of the
// report's shard or out of the walk's order, or a torn first line that is
// not the start of run's first line; UNREADABLE: the file cannot be read
// (why says so).
ResumeRead read_resumed(ReportFiles& files, int file, const std::string& name, const OurRun* run,
                        Resumed& resumed, std::string& why);

// Why a report's budget is not the one given; empty when it is.
std::string other_budget(const predict::Budget& theirs, const predict::Budget& ours);

// The report's jobs against the walk's, one at a time: the walk hands each
// job of the shard it finds, in its order, and learns whether the report
// lists it already.
class ResumeCheck {
public:
    // resumed: as read_resumed read the report open as file.
    ResumeCheck(ReportFiles& files, int file, std::string name, const Resumed& resumed);

    // TAKEN: the report's next job, not run again; NEW: a job after those
    // the report lists; PARTED: the walk and the report part ways (why()).
    enum Step { TAKEN, NEW, PARTED };
    Step step(const std::string& path);
    // At the walk's end: false when the report lists a job it did not find.
    bool finish();
    const std::string& why() const { return why_; }

private:
    void read_next();
    std::string at_line(uint64_t number) const;

    ReportLineReader lines_;
    std::string name_;
    uint64_t whole_bytes_;
    bool ended_;
    uint64_t end_number_;
    uint64_t number_ = 1;                 // of the line last read
    std::optional<std::string> pending_;  // the report's next job
    std::string why_;
};

}  // namespace net::replay
