// network-check [OPTION]... [FILE]...: tells in plain words what network
// will make of each FILE (network.inp by default) and how its run will end,
// without running it on the disk.  network-check --replay DIR: runs the job
// directories under DIR again in memory and compares each network.out with
// the stored one.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "cli/options.h"
#include "fix/diff.h"
#include "fix/fix.h"
#include "fix/repair.h"
#include "platform/posix.h"
#include "platform/posix_job_files.h"
#include "platform/progress_line.h"
#include "platform/replace_file.h"
#include "platform/report_files.h"
#include "predict/file_bytes.h"
#include "render/json_report.h"
#include "render/picture.h"
#include "render/sarif_report.h"
#include "replay/replay.h"
#include "replay/summary.h"
#include "report/escape.h"
#include "run/run.h"

namespace {

constexpr int EXIT_USAGE = 2;
// Ctrl-C while files are checked: the shell's status for SIGINT.
constexpr int EXIT_BREAK_KEY = 130;
constexpr char STANDARD_INPUT[] = "-";
constexpr char STANDARD_INPUT_NAME[] = "<stdin>";
constexpr size_t READ_PIECE = 65536;

bool put_out(const std::string& text) {
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

// What is wrong on one line, and where to read more.
int usage_error(const std::string& why) {
    (void)std::fprintf(stderr, "network-check: %s\nTry 'network-check --help'.\n", why.c_str());
    return EXIT_USAGE;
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

// A read-only stream closed however its reading ends: nothing to lose at
// the close.
struct CloseStream {
    void operator()(std::FILE* stream) const { (void)std::fclose(stream); }
};

bool read_all(const std::string& path, std::vector<uint8_t>& bytes) {
    if (path == STANDARD_INPUT) return read_stream(stdin, bytes);
    std::unique_ptr<std::FILE, CloseStream> stream(std::fopen(path.c_str(), "rb"));
    if (!stream) return false;
    const bool read = read_stream(stream.get(), bytes);
    const int err = errno;  // of the read, not of the close
    stream.reset();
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

// Why a file cannot be read: the system's words, but for a symbolic link
// whose target is missing, which the system reports as the link missing.
std::string why_unreadable(const std::string& path, int err) {
    struct stat link {};
    if (err != ENOENT || lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return std::strerror(err);
    std::string target(size_t(link.st_size) + 1, '\0');
    const ssize_t got = readlink(path.c_str(), target.data(), target.size());
    target.resize(got > 0 ? size_t(got) : 0);
    return "a dangling symbolic link: its target '" + net::escape_bytes(target, '\'') +
           "' does not exist";
}

// A FILE that is a directory stands for the job's network.inp in it; the
// name then says which file was read.
// A directory without one is the FILE itself, which cannot be read.
std::string input_path(const std::string& path) {
    struct stat status {};
    if (path == STANDARD_INPUT || stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return path;
    std::string job = path + (path.back() == '/' ? "" : "/") + net::INPUT_NAME;
    return lstat(job.c_str(), &status) == 0 ? job : path;
}

// What one FILE came to: its status, and for a SARIF log, its report or
// why it was not read.
struct Checked {
    int status = 0;
    net::cli::SarifFile sarif;
    net::check::Report report;
    net::fix::Repaired repaired;  // for a SARIF log's fixes
};

// That FILE, named `name` in what is told, cannot be read for the reason
// err: the message told, and its reason in words.
std::string tell_unreadable(const std::string& path, const std::string& name, int err) {
    std::string why = why_unreadable(path, err);
    (void)std::fprintf(stderr,
                       "network-check: cannot read '%s': %s (as network.inp, network would "
                       "end with status %d)\n",
                       net::escape_bytes(name, '\'').c_str(), why.c_str(),
                       net::program_error(err, false));
    return why;
}

// The whole FILE, named `name` in what is told; false, with the message
// told and `why` set, when it cannot be read.
bool read_input(const std::string& path, const std::string& name, std::vector<uint8_t>& bytes,
                std::string& why) {
    errno = 0;
    if (read_all(path, bytes)) return true;
    why = tell_unreadable(path, name, errno);
    return false;
}

// The stream copied to a temporary file, which the system removes once it
// is closed; null with errno set when the stream cannot be read, and
// write_error set as well when the copy cannot be written.
std::unique_ptr<std::FILE, CloseStream> spooled(std::FILE* stream, int& write_error) {
    std::unique_ptr<std::FILE, CloseStream> copy(std::tmpfile());
    if (!copy) {
        write_error = errno;
        return copy;
    }
    std::vector<char> piece(READ_PIECE);
    size_t got = 0;
    do {
        got = std::fread(piece.data(), 1, piece.size(), stream);
        if (std::fwrite(piece.data(), 1, got, copy.get()) != got) write_error = errno;
    } while (got > 0 && write_error == 0);
    if (write_error == 0 && std::fflush(copy.get()) != 0) write_error = errno;
    if (std::ferror(stream) != 0 || write_error != 0) {
        const int err = errno;  // of the read or the write, not of the close
        copy.reset();
        errno = err;
    }
    return copy;
}

// FILE open to be read at any offset: a regular file as it is, anything
// else (a pipe, a terminal, a device) copied first to a temporary file, so
// that the check reads every FILE a window at a time.
struct OpenInput {
    std::unique_ptr<std::FILE, CloseStream> held;  // null for standard input read as it is
    int fd = -1;
    uint64_t size = 0;
};

// FILE opened; false, with the message told and `why` set, when it cannot
// be.
bool open_input(const std::string& path, const std::string& name, OpenInput& input,
                std::string& why) {
    errno = 0;
    std::FILE* stream = stdin;
    if (path != STANDARD_INPUT) {
        input.held.reset(std::fopen(path.c_str(), "rb"));
        stream = input.held.get();
    }
    struct stat status {};
    if (stream != nullptr && fstat(fileno(stream), &status) == 0 && !S_ISREG(status.st_mode)) {
        int write_error = 0;
        input.held = spooled(stream, write_error);
        stream = input.held.get();
        if (write_error != 0) {
            why = std::string("its copy to a temporary file cannot be written: ") +
                  std::strerror(write_error);
            (void)std::fprintf(stderr, "network-check: cannot check '%s': %s\n",
                               net::escape_bytes(name, '\'').c_str(), why.c_str());
            return false;
        }
        if (stream != nullptr && fstat(fileno(stream), &status) != 0) stream = nullptr;
    }
    if (stream == nullptr) {
        why = tell_unreadable(path, name, errno);
        return false;
    }
    input.fd = fileno(stream);
    input.size = uint64_t(status.st_size);
    return true;
}

net::check::AnswerOptions answer_options(const net::cli::Options& options,
                                         const std::string& name) {
    net::check::AnswerOptions answer = options.answer;
    answer.name = name;
    answer.run_budget = options.budget;
    // the progress line of a long prediction run, for a person at a terminal
    answer.show_progress = true;
    return answer;
}

// The file could not be read: with JSON, it has its object all the same,
// and a SARIF log says why.
int unreadable(const std::string& name, const std::string& why, const net::cli::Options& options,
               Checked& checked) {
    checked.sarif.error = "cannot read the file: " + why;
    if (options.format == net::cli::Format::JSON &&
        !write_to(stdout, net::cli::json_unread(name, why)))
        return EXIT_USAGE;
    return net::cli::UNREAD_STATUS;
}

// The report of a FILE in text or JSON, written at once; a SARIF log
// waits for every FILE.
bool write_report(const Checked& checked, const std::string& name, bool named,
                  const net::cli::Options& options) {
    const bool dot_to_stdout = options.dot_file && *options.dot_file == STANDARD_INPUT;
    std::string text;
    switch (options.format) {
        case net::cli::Format::JSON:
            text =
                net::cli::json_report(checked.report, name, options.answer.trace, checked.status);
            break;
        case net::cli::Format::TEXT:
            text = net::check::format_report(checked.report, net::escape_bytes(name),
                                             {options.answer.trace, named});
            break;
        case net::cli::Format::SARIF: return true;
    }
    return write_to(dot_to_stdout ? stderr : stdout, text);
}

// The largest FILE whose repairs a SARIF log gives as fixes: they need
// every byte at hand, as --fix does, and a log is not worth more memory than
// this; a larger FILE's findings come without fixes.
constexpr uint64_t SARIF_FIX_BYTES = uint64_t{64} << 20;

// Whether the SARIF log gives fixes for the FILE: it is small enough, and a
// repair answers one of its findings.
bool gives_fixes(const net::check::Report& report, uint64_t size) {
    if (size > SARIF_FIX_BYTES) return false;
    return std::any_of(
        report.findings.begin(), report.findings.end(), [](const net::check::Finding& finding) {
            return std::any_of(
                net::fix::REPAIRS.begin(), net::fix::REPAIRS.end(),
                [&](const net::fix::Row& row) { return row.answers == finding.code; });
        });
}

// The repairs of the text without the repaired text itself, which the log
// does not show: only the changes are kept until the log is written.
net::fix::Repaired repairs_of(const std::string& text) {
    net::fix::Repaired repaired = net::fix::repair(text);
    repaired.text = std::string();
    return repaired;
}

// The whole of the open FILE, for the repairs a SARIF log gives as fixes.
std::string file_text(net::JobFiles& files, const OpenInput& input) {
    net::predict::FileBytes bytes(files, input.fd, input.size);
    std::string text;
    for (uint64_t at = 0; at < bytes.size(); ++at) text += char(bytes.at(at));
    return text;
}

// One FILE checked and reported.  The report names the file with its
// bytes escaped, as the picture and the replay do.
Checked check_one(const std::string& given, const net::cli::Options& options) {
    const std::string path = input_path(given);
    const std::string name = path == STANDARD_INPUT ? STANDARD_INPUT_NAME : path;
    Checked checked;
    checked.sarif.name = path == STANDARD_INPUT ? "" : path;
    const net::check::AnswerOptions answering = answer_options(options, name);
    OpenInput input;
    std::string why;
    if (open_input(path, name, input, why)) {
        net::PosixJobFiles files;
        checked.report = net::check::check_file(files, input.fd, input.size, answering);
        if (options.format == net::cli::Format::SARIF && checked.report.read_error == 0 &&
            gives_fixes(checked.report, input.size))
            checked.repaired = repairs_of(file_text(files, input));
        if (checked.report.read_error != 0)
            why = tell_unreadable(path, name, checked.report.read_error);
    }
    if (!why.empty()) {
        checked.status = unreadable(name, why, options, checked);
        checked.sarif.status = checked.status;
        return checked;
    }
    net::check::leave_out(checked.report, options.choice.ignored);
    checked.status = net::check::exit_status(checked.report, options.choice);
    checked.sarif.status = checked.status;
    const bool named = options.files.size() > 1 || path != given;
    if (!write_report(checked, name, named, options)) checked.status = EXIT_USAGE;
    if (options.dot_file &&
        !write_dot(*options.dot_file, net::check::draw_picture(checked.report, answering)))
        checked.status = EXIT_USAGE;
    return checked;
}

// Whether a network.out lies beside the file, as in a job of a replay
// archive: it was made from the file before the repair.
bool beside_stored_output(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string output =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + net::OUTPUT_NAME;
    struct stat status {};
    return stat(output.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The repaired file in place of the old one: false, with the message told,
// when it cannot be written.
bool rewrite(const std::string& path, const net::fix::Checked& checked, std::string_view old_bytes,
             const net::cli::FixOptions& fix) {
    const std::string backup = fix.backup.empty() ? std::string() : path + fix.backup;
    const net::Replaced replaced =
        net::replace_file(path, checked.repaired.text, backup, old_bytes);
    if (!replaced.done)
        (void)std::fprintf(stderr, "network-check: %s\n",
                           net::escape_bytes(replaced.error).c_str());
    return replaced.done;
}

// What --fix tells of a file in text: the diff (unless it was rewritten
// instead), the findings that remain, the outcome before and after, and the
// network.out stored beside it.
std::string fix_text(const net::fix::Checked& checked, const std::string& path,
                     std::string_view diff, bool beside, const net::cli::FixOptions& fix) {
    const std::string shown = net::escape_bytes(path);
    const size_t repairs = checked.repaired.repairs.size();
    std::string told;
    if (!fix.in_place) {
        told = diff;
    } else if (repairs > 0) {
        told = shown + ": rewritten, " + std::to_string(repairs) +
               (repairs == 1 ? " repair" : " repairs") +
               (fix.backup.empty() ? ""
                                   : ", the original kept as '" +
                                         net::escape_bytes(path + fix.backup, '\'') + "'") +
               "\n";
    }
    told += net::fix::told_after(checked, shown);
    if (beside)
        told += shown + ": the network.out beside it was made from the file before the repair\n";
    return told;
}

// One FILE repaired: its exit status.  Standard input's fixed text goes to
// standard output and what is told of it to standard error.
int fix_one(const std::string& path, const net::cli::Options& options) {
    const std::string name = path == STANDARD_INPUT ? STANDARD_INPUT_NAME : path;
    std::vector<uint8_t> bytes;
    if (std::string why; !read_input(path, name, bytes, why)) return EXIT_USAGE;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const net::fix::Checked checked = net::fix::fix_file(text, answer_options(options, name));
    const int status = net::fix::fix_status(checked);
    if (path == STANDARD_INPUT)
        return write_to(stdout, checked.repaired.text) &&
                       write_to(stderr, net::fix::told_after(checked, net::escape_bytes(name)))
                   ? status
                   : EXIT_USAGE;
    const bool repaired = !checked.repaired.repairs.empty();
    const std::string diff = net::fix::unified_diff(path, text, checked.repaired.text);
    const bool beside = repaired && beside_stored_output(path);
    if (options.fix.in_place && repaired && !rewrite(path, checked, text, options.fix))
        return EXIT_USAGE;
    const std::string told = options.format == net::cli::Format::JSON
                                 ? net::cli::json_fix_report(checked, name, diff, beside)
                                 : fix_text(checked, path, diff, beside, options.fix);
    return write_to(stdout, told) ? status : EXIT_USAGE;
}

// The process ran out of memory on the way through a FILE: a shortage of
// the process, not a fault of the file, told, and the other FILEs are
// still checked.
void say_out_of_memory(const std::string& path) {
    const std::string name = path == STANDARD_INPUT ? STANDARD_INPUT_NAME : path;
    (void)std::fprintf(stderr,
                       "network-check: cannot check '%s': out of memory (the process may "
                       "not have the memory the check needs)\n",
                       net::escape_bytes(name, '\'').c_str());
}

// One FILE checked, or status 2 when the memory runs out on the way.
Checked checked_or_short(const std::string& path, const net::cli::Options& options) {
    try {
        return check_one(path, options);
    } catch (const std::bad_alloc&) {
        say_out_of_memory(path);
        Checked checked;
        checked.status = EXIT_USAGE;
        // the check's memory is given back by now, so its line can be made;
        // a line that cannot be made either leaves the message alone
        try {
            if (options.format == net::cli::Format::JSON)
                (void)write_to(stdout, net::cli::json_unread(
                                           path == STANDARD_INPUT ? STANDARD_INPUT_NAME : path,
                                           "out of memory"));
        } catch (const std::bad_alloc&) {
        }
        checked.sarif.name = path == STANDARD_INPUT ? "" : path;
        checked.sarif.status = EXIT_USAGE;
        checked.sarif.error = "out of memory";
        return checked;
    }
}

// One FILE fixed, or status 2 when the memory runs out on the way.
int fixed_or_short(const std::string& path, const net::cli::Options& options) {
    try {
        return fix_one(path, options);
    } catch (const std::bad_alloc&) {
        say_out_of_memory(path);
        return EXIT_USAGE;
    }
}

// Every FILE in turn; the status of them all (check/check.h).
int check_files(const net::cli::Options& options) {
    int status = 0;
    std::vector<Checked> kept;
    for (const std::string& file : options.files) {
        if (options.fix.on) {
            status = net::check::combined_status(status, fixed_or_short(file, options));
            continue;
        }
        Checked checked = checked_or_short(file, options);
        status = net::check::combined_status(status, checked.status);
        if (options.format == net::cli::Format::SARIF) kept.push_back(std::move(checked));
    }
    if (options.format != net::cli::Format::SARIF) return status;
    std::vector<net::cli::SarifFile> files;
    for (Checked& checked : kept) {
        if (checked.sarif.error.empty()) {
            checked.sarif.report = &checked.report;
            checked.sarif.repaired = &checked.repaired;
        }
        files.push_back(checked.sarif);
    }
    if (!write_to(stdout, net::cli::sarif_log(files, status, NETWORK_VERSION))) return EXIT_USAGE;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    net::cli::Options options;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const net::cli::Parsed parsed = net::cli::parse_command_line(args, options);
    switch (parsed.action) {
        case net::cli::Action::HELP: return put_out(net::cli::usage_text()) ? 0 : EXIT_USAGE;
        case net::cli::Action::VERSION:
            return put_out("network-check " NETWORK_VERSION "\n") ? 0 : EXIT_USAGE;
        case net::cli::Action::USAGE_ERROR: return usage_error(parsed.error);
        case net::cli::Action::RUN: break;
    }
    net::PosixReportFiles report_files;
    if (options.mode == net::cli::REPLAY) {
        options.replay.json = options.format == net::cli::Format::JSON;
        net::PosixJobFiles files;
        return net::replay::replay(options.replay, stdout, stderr, files, report_files);
    }
    if (options.mode == net::cli::SUMMARY)
        return net::replay::summarize(report_files, options.files,
                                      options.format == net::cli::Format::JSON, stdout, stderr);
    // a file's report is written whole once it is done, so there is nothing
    // to finish: Ctrl-C ends the checking at once, the progress line erased
    net::exit_on_break_key(EXIT_BREAK_KEY);
    return check_files(options);
}
