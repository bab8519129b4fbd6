// network-check [FILE]: tells in plain words what network will make of FILE
// (network.inp by default) and how its run will end, without running it on
// the disk.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "check/check.h"

namespace {

constexpr char USAGE[] =
    "usage: network-check [FILE]\n"
    "Explains what network will make of FILE (default: network.inp) before it is run:\n"
    "every number that reads as 0 and why, every line that stops the run, and how the\n"
    "run will end.  Exit status: 0 the file reads cleanly, 1 warnings only, 3 the run\n"
    "would stop with an error, 2 a usage error or a file that cannot be read.\n";

constexpr int EXIT_USAGE = 2;

// The whole file; false with errno set when it cannot be read.
bool read_all(const std::string& path, std::string& bytes) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, stream)) > 0) bytes.append(buf, got);
    const bool failed = std::ferror(stream) != 0;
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
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && (arg == "-h" || arg == "--help")) {
            return std::fputs(USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
        }
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + std::string(arg) + "'");
        if (have_file) return usage_error("more than one FILE");
        file = arg;
        have_file = true;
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
    return written && std::fflush(stdout) == 0 ? net::check::exit_status(report) : EXIT_USAGE;
}
