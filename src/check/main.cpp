// network-check [FILE]: tells in plain words what network will make of FILE
// (network.inp by default) and how its run will end, without running it on
// the disk.  network-check --replay DIR: runs the job directories under DIR
// again in memory and compares each network.out with the stored one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "check/check.h"
#include "check/replay.h"

namespace {

constexpr char USAGE[] =
    "usage: network-check [FILE]\n"
    "       network-check --replay DIR [--jobs N] [--report FILE] [--shard K/N]\n"
    "Explains what network will make of FILE (default: network.inp) before it is run:\n"
    "every number that reads as 0 and why, every line that stops the run, and how the\n"
    "run will end.  --replay runs every job directory under DIR (a network.inp and the\n"
    "network.out stored with it) again in memory, N at a time, and compares the\n"
    "network.out of each run byte for byte with the stored one; --report writes a JSON\n"
    "line per job to FILE; --shard replays only part K of N of the tree.\n"
    "Exit status: 0 the file reads cleanly, or every job matched; 1 warnings only, or\n"
    "not every job matched; 3 the run would stop with an error; 2 a usage error, or a\n"
    "FILE, DIR or report that cannot be read or written.\n";

constexpr int EXIT_USAGE = 2;

// The whole file; false with errno set when it cannot be read.
bool read_all(const std::string& path, std::string& bytes) {
    // Binary mode keeps carriage returns and end-of-text bytes, so offsets into the bytes are
    // offsets into the file.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, stream)) > 0) bytes.append(buf, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool failed = std::ferror(stream) != 0;
    // fclose may overwrite errno, which main prints as the reason, so it is saved here and put
    // back after the close.
    const int err = errno;
    (void)std::fclose(stream);  // a read-only stream: nothing to lose at the close
    errno = err;
    return !failed;
}

int usage_error(const std::string& why) {
    (void)std::fprintf(stderr, "network-check: %s\n%s", why.c_str(), USAGE);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file = "network.inp";
    bool have_file = false;
    bool options_done = false;
    // Collects the option values during the loop; nothing runs until all arguments have been
    // parsed.
    net::replay::Options replay;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && net::replay::is_option(arg)) {
            // The next argument is taken as the value whatever it looks like: in "--jobs
            // --report", "--report" is the value of --jobs.
            if (i + 1 == argc)
                return usage_error("option '" + std::string(arg) + "' needs a value");
            // The increment consumes the value so that the loop does not read it as a FILE; an
            // empty answer means the option was accepted.
            const std::string why = net::replay::set_option(replay, arg, argv[++i]);
            if (!why.empty()) return usage_error(why);
            continue;
        }
        if (!options_done && (arg == "-h" || arg == "--help")) {
            // Output is buffered, so a write error may show only at the flush; help that could not
            // be written exits with 2.
            return std::fputs(USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
        }
        // From here on every argument is a FILE, so "-- -x" names a file called -x.
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        // A lone "-" is no option: it falls through and is taken as a file name.
        if (!options_done && arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + std::string(arg) + "'");
        if (have_file) return usage_error("more than one FILE");
        file = arg;
        // Tells a given FILE from the default, so even an explicit network.inp is refused beside
        // --replay.
        have_file = true;
    }
    // Checked after the loop because the options may come in any order, --jobs before --replay
    // included.
    if (replay.replay_options && replay.dir.empty())
        return usage_error("--jobs, --report and --shard go with --replay");
    if (!replay.dir.empty()) {
        if (have_file) return usage_error("--replay takes no FILE");
        return net::replay::replay(replay, stdout, stderr);
    }

    std::string bytes;
    errno = 0;
    if (!read_all(file, bytes)) {
        (void)std::fprintf(stderr, "network-check: cannot read '%s': %s\n", file.c_str(),
                           std::strerror(errno));
        return EXIT_USAGE;
    }
    const net::check::Report report = net::check::check_input(bytes);
    const std::string text = net::check::format_report(report, file);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The report's own status counts only when its whole text got out; a short write or failed
    // flush gives 2 instead.
    return written && std::fflush(stdout) == 0 ? net::check::exit_status(report) : EXIT_USAGE;
}
