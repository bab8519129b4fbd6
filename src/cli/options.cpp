#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "report/sentences.h"
#include "run/run.h"

namespace net::cli {

namespace {

// The longest --time-limit taken: a year.
constexpr double MAX_TIME_LIMIT = 365.0 * 24 * 3600;
// The largest --job-memory taken: 2^50 bytes, far beyond any machine's,
// and a count that no sum of the job's memory comes near overflowing.
constexpr uint64_t MAX_JOB_MEMORY = uint64_t{1} << 50;
// Where the words of the usage text's options begin, and the width they
// are fitted to.
constexpr size_t HELP_COLUMN = 24;
constexpr size_t HELP_WIDTH = 79;
constexpr std::string_view STANDARD_STREAM = "-";

// What an option does with its value: the empty text when it takes it,
// else what it takes ("a count from 1"), for the usage error.
using Take = std::string (*)(Options&, std::string_view value);

// Whether an option takes a value: none, always, or one that may be left
// out (--resume, which can go on from the report --report names).
enum class Value { NONE, NEEDED, OPTIONAL };

struct Row {
    std::string_view name;
    char alias;              // the short form's letter, or 0
    std::string_view value;  // the value's name in the usage text; empty: no value
    Value takes;
    Mode modes;
    std::string_view needs;  // the option it goes with, or empty
    Action action;           // RUN for every option that is no request of its own
    Take take;               // null for an option with no value to take
    std::string_view help;   // its words in the usage text, fitted to the width
};

// The count in `value` into `count`: the empty text, or `takes`.
std::string take_count(std::string_view value, uint64_t low, uint64_t high, uint64_t& count,
                       std::string_view takes) {
    // On a refused value count is left alone, so it keeps what it held before.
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
    // 0 is within the range and is a setting of its own, as the help text of the option tells.
    return take_count(value, 0, MAX_COUNT, options.answer.trace_limit, "a count");
}

std::string take_route_budget(Options& options, std::string_view value) {
    return take_count(value, 0, MAX_COUNT, options.answer.route_budget, "a count");
}

std::string take_dot(Options& options, std::string_view value) {
    if (value.empty()) return "a file name";
    options.dot_file = std::string(value);
    // Two settings that belong together: dot_file says where the picture goes, and answer.dot is
    // passed on with the options of the check.
    options.answer.dot = true;
    return {};
}

std::string take_dot_limit(Options& options, std::string_view value) {
    return take_count(value, 0, MAX_COUNT, options.answer.dot_limit, "a count");
}

std::string take_format(Options& options, std::string_view value) {
    if (value == "text") {
        options.format = Format::TEXT;
    } else if (value == "json") {
        options.format = Format::JSON;
    } else if (value == "sarif") {
        options.format = Format::SARIF;
    } else {
        return "text, json or sarif";
    }
    return {};
}

// Codes separated by commas; each --ignore adds to those before it.
std::string take_ignore(Options& options, std::string_view value) {
    std::vector<check::Code> codes;
    for (size_t start = 0; start <= value.size();) {
        const size_t end = std::min(value.find(',', start), value.size());
        const auto code = check::code_named(value.substr(start, end - start));
        if (!code) return "codes of findings, separated by commas";
        codes.push_back(*code);
        start = end + 1;
    }
    options.choice.ignored.insert(options.choice.ignored.end(), codes.begin(), codes.end());
    return {};
}

std::string take_fail_on(Options& options, std::string_view value) {
    constexpr std::array<std::pair<std::string_view, check::FailOn>, 4> LEVELS = {{
        {"error", check::FailOn::ERROR},
        {"warning", check::FailOn::WARNING},
        {"note", check::FailOn::NOTE},
        {"none", check::FailOn::NONE},
    }};
    for (const auto& [name, level] : LEVELS)
        if (value == name) {
            options.choice.fail_on = level;
            return {};
        }
    return "error, warning, note or none";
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
    // The mode changes while arguments are still being read, so no option can be judged against it
    // yet. With both --replay and --summary the later one sets the mode, and check_whole then
    // refuses the earlier.
    options.mode = REPLAY;
    options.replay.dir = value;
    return {};
}

std::string take_jobs(Options& options, std::string_view value) {
    // The range is checked on the 64-bit count before it is narrowed to unsigned.
    const auto jobs = parse_count(value, 1, replay::MAX_JOBS);
    if (!jobs) return "a count from 1 to " + std::to_string(replay::MAX_JOBS);
    options.replay.jobs = unsigned(*jobs);
    return {};
}

// The report of a replay, named by --report, by --resume, or by both when
// they name the same file.
std::string name_report(Options& options, std::string_view value) {
    if (value.empty()) return "a file name";
    // the report is read back by --resume and --summary: it is a file
    if (value == STANDARD_STREAM) return "the name of a file that can be read back";
    if (!options.replay.report.empty() && options.replay.report != value)
        return "the report named before, '" + options.replay.report + "'";
    options.replay.report = value;
    return {};
}

std::string take_report(Options& options, std::string_view value) {
    return name_report(options, value);
}

// With no value, --resume goes on from the report --report names.
std::string take_resume(Options& options, std::string_view value) {
    options.replay.resume = true;
    return value.empty() ? std::string() : name_report(options, value);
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
    // N is read first because it is the upper bound for K. For 3/8, parts is 8 and 3 lies within 1
    // to 8; 9/8 fails on K. 1/2/3 is cut at the first slash, and 2/3 is then no count.
    const size_t slash = value.find('/');
    const auto parts = slash == std::string_view::npos
                           ? std::nullopt
                           : parse_count(value.substr(slash + 1), 1, replay::MAX_SHARDS);
    // Without a valid N this stays empty and *parts is not read, so testing part alone covers both
    // numbers below.
    const auto part = parts ? parse_count(value.substr(0, slash), 1, *parts) : std::nullopt;
    if (!part) return "K/N, with 1 <= K <= N <= " + std::to_string(replay::MAX_SHARDS);
    options.replay.shard = replay::Shard{*part, *parts};
    return {};
}

// A count of bytes with a binary suffix (K, M, G or T) or none, from 1 byte
// to MAX_JOB_MEMORY.
std::optional<uint64_t> parse_bytes(std::string_view text) {
    constexpr std::string_view SUFFIXES = "KMGT";
    constexpr unsigned BITS_PER_SUFFIX = 10;
    unsigned shift = 0;
    if (!text.empty()) {
        if (const size_t suffix = SUFFIXES.find(text.back()); suffix != std::string_view::npos) {
            shift = unsigned(suffix + 1) * BITS_PER_SUFFIX;
            text.remove_suffix(1);
        }
    }
    const auto count = parse_count(text, 1, MAX_JOB_MEMORY >> shift);
    if (!count) return std::nullopt;
    return *count << shift;
}

std::string take_job_memory(Options& options, std::string_view value) {
    const auto bytes = parse_bytes(value);
    if (!bytes) return "a count of bytes from 1, with K, M, G or T for 2^10, 2^20, 2^30 or 2^40";
    options.replay.job_memory = *bytes;
    return {};
}

// With --replay, a budget given is each job's; a report gone on from must
// then name the same one.
std::string take_budget(Options& options, std::string_view value) {
    std::string takes =
        take_count(value, 1, MAX_COUNT, options.budget.expansions, "a count from 1");
    options.replay.budget.expansions = options.budget.expansions;
    options.replay.budget_given = true;
    return takes;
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
    options.replay.budget.seconds = seconds;
    options.replay.budget_given = true;
    return {};
}

// Every option, in the order of the usage text: those of the FILEs, those
// of --replay, those of either mode.  A short form is given to the options
// typed most; no two share a letter (checked below).
constexpr std::array ROWS = {
    Row{"--trace", 0, "", Value::NONE, EXPLAIN, "", Action::RUN, take_trace,
        "print each new label the search gives, in order"},
    Row{"--trace-limit", 0, "N", Value::NEEDED, EXPLAIN, "--trace", Action::RUN, take_trace_limit,
        "at most N of them, the rest only counted (default 300; 0: count them all)"},
    Row{"--route-budget", 0, "N", Value::NEEDED, EXPLAIN, "", Action::RUN, take_route_budget,
        "steps of the search for a better route (default 1000000; 0: no search)"},
    Row{"--dot", 0, "FILE", Value::NEEDED, EXPLAIN, "", Action::RUN, take_dot,
        "write the network as a Graphviz DOT graph to FILE (- for standard output; the report "
        "then goes to standard error)"},
    Row{"--dot-limit", 0, "N", Value::NEEDED, EXPLAIN, "--dot", Action::RUN, take_dot_limit,
        "above N edge lines draw the routes and the edge lines that touch them, or the routes "
        "alone when those are more than N (default 60; 0: draw only the routes)"},
    Row{"--format", 'f', "FORMAT", Value::NEEDED, ANY, "", Action::RUN, take_format,
        "text (the default); json: one JSON object per FILE, one per line; sarif: one SARIF "
        "2.1.0 log of every FILE; with --replay and --summary, json: no blocks, and the "
        "summary as one JSON object"},
    Row{"--ignore", 0, "CODES", Value::NEEDED, EXPLAIN, "", Action::RUN, take_ignore,
        "leave out the findings of these codes, separated by commas (such as "
        "route-not-earned,line-feed-alone)"},
    Row{"--fail-on", 0, "LEVEL", Value::NEEDED, EXPLAIN, "", Action::RUN, take_fail_on,
        "the least severity of a finding that makes the status 1: error, warning (the "
        "default), note, or none (status 0 for every FILE read)"},
    Row{"--fix", 0, "", Value::NONE, EXPLAIN, "", Action::RUN, take_fix,
        "print a diff from each FILE to the file its author meant, made of the repairs whose "
        "meaning is certain (-: the fixed text of standard input)"},
    Row{"--in-place", 0, "", Value::NONE, EXPLAIN, "--fix", Action::RUN, take_in_place,
        "rewrite each FILE instead, through a temporary file"},
    Row{"--backup", 0, "SUFFIX", Value::NEEDED, EXPLAIN, "--in-place", Action::RUN, take_backup,
        "keep the original as FILE with SUFFIX added"},
    Row{"--replay", 0, "DIR", Value::NEEDED, REPLAY, "", Action::RUN, take_replay,
        "replay the job directories under DIR; no FILE is given"},
    Row{"--jobs", 'j', "N", Value::NEEDED, REPLAY, "", Action::RUN, take_jobs,
        "N runs at a time, 1 to 256 (default: the CPUs it may use)"},
    Row{"--report", 0, "FILE", Value::NEEDED, REPLAY, "", Action::RUN, take_report,
        "one JSON line per job to FILE"},
    Row{"--resume", 0, "[FILE]", Value::OPTIONAL, REPLAY, "", Action::RUN, take_resume,
        "go on from the report FILE (by default the one --report names) of a replay that was "
        "stopped, appending to it; the jobs it lists are not run again"},
    Row{"--shard", 0, "K/N", Value::NEEDED, REPLAY, "", Action::RUN, take_shard,
        "only part K of N of the tree (1 <= K <= N <= 1000000)"},
    Row{"--follow-links", 0, "", Value::NONE, REPLAY, "", Action::RUN, take_follow_links,
        "read a job's files through links that lead out of DIR too (they may show files the "
        "archive's author could not read)"},
    Row{"--job-memory", 0, "BYTES", Value::NEEDED, REPLAY, "", Action::RUN, take_job_memory,
        "the memory a job's run may take, with K, M, G or T for 2^10 to 2^40 bytes (default: "
        "the machine's memory, or the limit of address space if lower, shared among the runs "
        "at a time); a job whose network needs more is not decided"},
    Row{"--summary", 0, "", Value::NONE, SUMMARY, "", Action::RUN, take_summary,
        "the summary line and exit status of the whole run whose shards' reports are the FILEs"},
    Row{"--budget", 0, "N", Value::NEEDED, EITHER, "", Action::RUN, take_budget,
        "the prediction run's budget of expansions, from 1 (default 268435456; the time it "
        "takes grows with the out-degree of the nodes expanded); with --replay, the budget of "
        "each job, by default none"},
    Row{"--time-limit", 0, "S", Value::NEEDED, EITHER, "", Action::RUN, take_time_limit,
        "the prediction run's limit in seconds, a second bound beside --budget (default none); "
        "with --replay, the limit of each job"},
    Row{"--", 0, "", Value::NONE, ANY, "", Action::RUN, nullptr,
        "end of the options: the arguments after it are FILEs"},
    Row{"--version", 0, "", Value::NONE, ANY, "", Action::VERSION, nullptr, "print the version"},
    Row{"--help", 'h', "", Value::NONE, ANY, "", Action::HELP, nullptr, "print this text"},
};

// Must equal the name of its row in the table, as the parser compares the two to notice it.
constexpr std::string_view END_OF_OPTIONS = "--";

constexpr bool short_forms_differ() {
    for (size_t i = 0; i < ROWS.size(); ++i)
        for (size_t j = i + 1; j < ROWS.size(); ++j)
            if (ROWS[i].alias != 0 && ROWS[i].alias == ROWS[j].alias) return false;
    return true;
}
static_assert(short_forms_differ(), "two options share a short form");

// The options of the explanation that a repair has no use for.
constexpr std::array<std::string_view, 7> NOT_WITH_FIX = {
    "--trace", "--trace-limit", "--route-budget", "--dot", "--dot-limit", "--ignore", "--fail-on"};

constexpr char USAGE_HEAD[] =
    "usage: network-check [OPTION]... [FILE]...\n"
    "       network-check --replay DIR [OPTION]...\n"
    "       network-check --summary REPORT...\n"
    "       network-check --fix [--in-place [--backup SUFFIX]] [FILE]...\n"
    "Explains what network will make of each FILE (default: network.inp; - reads\n"
    "standard input; a directory, the network.inp in it) before it is run: every\n"
    "number that reads as 0 and why, every line that stops the run, how the run will\n"
    "end, the route it prints, whether that route earned its value, and whether a\n"
    "simple route is worth more.  --replay runs every job directory under DIR (a\n"
    "network.inp and the network.out stored with it) again in memory and compares\n"
    "the network.out of each run byte for byte with the stored one.\n";

constexpr char USAGE_TAIL[] =
    "\n"
    "Exit status:\n"
    "  0  the file reads cleanly (notes included); --replay: every job matched\n"
    "  1  a finding of the severity --fail-on names or above (by default a warning):\n"
    "     the run goes on, but the file or the answer is not what it seems;\n"
    "     --replay: not every job matched\n"
    "  2  a usage error, a file that cannot be read, or a report or graph that\n"
    "     cannot be written; --replay: a usage error, a DIR that cannot be read, a\n"
    "     report not written, a --resume report of another run; --summary: reports\n"
    "     not the whole of one run\n"
    "  3  the run would stop with an error\n"
    "  4  not decided: the prediction run did not end within its budget\n"
    "     --replay: no job differed, but not every one could be compared (without\n"
    "     network.out, unreadable, or not decided within --budget or --time-limit)\n"
    "  130  Ctrl-C while the files are checked; --replay: stopped by SIGINT\n"
    "  143  --replay: stopped by SIGTERM\n"
    "With several files, the first of 2, 3, 4, 1 that one of them has, else 0, so\n"
    "that a file not read is never hidden.  --fail-on none: 0 for every file read,\n"
    "a stop (3) and a run not decided (4) included.\n"
    "With --fix: 0 nothing to repair, 1 repaired (a diff printed or a FILE\n"
    "rewritten), 3 findings remain that no repair answers, 2 as above.\n";

// The headings of the usage text's groups of options, by their modes.
struct Group {
    // Compared for equality with a row's modes, not bit by bit, so an option of both modes is
    // listed once, under its own heading.
    Mode modes;
    std::string_view heading;
};
constexpr std::array GROUPS = {
    Group{EXPLAIN, "Explaining FILEs:"},
    Group{REPLAY, "Replaying jobs:"},
    Group{SUMMARY, "Adding up the reports of a replay's shards:"},
    Group{EITHER, "Either way:"},
};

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
    // The modes are bits: --budget has 1 | 2 = 3, which shares no bit with SUMMARY, 4, and is
    // refused there, while the rows marked ANY pass in each mode.
    if (!(row.modes & mode)) {
        // Explaining is the default and has no option to name, so the message names the mode the
        // option belongs to; otherwise it names the mode that was chosen.
        if (mode == EXPLAIN)
            return "option " + quoted(row.name) + " goes only with " +
                   (row.modes & REPLAY ? "--replay" : "--summary");
        return "option " + quoted(row.name) + " does not go with " +
               (mode == REPLAY ? "--replay" : "--summary");
    }
    // The needed option may stand before or after this one, as the list is complete by now:
    // --trace-limit 5 --trace is accepted.
    if (row.needs.empty()) return {};
    for (const Row* other : given)
        if (other->name == row.needs) return {};
    return "option " + quoted(row.name) + " goes only with " + std::string(row.needs);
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
    if (standard_input &&
        (options.files.size() > 1 || options.fix.in_place || options.format == Format::JSON))
        return usage_error("--fix - writes the fixed text of standard input, alone: no other "
                           "FILE, --in-place or --format json with it");
    if (options.format == Format::SARIF)
        return usage_error("--fix writes a diff, or JSON with --format json: not SARIF");
    return {};
}

// The checks that need every argument: the modes of the options, and the
// FILEs.
Parsed check_whole(Options& options, const std::vector<const Row*>& given) {
    for (const Row* row : given)
        if (std::string why = misplaced(*row, options.mode, given); !why.empty())
            return usage_error(why);
    // a replay's summary is one object: JSON, not a log of findings
    if (options.mode != EXPLAIN && options.format == Format::SARIF)
        return usage_error("--format sarif goes only with FILEs; --replay and --summary take "
                           "text or json");
    if (options.mode == REPLAY) {
        if (!options.files.empty()) return usage_error("--replay takes no FILE");
        if (options.replay.resume && options.replay.report.empty())
            return usage_error("option '--resume' needs the report to go on from: --resume "
                               "FILE, or --report FILE --resume");
        return {};
    }
    // standard input read once is empty the second time
    if (std::count(options.files.begin(), options.files.end(), STANDARD_STREAM) > 1)
        return usage_error("standard input ('-') can be read only once");
    if (options.mode == SUMMARY) {
        if (options.files.empty()) return usage_error("--summary takes the REPORT files to add up");
        return {};
    }
    if (options.files.empty()) options.files.emplace_back(INPUT_NAME);
    if (options.dot_file && options.files.size() > 1)
        return usage_error("--dot takes one FILE only");
    return options.fix.on ? check_fix(options, given) : Parsed{};
}

// The words fitted to the lines from HELP_COLUMN to HELP_WIDTH, broken at
// blanks, each line after the first begun at HELP_COLUMN.
std::string fitted(std::string_view words) {
    std::string lines;
    size_t used = HELP_COLUMN;
    for (size_t start = 0; start < words.size();) {
        const size_t end = std::min(words.find(' ', start), words.size());
        const std::string_view word = words.substr(start, end - start);
        if (used > HELP_COLUMN && used + 1 + word.size() > HELP_WIDTH) {
            lines += '\n';
            lines.append(HELP_COLUMN, ' ');
            used = HELP_COLUMN;
        } else if (used > HELP_COLUMN) {
            lines += ' ';
            ++used;
        }
        lines += word;
        used += word.size();
        start = end + 1;
    }
    return lines + '\n';
}

// An option's lines of the usage text: its names and value, then its
// words from HELP_COLUMN on.
std::string option_lines(const Row& row) {
    std::string left = "  ";
    if (row.alias != 0) {
        left += '-';
        left += row.alias;
        left += ", ";
    }
    left += row.name;
    if (!row.value.empty()) {
        left += ' ';
        left += row.value;
    }
    // two blanks at least between a name and its words; a name too long for
    // that has its words begin on the next line
    if (left.size() + 2 > HELP_COLUMN) {
        left += '\n';
        left.append(HELP_COLUMN, ' ');
    } else {
        left.resize(HELP_COLUMN, ' ');
    }
    std::string words;
    if (!row.needs.empty()) {
        words += "with ";
        words += row.needs;
        words += ": ";
    }
    words += row.help;
    return left + fitted(words);
}

// The table as getopt_long reads it: a long option's `val` is its row's
// index past every byte, so that it never stands for a short form.
constexpr int LONG_OPTION = 256;

int getopt_arg(Value takes) {
    switch (takes) {
        case Value::NONE: return no_argument;
        case Value::NEEDED: return required_argument;
        case Value::OPTIONAL: return optional_argument;
    }
    return no_argument;
}

std::vector<option> long_options() {
    std::vector<option> longs;
    for (size_t k = 0; k < ROWS.size(); ++k)
        if (ROWS[k].name != END_OF_OPTIONS)
            longs.push_back(option{ROWS[k].name.data() + 2, getopt_arg(ROWS[k].takes), nullptr,
                                   LONG_OPTION + int(k)});
    longs.push_back(option{nullptr, 0, nullptr, 0});
    return longs;
}

// "-" first: every FILE is handed back in its place, so the arguments are
// taken in the order given; ":" then: a value left out is told apart from
// an unknown option.
std::string short_options() {
    std::string shorts = "-:";
    for (const Row& row : ROWS)
        if (row.alias != 0) {
            shorts += row.alias;
            if (row.takes == Value::NEEDED) shorts += ':';
            if (row.takes == Value::OPTIONAL) shorts += "::";
        }
    return shorts;
}

const Row* row_of(int val) {
    if (val >= LONG_OPTION && size_t(val - LONG_OPTION) < ROWS.size())
        return &ROWS[size_t(val - LONG_OPTION)];
    for (const Row& row : ROWS)
        if (row.alias != 0 && row.alias == val) return &row;
    return nullptr;
}

// "-j": a short form as typed.
std::string short_form(int letter) {
    std::string form = "-";
    form += char(letter);
    return form;
}

// An argument's option name, without the value an '=' gives it.
std::string_view name_part(std::string_view arg) { return arg.substr(0, arg.find('=')); }

// getopt_long takes a long option from any prefix that names one alone;
// only the names of the table are taken here.
bool is_abbreviation(std::string_view arg) {
    if (arg.size() <= 2 || arg.substr(0, 2) != END_OF_OPTIONS) return false;
    const std::string_view name = name_part(arg);
    return std::none_of(ROWS.begin(), ROWS.end(), [&](const Row& row) { return row.name == name; });
}

// The fault getopt_long answers with '?' or ':', told by the option as
// the command line spells it.
std::string fault_of(int answer, std::string_view arg) {
    const Row* row = row_of(optopt);
    const std::string spelled = optopt >= LONG_OPTION ? std::string(row->name) : short_form(optopt);
    if (answer == ':') return "option " + quoted(spelled) + " needs a value";
    if (optopt >= LONG_OPTION) return "option " + quoted(spelled) + " takes no value";
    if (optopt != 0) return "unknown option " + quoted(spelled);
    return "unknown option " + quoted(name_part(arg));
}

// The arguments with the program's name before them, as getopt_long reads
// them; it changes nothing in them when FILEs are handed back in place.
struct ArgVector {
    explicit ArgVector(const std::vector<std::string_view>& args) {
        texts.emplace_back("network-check");
        texts.insert(texts.end(), args.begin(), args.end());
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    int count() const { return int(texts.size()); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

}  // namespace

// Signs, blanks and an empty text are refused, while leading zeros are accepted: 007 is 7.
std::optional<uint64_t> parse_count(std::string_view text, uint64_t low, uint64_t high) {
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        // Tested before the multiplication, so that neither it nor the addition can overflow,
        // whatever the length of the text. With high 256, the text 257 reaches 25, which is not
        // above 25, and becomes 250; the digit 7 is then more than the 6 left, and the count is
        // refused.
        if (c < '0' || c > '9' || n > high / 10) return std::nullopt;
        n *= 10;  // at most high
        const auto digit = uint64_t(c - '0');
        if (digit > high - n) return std::nullopt;
        n += digit;
    }
    // The lower bound can be judged only once the last digit is in.
    if (n < low) return std::nullopt;
    return n;
}

Parsed parse_command_line(const std::vector<std::string_view>& args, Options& options) {
    ArgVector argv(args);
    const std::vector<option> longs = long_options();
    const std::string shorts = short_options();
    std::vector<const Row*> given;
    optind = 0;  // a whole new scan, as each call is one command line
    opterr = 0;  // its faults are told here, in the program's words
    for (;;) {
        // where a long option stands: getopt_long takes the argument at
        // optind, which is only 0 before the scan begins
        const size_t next = size_t(std::max(optind, 1));
        // past the last argument, the scan is at its end: no option there
        const std::string_view here =
            next < argv.texts.size() ? std::string_view(argv.texts[next]) : std::string_view();
        const int answer =
            getopt_long(argv.count(), argv.pointers.data(), shorts.c_str(), longs.data(), nullptr);
        if (answer == -1) break;
        if (answer == 1) {
            options.files.emplace_back(optarg);
            continue;
        }
        if (is_abbreviation(here) && answer != '?')
            return usage_error("unknown option " + quoted(name_part(here)));
        if (answer == '?' || answer == ':') return usage_error(fault_of(answer, here));
        const Row* row = row_of(answer);
        if (row->action != Action::RUN) return Parsed{row->action, {}};
        given.push_back(row);
        std::string_view value = optarg != nullptr ? optarg : "";
        // "--resume FILE" as well as "--resume=FILE"
        if (row->takes == Value::OPTIONAL && optarg == nullptr && optind < argv.count() &&
            argv.texts[size_t(optind)].rfind('-', 0) != 0)
            value = argv.texts[size_t(optind++)];
        const std::string spelled =
            here.substr(0, 2) == END_OF_OPTIONS ? std::string(row->name) : short_form(row->alias);
        if (std::string takes = row->take(options, value); !takes.empty())
            return usage_error("option " + quoted(spelled) + " takes " + takes + ", not " +
                               quoted(value));
    }
    for (int k = optind; k < argv.count(); ++k) options.files.push_back(argv.texts[size_t(k)]);
    return check_whole(options, given);
}

std::string usage_text() {
    std::string text = USAGE_HEAD;
    for (const Group& group : GROUPS) {
        text += '\n';
        text += group.heading;
        text += '\n';
        // The table is gone through once for each group, which keeps its order within a group. A
        // row whose modes match no heading, and are not ANY, would be missing from the help.
        for (const Row& row : ROWS)
            // the options of every mode stand with those of either
            if (row.modes == group.modes || (group.modes == EITHER && row.modes == ANY))
                text += option_lines(row);
    }
    return text + USAGE_TAIL;
}

std::vector<std::string_view> option_names() {
    std::vector<std::string_view> names;
    for (const Row& row : ROWS)
        if (row.name != END_OF_OPTIONS) names.push_back(row.name);
    return names;
}

}  // namespace net::cli
