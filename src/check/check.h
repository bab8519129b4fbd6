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

// The least severity of a finding that makes a file's status 1; NONE: no
// finding does, and neither a stop nor a run not decided makes it non-zero.
enum class FailOn { ERROR, WARNING, NOTE, NONE };

// What the person asks of the findings: the codes left out, and the
// severity that fails a file.
struct Choice {
    std::vector<Code> ignored;
    FailOn fail_on = FailOn::WARNING;
};

// The findings of the codes left out, taken out of the report, so that
// every rendering and the status see the same findings.
void leave_out(Report& report, const std::vector<Code>& ignored);

// 4 when the prediction run did not end within its budget, 3 when the run
// stops with an error, 1 when a finding is at least as severe as
// choice.fail_on (by default: a warning), else 0; with FailOn::NONE, 0.
int exit_status(const Report& report, const Choice& choice = {});

// The status of several files, from theirs: the first of 2 (a file not
// read), 3, 4, 1 that one of them has, else 0, so that a file that could
// not be read is never hidden behind another's status.
int combined_status(int so_far, int status);

// How the text report is laid out: with the trace, and with the file's name
// before the summary line (when several files are reported in turn).
struct TextLayout {
    bool trace = false;
    bool named_summary = false;
};

// One line per finding, "FILE:LINE:COLUMN: warning: ... [code]" (or error, note),
// the trace when asked for, the warnings and notes about the answer, then the
// summary line; every line ends with a line feed.
std::string format_report(const Report& report, std::string_view file, TextLayout layout = {});

// The findings alone, one line each, as the report prints them.
std::string format_findings(const std::vector<Finding>& findings, std::string_view file);

}  // namespace net::check
