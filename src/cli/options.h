// network-check's options.  One table holds every option: its name, its
// value, the modes it belongs to, the option it goes with, and its line of
// the usage text; the parser and the usage text both read it, so they
// cannot drift, and an option that does not belong to the mode at hand is
// refused by name instead of being ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "predict/budget.h"
#include "replay/replay.h"
#include "report/answer_options.h"

namespace net::cli {

// The modes: explaining FILEs, replaying the jobs under --replay DIR, and
// adding up the reports of a replay's shards (--summary REPORT...).
enum Mode : unsigned {
    EXPLAIN = 1,
    REPLAY = 2,
    SUMMARY = 4,
    EITHER = EXPLAIN | REPLAY,
    ANY = EXPLAIN | REPLAY | SUMMARY
};

// The largest count an option takes: 18 digits.
constexpr uint64_t MAX_COUNT = 999'999'999'999'999'999;

// --fix: the FILEs repaired, as a diff or (--in-place) rewritten, the
// original kept with --backup's suffix.
struct FixOptions {
    bool on = false;
    bool in_place = false;
    std::string backup;  // empty: none kept
};

struct Options {
    Mode mode = EXPLAIN;
    check::AnswerOptions answer;  // its budget is the one below
    std::optional<std::string> dot_file;
    bool json = false;  // --format json: the report as one JSON line per FILE
    FixOptions fix;
    std::vector<std::string> files;  // with --summary, the reports
    replay::Options replay;          // its budget is the one below
    predict::Budget budget;          // of the prediction run; with --replay, each job's
};

// What the command line asks for.
enum class Action { RUN, HELP, VERSION, USAGE_ERROR };

struct Parsed {
    Action action = Action::RUN;
    std::string error;  // with USAGE_ERROR: what is wrong, one line
};

// The arguments after the program's name, into options.  A FILE given to
// no FILE at all becomes network.inp.
Parsed parse_command_line(const std::vector<std::string_view>& args, Options& options);

// The text of --help, made from the table.
std::string usage_text();

// A count: decimal digits only, from low to high.
std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high);

}  // namespace net::cli
