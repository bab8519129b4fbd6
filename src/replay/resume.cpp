/*
 * Reads a report in two passes. In the first, read_resumed() puts each whole line through
 * check_line(), which tests it against the lines before it and gathers the header, tally, last
 * path and offsets in Resumed. In the second, ResumeCheck uses those offsets to read the job lines
 * again, one at a time, as the walk hands over its paths. So read_resumed() must have returned
 * READ before a ResumeCheck is built, and step() is called in walk order with finish() after the
 * last path. Only one path is held at a time in either pass, however long the report is.
 */
#include "replay/resume.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "replay/text.h"

namespace net::replay {

namespace {

// Whether the two names of DIR are the same directory: the same text, or
// the same directory reached from here.
bool same_dir(JobFiles& files, const std::string& a, const std::string& b) {
    // Equal text needs no file system call. Otherwise both names must be found, and a failed
    // status call counts as another directory.
    if (a == b) return true;
    FileStatus a_status;
    FileStatus b_status;
    // Inode numbers are unique only within one device, so both must agree.
    return files.path_status(a, true, a_status) == 0 && files.path_status(b, true, b_status) == 0 &&
           a_status.device == b_status.device && a_status.inode == b_status.inode;
}

// For messages only: 5000 expansions and 2.5 seconds give "5000 expansions, time limit 2.5 s". A
// limit of 0 seconds is shown as "none".
std::string budget_text(const predict::Budget& budget) {
    char seconds[40] = "none";
    if (budget.seconds > 0) (void)std::snprintf(seconds, sizeof seconds, "%g s", budget.seconds);
    const std::string expansions = budget.expansions == NO_EXPANSION_BUDGET
                                       ? std::string("no")
                                       : std::to_string(budget.expansions);
    return expansions + " expansions, time limit " + seconds;
}

// Why the header's run is not this one; empty when it is.
std::string other_run(const RunKey& theirs, const OurRun& run) {
    const RunKey& ours = run.key;
    if (!same_dir(run.files, theirs.dir, ours.dir))
        return "a report of DIR '" + escape_bytes(theirs.dir) + "', not '" +
               escape_bytes(ours.dir) + "'";
    if (!(theirs.shard == ours.shard))
        return "a report of shard " + shard_text(theirs.shard) + ", not " + shard_text(ours.shard);
    return {};
}

std::string end_check(const ReportLine& line, const Tally& tally) {
    // The total is checked for each end line, the single counts only when the line carries them.
    // An end line of 7 matched and 3 differed after 8 and 2 has the right total of 10, and is
    // caught by the second test.
    if (line.jobs != tally.total())
        return "an end line of " + std::to_string(line.jobs) + " jobs after " +
               std::to_string(tally.total());
    if (line.counted && line.counts.count != tally.count)
        return "an end line whose counts are not those of the jobs before it";
    return {};
}

// Checks one whole line (without its line end) after those before it.
std::string check_line(std::string_view text, const OurRun* run, Resumed& resumed) {
    ReportLine line;
    if (std::string why = read_report_line(text, line); !why.empty()) return why;
    // This comes before the tests of the line's kind, so nothing at all may follow an end line,
    // not even a second end line.
    if (resumed.ended) return "a line after the end line";
    if (!resumed.has_header) {
        if (line.kind != ReportLine::HEADER) return "the first line does not name the run";
        resumed.has_header = true;
        resumed.run = line.run;
        // Without a run to compare with, the header of any run is accepted.
        return run ? other_run(line.run, *run) : std::string();
    }
    if (line.kind == ReportLine::HEADER) return "a second line naming the run";
    if (line.kind == ReportLine::END) {
        if (std::string why = end_check(line, resumed.tally); !why.empty()) return why;
        resumed.ended = true;
        return {};
    }
    // The first job has no predecessor to compare with. For later ones the order matters because
    // ResumeCheck matches report and walk side by side and never goes back.
    if (resumed.last_path && !before_in_walk(*resumed.last_path, line.path))
        return "job '" + escape_bytes(line.path) + "' out of path order";
    const Shard& shard = resumed.run.shard;
    // Parts count from 1 and remainders from 0: with 4 parts, a hash that leaves remainder 2
    // belongs to part 3.
    if (shard_hash(line.path) % shard.parts != shard.part - 1)
        return "job '" + escape_bytes(line.path) + "' is not of shard " + shard_text(shard);
    ++resumed.tally.count[size_t(line.verdict)];
    // Moved only now, since the messages above still need the path.
    resumed.last_path = std::move(line.path);
    return {};
}

// The front of a message about one line: name "r.jsonl" and number 12 give "r.jsonl:12: ".
std::string place(const std::string& name, uint64_t number) {
    return escape_bytes(name) + ":" + std::to_string(number) + ": ";
}

// A torn line with nothing whole before it is cut only when it is the
// start of the first line this run would write: a stop while it was
// written.  Anything else is some other file, and stays as it is.
bool torn_first_line(const std::string& text, const OurRun* run) {
    // Compares as many bytes as the torn text has, so a header cut after 80 bytes matches when
    // those 80 agree, and so does one that lacks only its line end. A text longer than the header
    // does not match.
    return run && header_line(run->key).compare(0, text.size(), text) == 0;
}

}  // namespace

std::string other_budget(const predict::Budget& theirs, const predict::Budget& ours) {
    // The seconds are compared exactly, with no tolerance, so two limits that print alike under %g
    // can still differ.
    if (theirs.expansions == ours.expansions && theirs.seconds == ours.seconds) return {};
    return "a report of the budget " + budget_text(theirs) + ", not " + budget_text(ours);
}

ResumeRead read_resumed(ReportFiles& files, int file, const std::string& name, const OurRun* run,
                        Resumed& resumed, std::string& why) {
    resumed = Resumed{};
    if (file < 0) return ResumeRead::READ;
    ReportLineReader lines(files, file);
    std::string text;
    for (uint64_t number = 1;; ++number) {
        switch (lines.next(text)) {
            case ReportLineReader::END: return ResumeRead::READ;
            case ReportLineReader::ERROR:
                why = "cannot read '" + escape_bytes(name) + "': " + std::strerror(lines.error());
                return ResumeRead::UNREADABLE;
            case ReportLineReader::TOO_LONG:
                why = place(name, number) + "a line longer than " +
                      std::to_string(MAX_REPORT_LINE) + " bytes";
                return ResumeRead::NOT_OURS;
            case ReportLineReader::TORN:
                // cut off, its job run again
                if (resumed.has_header || torn_first_line(text, run)) return ResumeRead::READ;
                why = place(name, number) + "not a replay report: no whole first line";
                return ResumeRead::NOT_OURS;
            case ReportLineReader::LINE: break;
        }
        if (std::string bad = check_line(text, run, resumed); !bad.empty()) {
            why = place(name, number) + bad;
            return ResumeRead::NOT_OURS;
        }
        if (number == 1) resumed.first_job_at = lines.offset();
        // Lines count from 1, so 0 means that no end line has been seen.
        if (resumed.ended && resumed.end_number == 0) resumed.end_number = number;
        // Updated only after the line passed its checks. A torn tail returns above and is
        // therefore never counted among the whole bytes.
        resumed.whole_bytes = lines.offset();
    }
}

ResumeCheck::ResumeCheck(ReportFiles& files, int file, std::string name, const Resumed& resumed)
    : lines_(files, file, resumed.first_job_at),
      name_(std::move(name)),
      whole_bytes_(resumed.whole_bytes),
      ended_(resumed.ended),
      end_number_(resumed.end_number) {
    // With no file or no header there is nothing to match: pending_ stays empty and each step()
    // answers NEW.
    if (file >= 0 && resumed.has_header) read_next();
}

std::string ResumeCheck::at_line(uint64_t number) const { return place(name_, number); }

void ResumeCheck::read_next() {
    pending_.reset();
    std::string text;
    ReportLine line;
    // the lines were checked before: only the jobs are read again
    while (lines_.offset() < whole_bytes_ && lines_.next(text) == ReportLineReader::LINE) {
        ++number_;
        if (read_report_line(text, line).empty() && line.kind == ReportLine::JOB) {
            pending_ = std::move(line.path);
            return;
        }
    }
}

ResumeCheck::Step ResumeCheck::step(const std::string& path) {
    if (!pending_) {
        // The listed jobs are used up. A report that was stopped goes on with this job, while one
        // that ended claims to be complete, so a further job contradicts it.
        if (!ended_) return NEW;
        why_ = at_line(end_number_) + "the report ended, yet DIR holds job '" + escape_bytes(path) +
               "' after its jobs";
        return PARTED;
    }
    if (path == *pending_) {
        read_next();
        return TAKEN;
    }
    // The order tells which side lacks the job. If the report's next job is d and the walk hands
    // over c, the report lacks c; if the walk hands over e, it has passed d without finding it.
    why_ = at_line(number_) +
           (before_in_walk(path, *pending_)
                ? "the report lacks job '" + escape_bytes(path) + "', which DIR holds before '" +
                      escape_bytes(*pending_) + "'"
                : "job '" + escape_bytes(*pending_) + "' is not under DIR (its next job is '" +
                      escape_bytes(path) + "')");
    return PARTED;
}

bool ResumeCheck::finish() {
    // A job still pending was listed but never met by the walk, as when its directory was removed
    // since.
    if (!pending_) return true;
    why_ = at_line(number_) + "job '" + escape_bytes(*pending_) + "' is not under DIR";
    return false;
}

}  // namespace net::replay
