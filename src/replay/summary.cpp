/*
 * Adds up the reports of one split run. Each report is read whole and checked against the first
 * one, and its part number goes into a set that reveals both repeated and missing parts. A report
 * that is unreadable or does not fit ends the work at once with no summary, while missing or
 * unfinished parts still give a summary of what is there, with the trouble status. Messages go to
 * err, so out holds only the summary.
 */
#include "replay/summary.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

#include "replay/report.h"
#include "replay/report_file.h"
#include "replay/resume.h"
#include "replay/text.h"

namespace net::replay {

namespace {

// Why the second run is not the first one's other part; empty when it is.
std::string other_run(const RunKey& first, const RunKey& other) {
    // The names are compared as text, so two spellings of one directory count as two.
    if (other.dir != first.dir) return "another DIR, '" + escape_bytes(other.dir) + "'";
    if (other.shard.parts != first.shard.parts)
        return "shard " + shard_text(other.shard) + " of another split";
    if (!other_budget(other.budget, first.budget).empty()) return "another budget";
    return {};
}

// What the reports lack of the whole: the parts missing and the reports
// not ended; empty when nothing is lacking.
std::string lacking(const std::set<uint64_t>& parts, uint64_t split,
                    const std::vector<std::string>& not_ended) {
    std::string text;
    // With 4 parts and reports of 1 and 3, the text is "no report of part 2/4, 4/4". Reports that
    // were stopped follow after a semicolon.
    for (uint64_t part = 1; part <= split; ++part) {
        if (parts.count(part)) continue;
        text += text.empty() ? "no report of part " : ", ";
        text += shard_text(Shard{part, split});
    }
    for (const std::string& name : not_ended)
        text += (text.empty() ? "" : "; ") + escape_bytes(name) + " was stopped before its end";
    return text;
}

// Reads one report whole; false with a message on err when it cannot be
// read or is not a report.
bool read_report(ReportFiles& files, const std::string& name, Resumed& report, std::FILE* err) {
    OpenedReport opened;
    std::string why;
    bool read = open_report_file(files, name, false, opened, why);
    // Opening for reading does not fail when nothing is there, so the absence is made an error
    // here.
    if (read && opened.absent) {
        why = "cannot read '" + escape_bytes(name) + "': " + std::strerror(ENOENT);
        read = false;
    }
    // The null run accepts a report of any run; whether it fits the others is for summarize() to
    // decide.
    if (read)
        read = read_resumed(files, opened.file, name, nullptr, report, why) == ResumeRead::READ;
    if (opened.file >= 0) (void)files.close(opened.file);  // read only: nothing is lost
    if (!read) (void)std::fprintf(err, "network-check: %s\n", why.c_str());
    return read;
}

}  // namespace

int summarize(ReportFiles& files, const std::vector<std::string>& reports, bool json,
              std::FILE* out, std::FILE* err) {
    Tally tally;
    std::set<uint64_t> parts;
    std::vector<std::string> not_ended;
    // Its default shard is 1/1, so an empty list of reports is reported as lacking part 1/1.
    RunKey first;
    for (const std::string& name : reports) {
        Resumed report;
        if (!read_report(files, name, report, err)) return EXIT_TROUBLE;
        std::string why;
        if (!report.has_header) why = "not a replay report";
        // parts is empty only until a report has been accepted. The first report is thus compared
        // with itself below and passes.
        if (why.empty() && parts.empty()) first = report.run;
        if (why.empty()) why = other_run(first, report.run);
        // insert() tells whether the part was new. It is reached only when the earlier checks
        // passed, so a part of another run never enters the set.
        if (why.empty() && !parts.insert(report.run.shard.part).second)
            why = "part " + shard_text(report.run.shard) + " a second time";
        if (!why.empty()) {
            (void)std::fprintf(err, "network-check: %s: %s\n", escape_bytes(name).c_str(),
                               why.c_str());
            return EXIT_TROUBLE;
        }
        tally.add(report.tally);
        if (!report.ended) not_ended.push_back(name);
    }
    const std::string missing = lacking(parts, first.shard.parts, not_ended);
    if (!missing.empty())
        (void)std::fprintf(err, "network-check: not the whole run: %s\n", missing.c_str());
    // An incomplete run outranks its verdicts: with a part missing the status is 2, even if a job
    // differed.
    const int status = missing.empty() ? exit_status(tally) : EXIT_TROUBLE;
    const std::string text =
        json ? summary_object(tally, status, missing, std::nullopt) : summary_line(tally) + "\n";
    // The flush brings out a failed write, such as on a full disk, while the status can still tell
    // of it.
    const bool written = std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0;
    return written ? status : EXIT_TROUBLE;
}

}  // namespace net::replay
