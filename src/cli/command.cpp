#include "cli/command.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "check/check.h"
#include "cli/file_input.h"
#include "cli/options.h"
#include "fix/diff.h"
#include "fix/fix.h"
#include "fix/repair.h"
#include "platform/posix.h"
#include "platform/replace_file.h"
#include "predict/file_bytes.h"
#include "render/json_report.h"
#include "render/picture.h"
#include "render/sarif_report.h"
#include "replay/replay.h"
#include "replay/summary.h"
#include "report/escape.h"

namespace net::cli {

namespace {

constexpr int EXIT_USAGE = 2;

bool write_to(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// What is wrong on one line, and where to read more.
int usage_error(const System& sys, const std::string& why) {
    (void)std::fprintf(sys.err, "network-check: %s\nTry 'network-check --help'.\n", why.c_str());
    return EXIT_USAGE;
}

// The picture to its file; false with a message when it cannot be written.
bool write_dot(const System& sys, const std::string& path, const std::string& dot) {
    if (path == STANDARD_INPUT) return write_to(sys.out, dot);
    int file = -1;
    int err = sys.files.create(path, file);
    if (err == 0) {
        err = write_all(sys.files, file, reinterpret_cast<const uint8_t*>(dot.data()), dot.size());
        // the close may be the first to find the disk full
        if (const int closed = sys.files.close(file); err == 0) err = closed;
    }
    if (err != 0)
        (void)std::fprintf(sys.err, "network-check: cannot write '%s': %s\n", path.c_str(),
                           std::strerror(err));
    return err == 0;
}

// What one FILE came to: its status, and for a SARIF log, its report or
// why it was not read.
struct Checked {
    int status = 0;
    SarifFile sarif;
    check::Report report;
    fix::Repaired repaired;  // for a SARIF log's fixes
};

// That FILE, named `name` in what is told, cannot be read for the reason
// err: the message told, and its reason in words.
std::string tell_unreadable(const System& sys, const std::string& path, const std::string& name,
                            int err) {
    std::string why = why_unreadable(sys.files, path, err);
    (void)std::fprintf(sys.err,
                       "network-check: cannot read '%s': %s (as network.inp, network would "
                       "end with status %d)\n",
                       escape_bytes(name, '\'').c_str(), why.c_str(), program_error(err, false));
    return why;
}

// The FILE opened; false, with the message told and `why` set, when it
// cannot be.
bool open_input(const System& sys, const std::string& path, const std::string& name,
                InputFile& input, std::string& why) {
    const OpenError opened = input.open(path);
    if (opened.error == 0) return true;
    if (!opened.in_copy) {
        why = tell_unreadable(sys, path, name, opened.error);
        return false;
    }
    why = std::string("its copy to a temporary file cannot be written: ") +
          std::strerror(opened.error);
    (void)std::fprintf(sys.err, "network-check: cannot check '%s': %s\n",
                       escape_bytes(name, '\'').c_str(), why.c_str());
    return false;
}

check::AnswerOptions answer_options(const Options& options, const std::string& name) {
    check::AnswerOptions answer = options.answer;
    answer.name = name;
    answer.run_budget = options.budget;
    // the progress line of a long prediction run, for a person at a terminal
    answer.show_progress = true;
    return answer;
}

// The file could not be read: with JSON, it has its object all the same,
// and a SARIF log says why.
int unreadable(const System& sys, const std::string& name, const std::string& why,
               const Options& options, Checked& checked) {
    checked.sarif.error = "cannot read the file: " + why;
    if (options.format == Format::JSON && !write_to(sys.out, json_unread(name, why)))
        return EXIT_USAGE;
    return UNREAD_STATUS;
}

// The report of a FILE in text or JSON, written at once; a SARIF log
// waits for every FILE.
bool write_report(const System& sys, const Checked& checked, const std::string& name, bool named,
                  const Options& options) {
    const bool dot_to_stdout = options.dot_file && *options.dot_file == STANDARD_INPUT;
    std::string text;
    switch (options.format) {
        case Format::JSON:
            text = json_report(checked.report, name, options.answer.trace, checked.status);
            break;
        case Format::TEXT:
            text = check::format_report(checked.report, escape_bytes(name),
                                        {options.answer.trace, named});
            break;
        case Format::SARIF: return true;
    }
    return write_to(dot_to_stdout ? sys.err : sys.out, text);
}

// The largest FILE whose repairs a SARIF log gives as fixes: they need
// every byte at hand, as --fix does, and a log is not worth more memory than
// this; a larger FILE's findings come without fixes.
constexpr uint64_t SARIF_FIX_BYTES = uint64_t{64} << 20;

// Whether the SARIF log gives fixes for the FILE: it is small enough, and a
// repair answers one of its findings.
bool gives_fixes(const check::Report& report, uint64_t size) {
    if (size > SARIF_FIX_BYTES) return false;
    return std::any_of(
        report.findings.begin(), report.findings.end(), [](const check::Finding& finding) {
            return std::any_of(fix::REPAIRS.begin(), fix::REPAIRS.end(),
                               [&](const fix::Row& row) { return row.answers == finding.code; });
        });
}

// The repairs of the text without the repaired text itself, which the log
// does not show: only the changes are kept until the log is written.
fix::Repaired repairs_of(const std::string& text) {
    fix::Repaired repaired = fix::repair(text);
    repaired.text = std::string();
    return repaired;
}

// The whole of the open FILE, for the repairs a SARIF log gives as fixes.
std::string file_text(JobFiles& files, const InputFile& input) {
    predict::FileBytes bytes(files, input.file(), input.size());
    std::string text;
    for (uint64_t at = 0; at < bytes.size(); ++at) text += char(bytes.at(at));
    return text;
}

// One FILE checked and reported.  The report names the file with its
// bytes escaped, as the picture and the replay do.
Checked check_one(const System& sys, const std::string& given, const Options& options) {
    const std::string path = input_path(sys.files, given);
    const std::string name = told_name(path);
    Checked checked;
    checked.sarif.name = path == STANDARD_INPUT ? "" : path;
    const check::AnswerOptions answering = answer_options(options, name);
    InputFile input(sys.files);
    std::string why;
    if (open_input(sys, path, name, input, why)) {
        checked.report = check::check_file(sys.files, input.file(), input.size(), answering);
        if (options.format == Format::SARIF && checked.report.read_error == 0 &&
            gives_fixes(checked.report, input.size()))
            checked.repaired = repairs_of(file_text(sys.files, input));
        if (checked.report.read_error != 0)
            why = tell_unreadable(sys, path, name, checked.report.read_error);
    }
    if (!why.empty()) {
        checked.status = unreadable(sys, name, why, options, checked);
        checked.sarif.status = checked.status;
        return checked;
    }
    check::leave_out(checked.report, options.choice.ignored);
    checked.status = check::exit_status(checked.report, options.choice);
    checked.sarif.status = checked.status;
    const bool named = options.files.size() > 1 || path != given;
    if (!write_report(sys, checked, name, named, options)) checked.status = EXIT_USAGE;
    if (options.dot_file &&
        !write_dot(sys, *options.dot_file, check::draw_picture(checked.report, answering)))
        checked.status = EXIT_USAGE;
    return checked;
}

// Whether a network.out lies beside the file, as in a job of a replay
// archive: it was made from the file before the repair.
bool beside_stored_output(JobFiles& files, const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string output =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + OUTPUT_NAME;
    FileStatus status;
    return files.path_status(output, true, status) == 0 && status.kind == FileKind::REGULAR;
}

// The repaired file in place of the old one: false, with the message told,
// when it cannot be written.
bool rewrite(const System& sys, const std::string& path, const fix::Checked& checked,
             std::string_view old_bytes, const FixOptions& fix) {
    const std::string backup = fix.backup.empty() ? std::string() : path + fix.backup;
    const Replaced replaced =
        replace_file(path, checked.repaired.text, backup, old_bytes, sys.replace);
    if (!replaced.done)
        (void)std::fprintf(sys.err, "network-check: %s\n", escape_bytes(replaced.error).c_str());
    return replaced.done;
}

// What --fix tells of a file in text: the diff (unless it was rewritten
// instead), the findings that remain, the outcome before and after, and the
// network.out stored beside it.
std::string fix_text(const fix::Checked& checked, const std::string& path, std::string_view diff,
                     bool beside, const FixOptions& fix) {
    const std::string shown = escape_bytes(path);
    const size_t repairs = checked.repaired.repairs.size();
    std::string told;
    if (!fix.in_place) {
        told = diff;
    } else if (repairs > 0) {
        told = shown + ": rewritten, " + std::to_string(repairs) +
               (repairs == 1 ? " repair" : " repairs") +
               (fix.backup.empty()
                    ? ""
                    : ", the original kept as '" + escape_bytes(path + fix.backup, '\'') + "'") +
               "\n";
    }
    told += fix::told_after(checked, shown);
    if (beside)
        told += shown + ": the network.out beside it was made from the file before the repair\n";
    return told;
}

// One FILE repaired: its exit status.  Standard input's fixed text goes to
// standard output and what is told of it to standard error.
int fix_one(const System& sys, const std::string& path, const Options& options) {
    const std::string name = told_name(path);
    std::vector<uint8_t> bytes;
    if (const int err = read_whole(sys.files, path, bytes); err != 0) {
        (void)tell_unreadable(sys, path, name, err);
        return EXIT_USAGE;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const fix::Checked checked = fix::fix_file(text, answer_options(options, name));
    const int status = fix::fix_status(checked);
    if (path == STANDARD_INPUT)
        return write_to(sys.out, checked.repaired.text) &&
                       write_to(sys.err, fix::told_after(checked, escape_bytes(name)))
                   ? status
                   : EXIT_USAGE;
    const bool repaired = !checked.repaired.repairs.empty();
    const std::string diff = fix::unified_diff(path, text, checked.repaired.text);
    const bool beside = repaired && beside_stored_output(sys.files, path);
    if (options.fix.in_place && repaired && !rewrite(sys, path, checked, text, options.fix))
        return EXIT_USAGE;
    const std::string told = options.format == Format::JSON
                                 ? json_fix_report(checked, name, diff, beside)
                                 : fix_text(checked, path, diff, beside, options.fix);
    return write_to(sys.out, told) ? status : EXIT_USAGE;
}

// The process ran out of memory on the way through a FILE: a shortage of
// the process, not a fault of the file, told, and the other FILEs are
// still checked.
void say_out_of_memory(const System& sys, const std::string& path) {
    (void)std::fprintf(sys.err,
                       "network-check: cannot check '%s': out of memory (the process may "
                       "not have the memory the check needs)\n",
                       escape_bytes(told_name(path), '\'').c_str());
}

// One FILE checked, or status 2 when the memory runs out on the way.
Checked checked_or_short(const System& sys, const std::string& path, const Options& options) {
    try {
        return check_one(sys, path, options);
    } catch (const std::bad_alloc&) {
        say_out_of_memory(sys, path);
        Checked checked;
        checked.status = EXIT_USAGE;
        // the check's memory is given back by now, so its line can be made;
        // a line that cannot be made either leaves the message alone
        try {
            if (options.format == Format::JSON)
                (void)write_to(sys.out, json_unread(told_name(path), "out of memory"));
        } catch (const std::bad_alloc&) {
        }
        checked.sarif.name = path == STANDARD_INPUT ? "" : path;
        checked.sarif.status = EXIT_USAGE;
        checked.sarif.error = "out of memory";
        return checked;
    }
}

// One FILE fixed, or status 2 when the memory runs out on the way.
int fixed_or_short(const System& sys, const std::string& path, const Options& options) {
    try {
        return fix_one(sys, path, options);
    } catch (const std::bad_alloc&) {
        say_out_of_memory(sys, path);
        return EXIT_USAGE;
    }
}

// Every FILE in turn; the status of them all (check/check.h).
int check_files(const System& sys, const Options& options) {
    int status = 0;
    std::vector<Checked> kept;
    for (const std::string& file : options.files) {
        if (options.fix.on) {
            status = check::combined_status(status, fixed_or_short(sys, file, options));
            continue;
        }
        Checked checked = checked_or_short(sys, file, options);
        status = check::combined_status(status, checked.status);
        if (options.format == Format::SARIF) kept.push_back(std::move(checked));
    }
    if (options.format != Format::SARIF) return status;
    std::vector<SarifFile> files;
    for (Checked& checked : kept) {
        if (checked.sarif.error.empty()) {
            checked.sarif.report = &checked.report;
            checked.sarif.repaired = &checked.repaired;
        }
        files.push_back(checked.sarif);
    }
    if (!write_to(sys.out, sarif_log(files, status, NETWORK_VERSION))) return EXIT_USAGE;
    return status;
}

}  // namespace

int network_check(const std::vector<std::string_view>& args, const System& system) {
    Options options;
    const Parsed parsed = parse_command_line(args, options);
    switch (parsed.action) {
        case Action::HELP: return write_to(system.out, usage_text()) ? 0 : EXIT_USAGE;
        case Action::VERSION:
            return write_to(system.out, "network-check " NETWORK_VERSION "\n") ? 0 : EXIT_USAGE;
        case Action::USAGE_ERROR: return usage_error(system, parsed.error);
        case Action::RUN: break;
    }
    if (options.mode == REPLAY) {
        options.replay.json = options.format == Format::JSON;
        return replay::replay(options.replay, system.out, system.err, system.files, system.reports);
    }
    if (options.mode == SUMMARY)
        return replay::summarize(system.reports, options.files, options.format == Format::JSON,
                                 system.out, system.err);
    if (system.before_files) system.before_files();
    return check_files(system, options);
}

}  // namespace net::cli
