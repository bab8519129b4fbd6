#include "cli/options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "run/run.h"

namespace net::cli {

namespace {

// The longest --time-limit taken: a year.
constexpr double MAX_TIME_LIMIT = 365.0 * 24 * 3600;
// Where the words of the usage text's options begin.
constexpr size_t HELP_COLUMN = 22;

// What an option does with its value: the empty text when it takes it,
// else what it takes ("a count from 1"), for the usage error.
using Take = std::string (*)(Options&, std::string_view value);

struct Row {
    std::string_view name;
    std::string_view alias;  // a short name, or empty
    std::string_view value;  // the value's name in the usage text; empty: no value
    Mode modes;
    std::string_view needs;  // the option it goes with, or empty
    Action action;           // RUN for every option that is no request of its own
    Take take;               // null for an option with no value to take
    std::string_view help;   // its words in the usage text; '\n' breaks a line
};

// The count in `value` into `count`: the empty text, or `takes`.
std::string take_count(std::string_view value, uint64_t low, uint64_t high, uint64_t& count,
                       std::string_view takes) {
    const auto n = parse_count(value, low, high);
    if (!n) return std::string(takes);
    count = *n;
    return {};
}

std::string take_trace(Options& options, std::string_view) {
    options.answer.trace = true;
    return {};
}

std::string take_trace_limit(Options& options, std::string_view value) {
    return take_count(value, 0, MAX_COUNT, options.answer.trace_limit, "a count");
}

std::string take_route_budget(Options& options, std::string_view value) {
    return take_count(value, 0, MAX_COUNT, options.answer.route_budget, "a count");
}

std::string take_dot(Options& options, std::string_view value) {
    if (value.empty()) return "a file name";
    options.dot_file = std::string(value);
    options.answer.dot = true;
    return {};
}

std::string take_dot_limit(Options& options, std::string_view value) {
    return take_count(value, 0, MAX_COUNT, options.answer.dot_limit, "a count");
}

std::string take_format(Options& options, std::string_view value) {
    if (value != "text" && value != "json") return "text or json";
    options.json = value == "json";
    return {};
}

std::string take_fix(Options& options, std::string_view) {
    options.fix.on = true;
    return {};
}

std::string take_in_place(Options& options, std::string_view) {
    options.fix.in_place = true;
    return {};
}

std::string take_backup(Options& options, std::string_view value) {
    if (value.empty()) return "a suffix";
    options.fix.backup = value;
    return {};
}

std::string take_replay(Options& options, std::string_view value) {
    if (value.empty()) return "a directory";
    options.mode = REPLAY;
    options.replay.dir = value;
    return {};
}

std::string take_jobs(Options& options, std::string_view value) {
    const auto jobs = parse_count(value, 1, replay::MAX_JOBS);
    if (!jobs) return "a count from 1 to " + std::to_string(replay::MAX_JOBS);
    options.replay.jobs = unsigned(*jobs);
    return {};
}

std::string take_report(Options& options, std::string_view value) {
    if (value.empty()) return "a file name";
    options.replay.report = value;
    return {};
}

std::string take_resume(Options& options, std::string_view value) {
    if (value.empty()) return "a file name";
    options.replay.report = value;
    options.replay.resume = true;
    return {};
}

std::string take_follow_links(Options& options, std::string_view) {
    options.replay.follow_links = true;
    return {};
}

std::string take_summary(Options& options, std::string_view) {
    options.mode = SUMMARY;
    return {};
}

// K/N, with 1 <= K <= N <= MAX_SHARDS.
std::string take_shard(Options& options, std::string_view value) {
    const size_t slash = value.find('/');
    const auto parts = slash == std::string_view::npos
                           ? std::nullopt
                           : parse_count(value.substr(slash + 1), 1, replay::MAX_SHARDS);
    const auto part = parts ? parse_count(value.substr(0, slash), 1, *parts) : std::nullopt;
    if (!part) return "K/N, with 1 <= K <= N <= " + std::to_string(replay::MAX_SHARDS);
    options.replay.shard = replay::Shard{*part, *parts};
    return {};
}

std::string take_budget(Options& options, std::string_view value) {
    return take_count(value, 1, MAX_COUNT, options.budget.expansions, "a count from 1");
}

// A positive number of seconds, with a fraction if need be.
std::string take_time_limit(Options& options, std::string_view value) {
    const std::string text(value);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !(seconds > 0) ||
        seconds > MAX_TIME_LIMIT)
        return "a number of seconds";
    options.budget.seconds = seconds;
    return {};
}

// Every option, in the order of the usage text: those of the FILEs, those
// of --replay, those of either mode.
constexpr std::array ROWS = {
    Row{"--trace", "", "", EXPLAIN, "", Action::RUN, take_trace,
        "print each new label the search gives, in order"},
    Row{"--trace-limit", "", "N", EXPLAIN, "--trace", Action::RUN, take_trace_limit,
        "at most N of them, the rest only counted\n(default 300; 0: count them all)"},
    Row{"--route-budget", "", "N", EXPLAIN, "", Action::RUN, take_route_budget,
        "steps of the search for a better route (default\n1000000; 0: no search)"},
    Row{"--dot", "", "FILE", EXPLAIN, "", Action::RUN, take_dot,
        "write the network as a Graphviz DOT graph to FILE (- for\nstandard output; the report "
        "then goes to standard error)"},
    Row{"--dot-limit", "", "N", EXPLAIN, "--dot", Action::RUN, take_dot_limit,
        "above N edge lines draw only the routes\n(default 2000; 0: draw only the routes)"},
    Row{"--format", "", "FORMAT", EXPLAIN, "", Action::RUN, take_format,
        "text (the default), or json: one JSON object per FILE, one\nper line"},
    Row{"--fix", "", "", EXPLAIN, "", Action::RUN, take_fix,
        "print a diff from each FILE to the file its author meant,\nmade of the repairs whose "
        "meaning is certain (-: the fixed\ntext of standard input)"},
    Row{"--in-place", "", "", EXPLAIN, "--fix", Action::RUN, take_in_place,
        "rewrite each FILE instead, through a temporary file"},
    Row{"--backup", "", "SUFFIX", EXPLAIN, "--in-place", Action::RUN, take_backup,
        "keep the original as FILE with SUFFIX added"},
    Row{"--replay", "", "DIR", REPLAY, "", Action::RUN, take_replay,
        "replay the job directories under DIR; no FILE is given"},
    Row{"--jobs", "", "N", REPLAY, "", Action::RUN, take_jobs,
        "N runs at a time, 1 to 256 (default: the CPUs it may use)"},
    Row{"--report", "", "FILE", REPLAY, "", Action::RUN, take_report,
        "one JSON line per job to FILE"},
    Row{"--resume", "", "FILE", REPLAY, "", Action::RUN, take_resume,
        "go on from the report FILE of a replay that was stopped,\nappending to it; the jobs "
        "it lists are not run again"},
    Row{"--shard", "", "K/N", REPLAY, "", Action::RUN, take_shard,
        "only part K of N of the tree (1 <= K <= N <= 1000000)"},
    Row{"--follow-links", "", "", REPLAY, "", Action::RUN, take_follow_links,
        "read a job's files through links that lead out of DIR too\n(they may show files "
        "the archive's author could not read)"},
    Row{"--summary", "", "", SUMMARY, "", Action::RUN, take_summary,
        "the summary line and exit status of the whole run whose\nshards' reports are the "
        "FILEs"},
    Row{"--budget", "", "N", EITHER, "", Action::RUN, take_budget,
        "the prediction run's budget of expansions, from 1 (default\n268435456, a few seconds' "
        "worth); with --replay, each job's"},
    Row{"--time-limit", "", "S", EITHER, "", Action::RUN, take_time_limit,
        "and its limit in seconds, as a second bound (default none)"},
    Row{"--", "", "", ANY, "", Action::RUN, nullptr,
        "end of the options: the arguments after it are FILEs"},
    Row{"--version", "", "", ANY, "", Action::VERSION, nullptr, "print the version"},
    Row{"--help", "-h", "", ANY, "", Action::HELP, nullptr, "print this text"},
};

constexpr std::string_view END_OF_OPTIONS = "--";

// The options of the explanation that a repair has no use for.
constexpr std::array<std::string_view, 5> NOT_WITH_FIX = {"--trace", "--trace-limit",
                                                          "--route-budget", "--dot", "--dot-limit"};

constexpr char USAGE_HEAD[] =
    "usage: network-check [OPTION]... [FILE]...\n"
    "       network-check --replay DIR [OPTION]...\n"
    "       network-check --summary REPORT...\n"
    "       network-check --fix [--in-place [--backup SUFFIX]] [FILE]...\n"
    "Explains what network will make of each FILE (default: network.inp; - reads standard\n"
    "input) before it is run: every number that reads as 0 and why, every line that stops\n"
    "the run, how the run will end, the route it prints, whether that route earned its\n"
    "value, and whether a simple route is worth more.  --replay runs every job directory\n"
    "under DIR (a network.inp and the network.out stored with it) again in memory and\n"
    "compares the network.out of each run byte for byte with the stored one.\n";

constexpr char USAGE_TAIL[] =
    "\n"
    "Exit status:\n"
    "  0  the file reads cleanly (a note about a better route included);\n"
    "     --replay: every job matched\n"
    "  1  warnings: the run goes on, but the file or the answer is not what it seems;\n"
    "     --replay: not every job matched\n"
    "  2  a usage error, a file that cannot be read, or a graph that cannot be written;\n"
    "     --replay: a usage error, a DIR that cannot be read, a report not written,\n"
    "     a --resume report of another run; --summary: reports not the whole of one run\n"
    "  3  the run would stop with an error\n"
    "  4  not decided: the prediction run did not end within its budget\n"
    "     (--replay counts such a job as not decided, and ends with 1)\n"
    "  130  Ctrl-C while the files are checked; --replay: stopped by SIGINT\n"

    "  143  --replay: stopped by SIGTERM\n"
    "With several files, the highest of their statuses.\n"
    "With --fix: 0 nothing to repair, 1 repaired (a diff printed or a FILE rewritten),\n"
    "3 findings remain that no repair answers, 2 as above.\n";

// The headings of the usage text's groups of options, by their modes.
struct Group {
    Mode modes;
    std::string_view heading;
};
constexpr std::array GROUPS = {
    Group{EXPLAIN, "Explaining FILEs:"},
    Group{REPLAY, "Replaying jobs:"},
    Group{SUMMARY, "Adding up the reports of a replay's shards:"},
    Group{EITHER, "Either way:"},
};

const Row* row_named(std::string_view arg) {
    for (const Row& row : ROWS)
        if (arg == row.name || (!row.alias.empty() && arg == row.alias)) return &row;
    return nullptr;
}

std::string quoted(std::string_view text) {
    std::string q = "'";
    q += text;
    q += '\'';
    return q;
}

Parsed usage_error(std::string why) { return Parsed{Action::USAGE_ERROR, std::move(why)}; }

// An option given that does not belong to the mode, or goes with one not
// given: what is wrong, or the empty text.
std::string misplaced(const Row& row, Mode mode, const std::vector<const Row*>& given) {
    if (!(row.modes & mode)) {
        if (mode == EXPLAIN)
            return "option " + quoted(row.name) + " goes only with " +
                   (row.modes & REPLAY ? "--replay" : "--summary");
        return "option " + quoted(row.name) + " does not go with " +
               (mode == REPLAY ? "--replay" : "--summary");
    }
    if (row.needs.empty()) return {};
    for (const Row* other : given)
        if (other->name == row.needs) return {};
    return "option " + quoted(row.name) + " goes only with " + std::string(row.needs);
}

bool given_both(const std::vector<const Row*>& given, std::string_view a, std::string_view b) {
    bool has_a = false;
    bool has_b = false;
    for (const Row* row : given) {
        has_a = has_a || row->name == a;
        has_b = has_b || row->name == b;
    }
    return has_a && has_b;
}

// What --fix does not go with: the options of the explanation, and
// standard input among other FILEs, rewritten in place or told in JSON (its
// fixed text goes to standard output).
Parsed check_fix(const Options& options, const std::vector<const Row*>& given) {
    for (const Row* row : given)
        if (std::find(NOT_WITH_FIX.begin(), NOT_WITH_FIX.end(), row->name) != NOT_WITH_FIX.end())
            return usage_error("option " + quoted(row->name) + " does not go with --fix");
    const bool standard_input =
        std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
    if (standard_input && (options.files.size() > 1 || options.fix.in_place || options.json))
        return usage_error("--fix - writes the fixed text of standard input, alone: no other "
                           "FILE, --in-place or --format json with it");
    return {};
}

// The checks that need every argument: the modes of the options, and the
// FILEs.
Parsed check_whole(Options& options, const std::vector<const Row*>& given) {
    for (const Row* row : given)
        if (std::string why = misplaced(*row, options.mode, given); !why.empty())
            return usage_error(why);
    if (options.mode == REPLAY) {
        if (!options.files.empty()) return usage_error("--replay takes no FILE");
        if (given_both(given, "--report", "--resume"))
            return usage_error("--resume names the report to go on from and append to: "
                               "no --report with it");
        return {};
    }
    if (options.mode == SUMMARY) {
        if (options.files.empty()) return usage_error("--summary takes the REPORT files to add up");
        return {};
    }
    if (options.files.empty()) options.files.emplace_back(INPUT_NAME);
    if (options.dot_file && options.files.size() > 1)
        return usage_error("--dot takes one FILE only");
    return options.fix.on ? check_fix(options, given) : Parsed{};
}

// An option's lines of the usage text: its names and value, then its
// words from HELP_COLUMN on.
std::string option_lines(const Row& row) {
    std::string left = "  ";
    if (!row.alias.empty()) {
        left += row.alias;
        left += ", ";
    }
    left += row.name;
    if (!row.value.empty()) {
        left += ' ';
        left += row.value;
    }
    left.resize(std::max(left.size() + 1, HELP_COLUMN), ' ');
    std::string words;
    if (!row.needs.empty()) {
        words += "with ";
        words += row.needs;
        words += ": ";
    }
    words += row.help;
    std::string lines;
    for (size_t start = 0; start <= words.size();) {
        const size_t end = std::min(words.find('\n', start), words.size());
        lines += left;
        lines.append(words, start, end - start);
        lines += '\n';
        left.assign(HELP_COLUMN, ' ');
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high) {
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || n > high / 10) return std::nullopt;
        n *= 10;  // at most high
        const auto digit = uint64_t(c - '0');
        if (digit > high - n) return std::nullopt;
        n += digit;
    }
    if (n < low) return std::nullopt;
    return n;
}

Parsed parse_command_line(const std::vector<std::string_view>& args, Options& options) {
    std::vector<const Row*> given;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
            continue;
        }
        const Row* row = row_named(arg);
        if (!row) return usage_error("unknown option " + quoted(arg));
        if (row->action != Action::RUN) return Parsed{row->action, {}};
        given.push_back(row);
        if (row->name == END_OF_OPTIONS) {
            options_done = true;
            continue;
        }
        std::string_view value;
        if (!row->value.empty()) {
            if (i + 1 == args.size())
                return usage_error("option " + quoted(arg) + " needs a value");
            value = args[++i];
        }
        if (std::string takes = row->take(options, value); !takes.empty())
            return usage_error("option " + quoted(arg) + " takes " + takes + ", not " +
                               quoted(value));
    }
    return check_whole(options, given);
}

std::string usage_text() {
    std::string text = USAGE_HEAD;
    for (const Group& group : GROUPS) {
        text += '\n';
        text += group.heading;
        text += '\n';
        for (const Row& row : ROWS)
            // the options of every mode stand with those of either
            if (row.modes == group.modes || (group.modes == EITHER && row.modes == ANY))
                text += option_lines(row);
    }
    return text + USAGE_TAIL;
}

}  // namespace net::cli
