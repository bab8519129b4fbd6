// network-check's command line, parsed without running the command: the
// counts, the usage errors, and where each option's value goes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "render/json_report.h"
#include "report/sentences.h"

namespace net {
namespace {

using cli::Action;
using cli::Options;
using cli::Parsed;

// Puts the call under test in one place for the tables below. The outcome comes back in two parts:
// the returned Parsed tells what to do and, after a usage error, why, while the values of the
// options are written into the caller's object.
Parsed parse(const std::vector<std::string_view>& args, Options& options) {
    return cli::parse_command_line(args, options);
}

// The arguments, each in brackets.
std::string label_of(const std::vector<std::string_view>& args) {
    // Brackets keep the borders between arguments visible in a failure message: {"-f", "xml"}
    // becomes [-f][xml], and an empty argument still shows as []. An empty command line gives an
    // empty label.
    std::string label;
    for (const std::string_view a : args) {
        label += '[';
        label += a;
        label += ']';
    }
    return label;
}

// Each row gives parse_count a text with its lowest and highest allowed value. A text that is no
// plain number and a number out of range are refused in the same way, with an empty optional, so
// the caller cannot tell the two apart from the result.
TEST(Options, Counts) {
    struct Case {
        std::string_view text;
        uint64_t low;
        uint64_t high;
        // Empty means refused. It has to differ from a count of 0, which the first row expects as
        // a good result because its range starts at 0.
        std::optional<uint64_t> count;
    };
    // Both bounds belong to the range: with 1 to 10, "10" passes and "11" does not. Leading zeros
    // are accepted, so "007" is 7, but a sign, a space or a trailing letter is not.
    // 18446744073709551617 is 2^64 + 1 and would wrap around to 1, which lies inside its range, so
    // a check of the range after the arithmetic would not notice it.
    const std::vector<Case> cases = {
        {"0", 0, 10, 0},
        {"0", 1, 10, std::nullopt},
        {"007", 1, 10, 7},
        {"10", 1, 10, 10},
        {"11", 1, 10, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"-1", 0, 10, std::nullopt},
        {"+1", 0, 10, std::nullopt},
        {" 1", 0, 10, std::nullopt},
        {"1 ", 0, 10, std::nullopt},
        {"1x", 0, 10, std::nullopt},
        {"0x1", 0, 10, std::nullopt},
        {"999999999999999999", 0, cli::MAX_COUNT, 999999999999999999},
        {"1000000000000000000", 0, cli::MAX_COUNT, std::nullopt},
        // digits enough to wrap a 64-bit count around are still refused
        {"18446744073709551617", 0, UINT64_MAX, std::nullopt},
        {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
        {"99999999999999999999999", 0, cli::MAX_COUNT, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Two optionals are equal when both are empty or both hold the same number, so one
        // comparison serves the accepted and the refused rows. EXPECT lets the remaining rows run
        // after a failure.
        EXPECT_EQ(cli::parse_count(c.text, c.low, c.high), c.count);
    }
}

// The wording is shared by the rows for --job-memory below. Those rows turn it into a std::string
// first, since a string_view cannot be joined to a literal with +.
constexpr std::string_view JOB_MEMORY_WORDS =
    "a count of bytes from 1, with K, M, G or T for 2^10, 2^20, 2^30 or 2^40";

// Compares whole messages, not parts of them, so a change of wording in the parser must be made
// here as well. What the parser has written into the options before it found the fault is not
// checked.
TEST(Options, UsageErrorsNameWhatIsWrong) {
    struct Case {
        // The views point into string literals, which live as long as the program, so the table
        // can hold them without copies.
        std::vector<std::string_view> args;
        // An owning string, unlike the arguments: the rows for --job-memory build their message
        // from temporaries, and a view of one would dangle once the table is built.
        std::string error;
    };
    // A message names the option as it was typed, so -j and --jobs give different texts for the
    // same fault, and of --frob=3 only the part before the '=' is named. The row with
    // --route-budget before --replay shows that a clash of modes can be known only after later
    // arguments have been read. For --job-memory the top is 2^50 bytes: 1125899906842625 is one
    // byte more, and 1025T is 2^40 bytes more, so both are refused.
    const std::vector<Case> cases = {
        {{"-x"}, "unknown option '-x'"},
        {{"-x", "-h"}, "unknown option '-x'"},
        {{"--frob=3"}, "unknown option '--frob'"},
        {{"a", "--trace-limit"}, "option '--trace-limit' needs a value"},
        {{"--replay"}, "option '--replay' needs a value"},
        {{"--replay", "d", "-j"}, "option '-j' needs a value"},
        {{"--trace=yes"}, "option '--trace' takes no value"},
        // no abbreviation, even one that names a single option
        {{"--summ", "r"}, "unknown option '--summ'"},
        {{"--rep", "d"}, "unknown option '--rep'"},
        {{"--trace", "--trace-l", "5"}, "unknown option '--trace-l'"},
        {{"--form=json"}, "unknown option '--form'"},
        // standard input cannot be read twice
        {{"-", "a", "-"}, "standard input ('-') can be read only once"},
        {{"--summary", "-", "-"}, "standard input ('-') can be read only once"},
        // the codes, the severities, the formats
        {{"--ignore", "route-not-earned,nope"},
         "option '--ignore' takes codes of findings, separated by commas, not "
         "'route-not-earned,nope'"},
        {{"--ignore="}, "option '--ignore' takes codes of findings, separated by commas, not ''"},
        {{"--ignore", "tab-in-number,"},
         "option '--ignore' takes codes of findings, separated by commas, not 'tab-in-number,'"},
        {{"--fail-on", "warnings"},
         "option '--fail-on' takes error, warning, note or none, not 'warnings'"},
        {{"-f", "xml"}, "option '-f' takes text, json or sarif, not 'xml'"},
        {{"--format=xml"}, "option '--format' takes text, json or sarif, not 'xml'"},
        // a report is a file that is read back; --report and --resume name one
        {{"--replay", "d", "--report", "-"},
         "option '--report' takes the name of a file that can be read back, not '-'"},
        {{"--replay", "d", "--resume=-"},
         "option '--resume' takes the name of a file that can be read back, not '-'"},
        {{"--replay", "d", "--report", "r", "--resume", "s"},
         "option '--resume' takes the report named before, 'r', not 's'"},
        {{"--replay", "d", "--resume", "s", "--report=r"},
         "option '--report' takes the report named before, 's', not 'r'"},
        {{"--replay", "d", "--resume"},
         "option '--resume' needs the report to go on from: --resume FILE, or --report FILE "
         "--resume"},
        // an option of the other mode, or one that goes with an option not given
        {{"--replay", "d", "--trace"}, "option '--trace' does not go with --replay"},
        {{"--replay", "d", "--dot", "x.dot"}, "option '--dot' does not go with --replay"},
        {{"--route-budget", "5", "--replay", "d"},
         "option '--route-budget' does not go with --replay"},
        {{"--jobs", "3"}, "option '--jobs' goes only with --replay"},
        {{"--report", "r", "a"}, "option '--report' goes only with --replay"},
        {{"--shard", "1/2", "a"}, "option '--shard' goes only with --replay"},
        {{"--trace-limit", "5", "a"}, "option '--trace-limit' goes only with --trace"},
        {{"--dot-limit", "5", "a"}, "option '--dot-limit' goes only with --dot"},
        // counts where 0 means nothing
        {{"--budget", "0"}, "option '--budget' takes a count from 1, not '0'"},
        {{"--replay", "d", "--jobs", "0"}, "option '--jobs' takes a count from 1 to 256, not '0'"},
        {{"--replay", "d", "--jobs", "257"},
         "option '--jobs' takes a count from 1 to 256, not '257'"},
        {{"--replay", "d", "--jobs", "4x"},
         "option '--jobs' takes a count from 1 to 256, not '4x'"},
        {{"--replay", "d", "--jobs", "-1"},
         "option '--jobs' takes a count from 1 to 256, not '-1'"},
        {{"--replay", "d", "-j0"}, "option '-j' takes a count from 1 to 256, not '0'"},
        {{"--route-budget", "many"}, "option '--route-budget' takes a count, not 'many'"},
        {{"--trace", "--trace-limit", ""}, "option '--trace-limit' takes a count, not ''"},
        // K/N
        {{"--replay", "d", "--shard", "4/3"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '4/3'"},
        {{"--replay", "d", "--shard", "0/3"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '0/3'"},
        {{"--replay", "d", "--shard", "1/0"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '1/0'"},
        {{"--replay", "d", "--shard", "1"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '1'"},
        {{"--replay", "d", "--shard", "1/ 3"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '1/ 3'"},
        {{"--replay", "d", "--shard", "1/1000001"},
         "option '--shard' takes K/N, with 1 <= K <= N <= 1000000, not '1/1000001'"},
        // bytes: from 1, a suffix at the end only, within 2^50
        {{"--replay", "d", "--job-memory", "0"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) + ", not '0'"},
        {{"--replay", "d", "--job-memory", "0K"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) + ", not '0K'"},
        {{"--replay", "d", "--job-memory", "G"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) + ", not 'G'"},
        {{"--replay", "d", "--job-memory", "1GB"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) + ", not '1GB'"},
        {{"--replay", "d", "--job-memory", "1g"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) + ", not '1g'"},
        {{"--replay", "d", "--job-memory", "1025T"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) + ", not '1025T'"},
        {{"--replay", "d", "--job-memory", "1125899906842625"},
         "option '--job-memory' takes " + std::string(JOB_MEMORY_WORDS) +
             ", not '1125899906842625'"},
        {{"--job-memory", "1G", "a"}, "option '--job-memory' goes only with --replay"},
        // names and seconds
        {{"--replay", ""}, "option '--replay' takes a directory, not ''"},
        {{"--replay", "d", "--report", ""}, "option '--report' takes a file name, not ''"},
        {{"--dot", ""}, "option '--dot' takes a file name, not ''"},
        {{"--time-limit", "0"}, "option '--time-limit' takes a number of seconds, not '0'"},
        {{"--time-limit", "2s"}, "option '--time-limit' takes a number of seconds, not '2s'"},
        {{"--time-limit", "1e9"}, "option '--time-limit' takes a number of seconds, not '1e9'"},
        {{"--time-limit", "nan"}, "option '--time-limit' takes a number of seconds, not 'nan'"},
        // the FILEs
        {{"--replay", "d", "a"}, "--replay takes no FILE"},
        {{"--dot", "x.dot", "a", "b"}, "--dot takes one FILE only"},
        {{"--in-place", "a"}, "option '--in-place' goes only with --fix"},
        {{"--fix", "--backup", ".b", "a"}, "option '--backup' goes only with --in-place"},
        {{"--fix", "--in-place", "--backup", ""}, "option '--backup' takes a suffix, not ''"},
        {{"--fix", "--dot", "x.dot", "a"}, "option '--dot' does not go with --fix"},
        {{"--fix", "--format", "sarif", "a"},
         "--fix writes a diff, or JSON with --format json: not SARIF"},
        {{"--fix", "-", "a"},
         "--fix - writes the fixed text of standard input, alone: no other FILE, --in-place or "
         "--format json with it"},
        // the first fault in the order given
        {{"-x", "--help"}, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label_of(c.args));
        // A fresh object for each row, so no value or mode set by one command line can change how
        // the next is judged.
        Options options;
        const Parsed parsed = parse(c.args, options);
        // The action is checked apart from the text, because it is the action that tells a caller
        // not to run.
        EXPECT_EQ(parsed.action, Action::USAGE_ERROR);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// Each row pairs a good command line with a function that looks at the fields this line should
// have set. Fields a row does not look at are not checked by it, so a new option needs a row of
// its own here.
TEST(Options, WhereEachValueGoes) {
    struct Case {
        std::vector<std::string_view> args;
        // The checks differ from row to row, so each row brings its own as a function. It must not
        // be left empty: calling an empty std::function throws.
        std::function<void(const Options&)> expect;
    };
    // The limits that the error table refuses to pass are reached here from inside: 256 jobs,
    // shard 3/3, and 1024T, which is 2^10 times 2^40 and so exactly 2^50 bytes, the same as
    // 1125899906842624 written out.
    const std::vector<Case> cases = {
        {{},
         [](const Options& o) {
             EXPECT_EQ(o.mode, cli::EXPLAIN);
             // With no arguments at all the parser itself fills in the one default name, so code
             // that uses the options finds a file in the list.
             EXPECT_EQ(o.files, std::vector<std::string>{"network.inp"});
             EXPECT_EQ(o.budget.expansions, predict::DEFAULT_RUN_BUDGET);
         }},
        // a count of 0 where it means none
        {{"--trace", "--trace-limit", "0", "a"},
         [](const Options& o) {
             // Whether there is a trace is a flag of its own, so a limit of 0 does not switch the
             // trace off.
             EXPECT_TRUE(o.answer.trace);
             EXPECT_EQ(o.answer.trace_limit, 0u);
         }},
        {{"--dot", "x.dot", "--dot-limit", "0"},
         [](const Options& o) {
             EXPECT_EQ(o.dot_file, "x.dot");
             // The one option sets two fields: the name of the file, and the flag that asks for
             // the graph in the answer.
             EXPECT_TRUE(o.answer.dot);
             EXPECT_EQ(o.answer.dot_limit, 0u);
         }},
        {{"--route-budget", "0"}, [](const Options& o) { EXPECT_EQ(o.answer.route_budget, 0u); }},
        {{"--fix", "--in-place", "--backup", ".orig", "a", "b"},
         [](const Options& o) {
             EXPECT_TRUE(o.fix.on);
             EXPECT_TRUE(o.fix.in_place);
             EXPECT_EQ(o.fix.backup, ".orig");
             EXPECT_EQ(o.files, (std::vector<std::string>{"a", "b"}));
         }},
        {{"--fix", "-"},
         [](const Options& o) {
             EXPECT_TRUE(o.fix.on);
             EXPECT_FALSE(o.fix.in_place);
             EXPECT_EQ(o.fix.backup, "");
         }},
        // the prediction run's bounds, in either mode, in one place
        {{"--budget", "5", "--time-limit", "0.25", "a"},
         [](const Options& o) {
             EXPECT_EQ(o.budget.expansions, 5u);
             // 0.25 is a power of two and has an exact binary form, so comparing for equality is
             // sound here. A value such as 0.1 would make the result depend on the type and on
             // rounding.
             EXPECT_EQ(o.budget.seconds, 0.25);
         }},
        {{"--budget", "7", "--replay", "d", "--time-limit", "3"},
         [](const Options& o) {
             // The bounds stand on both sides of --replay and land in the same fields as without
             // it, so the order of the options does not matter.
             EXPECT_EQ(o.mode, cli::REPLAY);
             EXPECT_EQ(o.budget.expansions, 7u);
             EXPECT_EQ(o.budget.seconds, 3.0);
             // The default name network.inp belongs to the other mode: a replay, which takes no
             // FILE, must leave the list empty.
             EXPECT_TRUE(o.files.empty());
         }},
        {{"--jobs", "256", "--shard", "3/3", "--report", "r.json", "--replay", "d"},
         [](const Options& o) {
             EXPECT_EQ(o.replay.dir, "d");
             // --jobs, --shard and --report go only with --replay but stand before it here, so
             // they must not be refused on sight.
             EXPECT_EQ(o.replay.jobs, 256u);
             EXPECT_EQ(o.replay.shard.part, 3u);
             EXPECT_EQ(o.replay.shard.parts, 3u);
             EXPECT_EQ(o.replay.report, "r.json");
         }},
        // after --, and a lone -, files
        {{"-", "--", "-x", "--trace"},
         [](const Options& o) {
             // The first -- is dropped and ends the options, so --trace after it is a name and
             // leaves the trace off. The lone - before it is kept as a name too.
             EXPECT_EQ(o.files, (std::vector<std::string>{"-", "-x", "--trace"}));
             EXPECT_FALSE(o.answer.trace);
         }},
        // a value that looks like an option is the value
        {{"--dot", "--replay"},
         [](const Options& o) {
             // --dot takes the next argument whatever it looks like, so --replay is used up as a
             // file name here and never sets the mode.
             EXPECT_EQ(o.mode, cli::EXPLAIN);
             EXPECT_EQ(o.dot_file, "--replay");
         }},
        // --opt=value, and the short forms with the value apart or joined
        {{"--format=json", "--route-budget=7", "--trace", "--trace-limit=0", "a"},
         [](const Options& o) {
             EXPECT_EQ(o.format, cli::Format::JSON);
             EXPECT_EQ(o.answer.route_budget, 7u);
             EXPECT_EQ(o.answer.trace_limit, 0u);
             EXPECT_EQ(o.files, std::vector<std::string>{"a"});
         }},
        {{"-f", "sarif", "a", "-fjson", "b"},
         [](const Options& o) {
             // Of two formats the later one holds, here JSON over SARIF. Options may also stand
             // between files without ending the list.
             EXPECT_EQ(o.format, cli::Format::JSON);
             EXPECT_EQ(o.files, (std::vector<std::string>{"a", "b"}));
         }},
        {{"--replay=d", "-j", "2", "--shard=1/2"},
         [](const Options& o) {
             EXPECT_EQ(o.replay.dir, "d");
             EXPECT_EQ(o.replay.jobs, 2u);
             EXPECT_EQ(o.replay.shard.parts, 2u);
         }},
        {{"--replay", "d", "-j7"}, [](const Options& o) { EXPECT_EQ(o.replay.jobs, 7u); }},
        // the memory of a job: not given, bytes, and each suffix up to 2^50
        {{"--replay", "d"}, [](const Options& o) { EXPECT_EQ(o.replay.job_memory, 0u); }},
        {{"--replay", "d", "--job-memory", "1"},
         [](const Options& o) { EXPECT_EQ(o.replay.job_memory, 1u); }},
        {{"--replay", "d", "--job-memory=3K"},
         [](const Options& o) { EXPECT_EQ(o.replay.job_memory, 3u << 10); }},
        {{"--replay", "d", "--job-memory", "5M"},
         [](const Options& o) { EXPECT_EQ(o.replay.job_memory, 5u << 20); }},
        {{"--replay", "d", "--job-memory", "2G"},
         [](const Options& o) { EXPECT_EQ(o.replay.job_memory, uint64_t{2} << 30); }},
        {{"--replay", "d", "--job-memory", "1024T"},
         [](const Options& o) { EXPECT_EQ(o.replay.job_memory, uint64_t{1} << 50); }},
        {{"--replay", "d", "--job-memory", "1125899906842624"},
         [](const Options& o) { EXPECT_EQ(o.replay.job_memory, uint64_t{1} << 50); }},
        // a value of --opt=value may hold '=' and begin with '-'
        {{"--dot=-", "a=b"},
         [](const Options& o) {
             // The first '=' after the option's name ends the name, and what follows is the value
             // as it stands. An argument that does not begin with '-' is not split at all, so a=b
             // stays one file name.
             EXPECT_EQ(o.dot_file, "-");
             EXPECT_EQ(o.files, std::vector<std::string>{"a=b"});
         }},
        // the report to go on from: --resume R, --resume=R, or --report R --resume
        {{"--replay", "d", "--resume", "r"},
         [](const Options& o) {
             // The ways of writing this meet in the same two fields, a flag and a name, so later
             // code need not know which was used.
             EXPECT_TRUE(o.replay.resume);
             EXPECT_EQ(o.replay.report, "r");
         }},
        {{"--replay", "d", "--resume=r"},
         [](const Options& o) {
             EXPECT_TRUE(o.replay.resume);
             EXPECT_EQ(o.replay.report, "r");
         }},
        {{"--replay", "d", "--report", "r", "--resume"},
         [](const Options& o) {
             // A bare --resume at the end has no value of its own and relies on the name given by
             // --report before it. Without that name the same form is a usage error, as the table
             // above shows.
             EXPECT_TRUE(o.replay.resume);
             EXPECT_EQ(o.replay.report, "r");
         }},
        {{"--replay", "d", "--report", "r", "--resume", "r"},
         [](const Options& o) {
             // Naming the report twice is accepted because both names are the same; two different
             // names are refused.
             EXPECT_TRUE(o.replay.resume);
             EXPECT_EQ(o.replay.report, "r");
         }},
        {{"--replay", "d", "--report", "r"},
         [](const Options& o) { EXPECT_FALSE(o.replay.resume); }},
        // codes left out add up; the severity that fails a file
        {{"--ignore", "tab-in-number,route-not-earned", "--ignore=better-route"},
         [](const Options& o) {
             // The comparison depends on order: the codes are expected as given, first those of
             // the list, then the one from the second --ignore, which adds to the first and does
             // not replace it.
             EXPECT_EQ(o.choice.ignored, (std::vector<check::Code>{check::Code::TAB_IN_NUMBER,
                                                                   check::Code::ROUTE_NOT_EARNED,
                                                                   check::Code::BETTER_ROUTE}));
             // No --fail-on is given in this row, so this is the default level.
             EXPECT_EQ(o.choice.fail_on, check::FailOn::WARNING);
         }},
        {{"--fail-on", "note"},
         [](const Options& o) { EXPECT_EQ(o.choice.fail_on, check::FailOn::NOTE); }},
        {{"--fail-on=none"},
         [](const Options& o) { EXPECT_EQ(o.choice.fail_on, check::FailOn::NONE); }},
        {{"--fail-on=error"},
         [](const Options& o) { EXPECT_EQ(o.choice.fail_on, check::FailOn::ERROR); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label_of(c.args));
        Options options;
        const Parsed parsed = parse(c.args, options);
        // ASSERT, not EXPECT: the options of a refused command line mean nothing, so the row's
        // check must not look at them. It ends the whole test at the first refused row and prints
        // the parser's reason.
        ASSERT_EQ(parsed.action, Action::RUN) << parsed.error;
        c.expect(options);
    }
}

// A request for help wins over a clash of modes, even when it comes last, and --version is taken
// before the bad --jobs 0 behind it. It does not win over a fault met earlier on the line: -x
// --help is a usage error in the table above.
TEST(Options, HelpAndVersionAreTakenWhereverTheyStand) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
    };
    const std::vector<Case> cases = {
        {{"-h"}, Action::HELP},
        {{"a", "--help"}, Action::HELP},
        {{"--replay", "d", "--trace", "--help"}, Action::HELP},
        {{"--version", "--jobs", "0"}, Action::VERSION},
    };
    for (const Case& c : cases) {
        Options options;
        EXPECT_EQ(parse(c.args, options).action, c.action);
    }
}

// Each option stands in the usage text under the heading of its modes, and
// an option that goes with another says so.
TEST(Options, UsageTextGroupsTheOptionsByMode) {
    const std::string usage = cli::usage_text();
    // The line breaks on both sides make the search match a whole heading line and not the same
    // words inside a sentence.
    const size_t files = usage.find("\nExplaining FILEs:\n");
    const size_t replay = usage.find("\nReplaying jobs:\n");
    const size_t either = usage.find("\nEither way:\n");
    const size_t exit = usage.find("\nExit status:\n");
    // The positions found serve as the borders of the sections below, which makes sense only if
    // the headings stand in this order, so a wrong order ends the test here.
    ASSERT_LT(files, replay);
    ASSERT_LT(replay, either);
    ASSERT_LT(either, exit);
    // Looks for a line that starts with the given words after the two-space indent, and tests that
    // it lies between two headings. The position found is that of the line break before the line.
    // For the first option of a section this is the break that ends the heading, which still lies
    // after the heading's own start, so the strict comparison holds.
    const auto within = [&](std::string_view line, size_t from, size_t to) {
        const size_t at = usage.find("\n  " + std::string(line));
        EXPECT_TRUE(at > from && at < to) << line;
    };
    // The searched words run on into the description, so this tests the note about the other
    // option as well as the section.
    within("--trace-limit N       with --trace: ", files, replay);
    within("--dot-limit N         with --dot: ", files, replay);
    within("-f, --format FORMAT ", either, exit);  // FILEs, --replay and --summary
    within("-j, --jobs N ", replay, either);
    within("--budget N ", either, exit);
    within("--time-limit S ", either, exit);
    within("-h, --help ", either, exit);
    // rfind with position 0 can match only at the very start, so this tests that the text begins
    // with the synopsis.
    EXPECT_EQ(usage.rfind("usage: network-check [OPTION]... [FILE]...\n", 0), 0u);
}

// Every line of the usage text fits 79 columns, and each option's words
// stand apart from its name, starting in their column, so no option's text
// runs into the next option's.
TEST(Options, UsageTextIsLaidOutInColumns) {
    const std::string usage = cli::usage_text();
    std::istringstream lines(usage);
    std::string line;
    while (std::getline(lines, line)) {
        // getline has taken off the line break, so it does not count. The size is in bytes, which
        // equals columns as long as the text is plain ASCII.
        EXPECT_LE(line.size(), 79u) << line;
        // Headings and the further lines of a description do not start this way, and have only
        // their width checked.
        if (line.rfind("  -", 0) != 0) continue;
        // The search starts behind the indent, which is itself two spaces. Single spaces inside
        // the option's name, as in "-j, --jobs N", do not end it; the first double space does.
        const size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        // Columns count from 0. "  --trace-limit N" is 17 characters long, so seven spaces must
        // follow it. With a gap of at least two, an option and its argument have room for 20
        // characters at most.
        EXPECT_EQ(line.find_first_not_of(' ', gap), 24u) << line;
    }
    for (const std::string_view name : cli::option_names()) {
        // The spaces around the name keep a longer option from standing in for a shorter one:
        // --trace-limit does not count as --trace. A new option must therefore be followed by a
        // space in the usage text, even if it takes no value.
        std::string spaced = " ";
        spaced += name;
        spaced += ' ';
        EXPECT_NE(usage.find(spaced), std::string::npos) << name;
    }
}

// The manual's words, as groff's source spells them: a hyphen is "\-".
std::string manual_text() {
    // The path starts from the source directory set by the build, so the test does not depend on
    // where it is started. If the file cannot be opened the result is an empty string, which the
    // first test of the manual checks for.
    std::ifstream in(std::string(NETWORK_SOURCE_DIR) + "/doc/network-check.1");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string as_groff(std::string_view name) {
    std::string spelled;
    for (const char c : name) {
        // The backslash goes in before the hyphen, which is then copied like any other character:
        // --jobs becomes \-\-jobs.
        if (c == '-') spelled += '\\';
        spelled += c;
    }
    return spelled;
}

TEST(Manual, NamesEveryOption) {
    const std::string manual = manual_text();
    // Ends the test with one clear failure when the manual could not be read, in place of one for
    // each option.
    ASSERT_FALSE(manual.empty());
    for (const std::string_view name : cli::option_names())
        EXPECT_NE(manual.find(as_groff(name)), std::string::npos) << name;
}

// The section of codes lists every code of the table, in its order, each
// with its severity and an example, and no other.
TEST(Manual, ListsEveryCodeWithItsSeverity) {
    const std::string manual = manual_text();
    const size_t from = manual.find("\n.SS Codes\n");
    // The next main heading ends the section. If there is none, the length passed to substr below
    // is larger than what is left, and substr then stops at the end of the text.
    const size_t to = manual.find("\n.SH ", from);
    // Must come before substr, which throws when its start lies beyond the end of the text.
    ASSERT_NE(from, std::string::npos);
    std::istringstream section(manual.substr(from, to - from));
    // Filled in step with the list of severities, so the same index in both belongs to the same
    // entry.
    std::vector<std::string> listed;
    std::vector<std::string> severities;
    // The loop and the reads in its body share one stream. Each entry is five lines: .TP, the
    // name, the words, .br and the example. After an entry the loop goes on behind its example.
    for (std::string line; std::getline(section, line);) {
        if (line != ".TP") continue;
        std::string name;
        std::string words;
        std::string br;
        std::string example;
        std::getline(section, name);
        std::getline(section, words);
        std::getline(section, br);
        std::getline(section, example);
        listed.push_back(name);
        // The severity is what stands before the first colon of the words. Without a colon the
        // whole line is taken, and the comparison at the end then fails and shows it.
        severities.push_back(words.substr(0, words.find(':')));
        // and an example of its words, in quotes
        EXPECT_EQ(br, ".br") << name;
        // \(lq is groff's opening double quote; the test is that the line begins with it.
        EXPECT_EQ(example.rfind("\\(lq", 0), 0u) << name << ": " << example;
    }
    std::vector<std::string> table;
    std::vector<std::string> levels;
    for (const check::Code code : check::every_code()) {
        // Builds the line as the manual should have it, with the macro for bold type in front, so
        // tab-in-number is expected as .B tab\-in\-number.
        table.push_back(".B " + as_groff(check::code_name(code)));
        levels.emplace_back(check::severity_name(check::usual_severity(code)));
    }
    // Comparing the whole lists finds a code that is missing, one too many or out of order, which
    // a search for each name would not.
    EXPECT_EQ(listed, table);
    // Compared by position, so a difference here points to the right code only when the names
    // above agree.
    EXPECT_EQ(severities, levels);
}

}  // namespace
}  // namespace net
