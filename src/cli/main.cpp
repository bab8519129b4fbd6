// network-check [OPTION]... [FILE]...: tells in plain words what network
// will make of each FILE (network.inp by default) and how its run will end,
// without running it on the disk.  network-check --replay DIR: runs the job
// directories under DIR again in memory and compares each network.out with
// the stored one.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "platform/posix.h"
#include "replay/replay.h"
#include "replay/summary.h"

namespace {

constexpr char USAGE[] =
    "usage: network-check [OPTION]... [FILE]...\n"
    "       network-check --replay DIR [--jobs N] [--report FILE | --resume FILE] [--shard K/N]\n"
    "       network-check --summary REPORT...\n"
    "Explains what network will make of each FILE (default: network.inp; - reads standard\n"
    "input) before it is run: every number that reads as 0 and why, every line that stops\n"
    "the run, how the run will end, the route it prints, whether that route earned its\n"
    "value, and whether a simple route is worth more.  --replay runs every job directory\n"
    "under DIR (a network.inp and the network.out stored with it) again in memory and\n"
    "compares the network.out of each run byte for byte with the stored one.\n"
    "\n"
    "  --trace             print each new label the search gives, in order\n"
    "  --trace-limit N     at most N of them (default 300); the rest are counted\n"
    "  --route-budget N    routes extended in the search for a better route (default 1000000)\n"
    "  --dot FILE          write the network as a Graphviz DOT graph to FILE (- for standard\n"
    "                      output; the report then goes to standard error)\n"
    "  --dot-limit N       above N edge lines draw only the routes (default 2000)\n"
    "  --replay DIR        replay the job directories under DIR\n"
    "  --jobs N            with --replay: N runs at a time (default: the CPUs it may use)\n"
    "  --report FILE       with --replay: one JSON line per job to FILE\n"
    "  --resume FILE       with --replay: go on from the report FILE of a replay that was\n"
    "                      stopped, appending to it; the jobs it lists are not run again\n"
    "  --shard K/N         with --replay: only part K of N of the tree\n"
    "  --summary           the summary line and exit status of the whole run whose parts'\n"
    "                      reports (--report, one per --shard) are the FILEs\n"
    "  --budget N          the prediction run's budget of expansions (default 268435456,\n"
    "                      a few seconds' worth); with --replay, each job's\n"
    "  --time-limit S      and its limit in seconds, as a second bound (default none)\n"
    "  --version           print the version\n"
    "  -h, --help          print this text\n"
    "\n"
    "Exit status:\n"
    "  0  the file reads cleanly (a note about a better route included);\n"
    "     --replay: every job matched\n"
    "  1  warnings: the run goes on, but the file or the answer is not what it seems;\n"
    "     --replay: not every job matched\n"
    "  2  a usage error, a file that cannot be read, or a graph that cannot be written;\n"
    "     --replay: a usage error, a DIR that cannot be read, a report not written\n"
    "  3  the run would stop with an error\n"
    "  4  not decided: the prediction run did not end within its budget\n"
    "     (--replay counts such a job as not decided, and ends with 1)\n"
    "  130, 143  --replay: stopped by SIGINT, by SIGTERM\n"
    "With several files, the highest of their statuses.\n";

constexpr int EXIT_USAGE = 2;
// The longest --time-limit taken: a year.
constexpr double MAX_TIME_LIMIT = 365.0 * 24 * 3600;
constexpr char STANDARD_INPUT[] = "-";
constexpr char STANDARD_INPUT_NAME[] = "<stdin>";
constexpr size_t READ_PIECE = 65536;

struct Options {
    net::check::AnswerOptions answer;
    std::optional<std::string> dot_file;
    std::vector<std::string> files;
    net::replay::Options replay;
    bool summary = false;  // --summary: the FILEs are the reports to add up
};

int usage_error(const std::string& why) {
    (void)std::fprintf(stderr, "network-check: %s\n%s", why.c_str(), USAGE);
    return EXIT_USAGE;
}

bool put_out(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0; }

// A count of an option: decimal digits only.
std::optional<uint64_t> count_of(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    return n;
}

// --time-limit SECONDS: a positive number of seconds, with a fraction if
// need be.
std::optional<int> time_limit(std::string_view value, Options& options) {
    char* end = nullptr;
    const std::string text(value);
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !(seconds > 0) ||
        seconds > MAX_TIME_LIMIT)
        return usage_error("option '--time-limit' takes a number of seconds, not '" + text + "'");
    options.answer.time_limit = seconds;
    options.replay.budget.seconds = seconds;
    return std::nullopt;
}

// An option that takes a value: the value, or an exit status.
std::optional<int> option_value(int argc, char** argv, int& i, Options& options) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage_error("option '" + std::string(arg) + "' needs a value");
    const std::string_view value = argv[++i];
    if (arg == "--dot") {
        options.dot_file = std::string(value);
        options.answer.dot = true;
        return std::nullopt;
    }
    if (arg == "--time-limit") return time_limit(value, options);
    const auto n = count_of(value);
    if (!n)
        return usage_error("option '" + std::string(arg) + "' takes a count, not '" +
                           std::string(value) + "'");
    if (arg == "--trace-limit") options.answer.trace_limit = *n;
    if (arg == "--route-budget") options.answer.route_budget = *n;
    if (arg == "--dot-limit") options.answer.dot_limit = *n;
    if (arg == "--budget") {
        if (*n == 0) return usage_error("option '--budget' takes a count from 1");
        options.answer.run_budget = *n;
        options.replay.budget.expansions = *n;
    }
    return std::nullopt;
}

// One of --replay, --jobs, --report, --shard and its value.
std::optional<int> replay_option(int argc, char** argv, int& i, Options& options) {
    const std::string_view arg = argv[i];
    if (i + 1 == argc) return usage_error("option '" + std::string(arg) + "' needs a value");
    const std::string why = net::replay::set_option(options.replay, arg, argv[++i]);
    if (!why.empty()) return usage_error(why);
    return std::nullopt;
}

// With --replay: the replay, and its exit status.
std::optional<int> replay_if_asked(const Options& options) {
    if (options.summary) {
        if (!options.replay.dir.empty() || options.replay.replay_options)
            return usage_error("--summary takes reports only, no --replay and its options");
        if (options.files.empty()) return usage_error("--summary takes the REPORT files to add up");
        return net::replay::summarize(options.files, stdout, stderr);
    }
    if (options.replay.replay_options && options.replay.dir.empty())
        return usage_error("--jobs, --report, --resume and --shard go with --replay");
    if (options.replay.dir.empty()) return std::nullopt;
    if (!options.files.empty()) return usage_error("--replay takes no FILE");
    return net::replay::replay(options.replay, stdout, stderr);
}

// The options and files: nullopt to go on, or the status to exit with.
std::optional<int> parse_options(int argc, char** argv, Options& options) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool option = !options_done && arg.size() > 1 && arg[0] == '-';
        if (option && net::replay::is_option(arg)) {
            if (const auto status = replay_option(argc, argv, i, options)) return status;
        } else if (!option) {
            options.files.emplace_back(arg);
        } else if (arg == "-h" || arg == "--help") {
            return put_out(USAGE) ? 0 : EXIT_USAGE;
        } else if (arg == "--version") {
            return put_out("network-check " NETWORK_VERSION "\n") ? 0 : EXIT_USAGE;
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--trace") {
            options.answer.trace = true;
        } else if (arg == "--trace-limit" || arg == "--route-budget" || arg == "--dot" ||
                   arg == "--dot-limit" || arg == "--budget" || arg == "--time-limit") {
            if (const auto status = option_value(argc, argv, i, options)) return status;
        } else {
            return usage_error("unknown option '" + std::string(arg) + "'");
        }
    }
    if (const auto status = replay_if_asked(options)) return status;
    if (options.files.empty()) options.files.emplace_back("network.inp");
    if (options.dot_file && options.files.size() > 1)
        return usage_error("--dot takes one FILE only");
    return std::nullopt;
}

// The whole stream; false with errno set when it cannot be read.
bool read_stream(std::FILE* stream, std::vector<uint8_t>& bytes) {
    struct stat status {};
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode))
        bytes.reserve(size_t(status.st_size) + 1);
    size_t got = 0;
    do {
        const size_t held = bytes.size();
        bytes.resize(held + READ_PIECE);
        got = std::fread(bytes.data() + held, 1, READ_PIECE, stream);
        bytes.resize(held + got);
    } while (got > 0);
    return std::ferror(stream) == 0;
}

bool read_all(const std::string& path, std::vector<uint8_t>& bytes) {
    if (path == STANDARD_INPUT) return read_stream(stdin, bytes);
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    const bool read = read_stream(stream, bytes);
    const int err = errno;
    (void)std::fclose(stream);  // a read-only stream: nothing to lose at the close
    errno = err;
    return read;
}

bool write_to(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// The picture to its file; false with a message when it cannot be written.
bool write_dot(const std::string& path, const std::string& dot) {
    if (path == STANDARD_INPUT) return write_to(stdout, dot);
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    bool written = stream != nullptr && write_to(stream, dot);
    if (stream != nullptr) written = std::fclose(stream) == 0 && written;
    if (!written)
        (void)std::fprintf(stderr, "network-check: cannot write '%s': %s\n", path.c_str(),
                           std::strerror(errno));
    return written;
}

// One FILE checked and reported: its exit status.
int check_one(const std::string& path, const Options& options) {
    const std::string name = path == STANDARD_INPUT ? STANDARD_INPUT_NAME : path;
    std::vector<uint8_t> bytes;
    errno = 0;
    if (!read_all(path, bytes)) {
        const int err = errno;
        (void)std::fprintf(stderr,
                           "network-check: cannot read '%s': %s (as network.inp, network would "
                           "end with status %d)\n",
                           name.c_str(), std::strerror(err), net::program_error(err, false));
        return EXIT_USAGE;
    }
    net::check::AnswerOptions answer = options.answer;
    answer.name = name;
    // the progress line of a long prediction run, for a person at a terminal
    answer.show_progress = true;
    const net::check::Report report = net::check::check_input(std::move(bytes), answer);
    const bool dot_to_stdout = options.dot_file && *options.dot_file == STANDARD_INPUT;
    const bool written = write_to(dot_to_stdout ? stderr : stdout,
                                  net::check::format_report(report, name, options.answer.trace));
    if (options.dot_file && !write_dot(*options.dot_file, report.answer.dot)) return EXIT_USAGE;
    return written ? net::check::exit_status(report) : EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto status = parse_options(argc, argv, options)) return *status;
    int status = 0;
    for (const std::string& file : options.files) {
        const int one = check_one(file, options);
        if (one > status) status = one;
    }
    return status;
}
