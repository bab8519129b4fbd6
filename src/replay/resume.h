// Reading a report back.  Going on from the report of a replay that was
// stopped (--resume): the
// report is read and checked line by line, its torn last line (one without
// its line end, as a process killed in the middle of a write or a machine
// that lost its power may leave) is cut off, and the replay appends to it,
// running only the jobs after the last one it lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "replay/report.h"

namespace net::replay {

// What a report holds of its run.
struct Resumed {
    bool has_header = false;
    RunKey run;                            // as its first line names it
    Tally tally;                           // of the jobs it lists
    std::optional<std::string> last_path;  // of the last job it lists
    bool ended = false;                    // the run came to its end
    uint64_t whole_bytes = 0;              // the size of its whole lines
};

// How reading a report went.
enum class ResumeRead { READ, NOT_OURS, UNREADABLE };

// Reads the report at path, which must be a report of run when run is
// given, and of any run when it is null.  A file that does not exist, or
// is empty, is a report with nothing in it.  NOT_OURS: a line is not a
// line of such a report (why names it as FILE:LINE: ...), a job's path
// among them that is not of the report's shard; UNREADABLE: the file
// cannot be read (why says so).
ResumeRead read_resumed(const std::string& path, const RunKey* run, Resumed& resumed,
                        std::string& why);

}  // namespace net::replay
