// network-check: what the program will make of an input file, told in plain
// words before the program is run.  The file is read with the program's own
// line reader, line parsers and number conversions, line by line in the
// order a run reads it, and the whole program is then run in-process on the
// memory platform to predict the outcome; nothing is written to disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/job_files.h"
#include "base/sites.h"
#include "explain/explanation.h"
#include "report/answer_options.h"
#include "report/finding.h"

namespace net::check {

// NOT_DECIDED: the prediction run used up its budget before the run ended.
enum class Outcome { ROUTE, NOT_REACHABLE, STOP, NOT_DECIDED };

// The outcome of the run, from the in-process run.
struct Summary {
    Outcome outcome = Outcome::STOP;
    int status = 0;                 // the exit status the program ends with
    Site site = Site::START_ALLOC;  // the check that failed, for a stop
    bool message = false;           // a stop that prints its message (all but the break key's)
    int line = 0;                   // the line read when the run stops while reading; 0 otherwise
    std::string network_out;        // the bytes the run leaves in network.out
    // Of a run not decided: how far its search got, and whether the time
    // limit ended it rather than the budget.
    Progress reached;
    bool by_time_limit = false;
    std::string text;  // the summary line
};

struct Report {
    std::vector<Finding> findings;  // in the order of their places in the file
    Summary summary;
    Explanation explanation;  // the route, its disagreement, a better route, the trace
    int read_error = 0;       // of check_file: the system's error number of a read that failed
};

// Everything network-check says about the bytes of one input file.
Report check_input(std::string_view bytes, const AnswerOptions& options = {});
// The same of the file open as `file`, of `size` bytes when it was opened,
// read through files a window at a time: the memory it takes grows with
// the edge lines the run keeps, not with the file's bytes.  The file stays
// the caller's; where a read of it fails, read_error says so and the rest
// of the report is not to be told.
Report check_file(JobFiles& files, int file, uint64_t size, const AnswerOptions& options = {});

// 0 when the file reads cleanly (notes alone included), 1 when there are
// warnings, 3 when the run stops with an error, 4 when the prediction run
// did not end within its budget.
int exit_status(const Report& report);

// How the text report is laid out: with the trace, and with the file's name
// before the summary line (when several files are reported in turn).
struct TextLayout {
    bool trace = false;
    bool named_summary = false;
};

// One line per finding, "FILE:LINE:COLUMN: warning: ..." or "... error: ...",
// the trace when asked for, the warnings and notes about the answer, then the
// summary line; every line ends with a line feed.
std::string format_report(const Report& report, std::string_view file, TextLayout layout = {});

// The findings alone, one line each, as the report prints them.
std::string format_findings(const std::vector<Finding>& findings, std::string_view file);

}  // namespace net::check
