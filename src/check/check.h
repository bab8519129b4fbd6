// network-check: what the program will make of an input file, told in plain
// words before the program is run.  The file is read with the program's own
// line reader, line parsers and number conversions, line by line in the
// order a run reads it, and the whole program is then run in-process on the
// memory platform to predict the outcome; nothing is written to disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/sites.h"

namespace net::check {

enum class Severity { WARNING, ERROR };

// One thing worth knowing about the file, at a place of it.  An error is a
// place where the run stops; a warning is a place where the file does not
// say what it seems to say, but the run goes on.
struct Finding {
    int line;    // as the program counts its line reads, from 1
    int column;  // byte column in that line, from 1
    Severity severity;
    std::string text;
};

enum class Outcome { ROUTE, NOT_REACHABLE, STOP };

// The outcome of the run, from the in-process run.
struct Summary {
    Outcome outcome = Outcome::STOP;
    int status = 0;                 // the exit status the program ends with
    Site site = Site::START_ALLOC;  // the check that failed, for a stop
    int line = 0;                   // the line read when the run stops while reading; 0 otherwise
    std::string text;               // the summary line
};

struct Report {
    std::vector<Finding> findings;  // in the order of their places in the file
    Summary summary;
};

// Everything network-check says about the bytes of one input file.
Report check_input(std::string_view bytes);

// 0 when the file reads cleanly, 1 when there are only warnings, 3 when the
// run stops with an error.
int exit_status(const Report& report);

// One line per finding, "FILE:LINE:COLUMN: warning: ..." or "... error: ...",
// then the summary line; every line ends with a line feed.
std::string format_report(const Report& report, std::string_view file);

}  // namespace net::check
