// network-check's options.  One table holds every option: its long name,
// its short form, its value, the modes it belongs to, the option it goes
// with, and its words in the usage text; the parser (the C library's
// getopt_long, fed from the table) and the usage text both read it, so they
// cannot drift, and an option that does not belong to the mode at hand is
// refused by name instead of being ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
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

// How the report of each FILE is written.
enum class Format { TEXT, JSON, SARIF };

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
    Format format = Format::TEXT;
    check::Choice choice;  // the codes left out, the severity that fails a FILE
    FixOptions fix;
    std::vector<std::string> files;  // with --summary, the reports
    replay::Options replay;          // its budget: none, or the one given below
    predict::Budget budget;          // of the prediction run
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

// Every option's long name, in the table's order (for the test that the
// manual names them all).
std::vector<std::string_view> option_names();

// A count: decimal digits only, from low to high.
std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high);

}  // namespace net::cli
