/*
 * Reads a report back line by line and gathers what it holds into a Resumed. read_resumed splits
 * the file into lines and passes each whole one to check_line, which judges it against the state
 * left by the lines before: first a header, then jobs in walk order, then at most one end line.
 * The first bad line stops the reading. A caller that gives its own run also has the header
 * compared with it, while a null run accepts the report of any run.
 */
#include "replay/resume.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "replay/text.h"

namespace net::replay {

namespace {

// Whether the two names of DIR are the same directory: the same text, or
// the same directory reached from here.
bool same_dir(const std::string& a, const std::string& b) {
    // Equal text is enough, even for a directory that is not there. Otherwise both names must be
    // reachable, and device and inode together decide, so that tree and ./tree agree.
    if (a == b) return true;
    struct stat a_status {};
    struct stat b_status {};
    return stat(a.c_str(), &a_status) == 0 && stat(b.c_str(), &b_status) == 0 &&
           a_status.st_dev == b_status.st_dev && a_status.st_ino == b_status.st_ino;
}

std::string budget_text(const predict::Budget& budget) {
    char seconds[40] = "none";
    if (budget.seconds > 0) (void)std::snprintf(seconds, sizeof seconds, "%g s", budget.seconds);
    return std::to_string(budget.expansions) + " expansions, time limit " + seconds;
}

// Why the header's run is not this one; empty when it is.
std::string other_run(const RunKey& theirs, const RunKey& ours) {
    if (!same_dir(theirs.dir, ours.dir))
        return "a report of DIR '" + escape_bytes(theirs.dir) + "', not '" +
               escape_bytes(ours.dir) + "'";
    if (!(theirs.shard == ours.shard))
        return "a report of shard " + shard_text(theirs.shard) + ", not " + shard_text(ours.shard);
    // The limits are compared exactly as doubles, which works because the header writes a positive
    // limit with enough digits to read back unchanged.
    if (theirs.budget.expansions != ours.budget.expansions ||
        theirs.budget.seconds != ours.budget.seconds)
        return "a report of the budget " + budget_text(theirs.budget) + ", not " +
               budget_text(ours.budget);
    return {};
}

// Checks one whole line (without its line end) after those before it.
std::string check_line(std::string_view text, const RunKey* run, Resumed& resumed) {
    ReportLine line;
    if (std::string why = read_report_line(text, line); !why.empty()) return why;
    if (resumed.ended) return "a line after the end line";
    if (!resumed.has_header) {
        if (line.kind != ReportLine::HEADER) return "the first line does not name the run";
        // Set before the comparison, so after a mismatch resumed already holds the other run. Its
        // contents count only when read_resumed returns READ.
        resumed.has_header = true;
        resumed.run = line.run;
        return run ? other_run(line.run, *run) : std::string();
    }
    if (line.kind == ReportLine::HEADER) return "a second line naming the run";
    if (line.kind == ReportLine::END) {
        // The end line repeats the number of jobs, so lines lost from the middle of a report show
        // up here.
        if (line.jobs != resumed.tally.total())
            return "an end line of " + std::to_string(line.jobs) + " jobs after " +
                   std::to_string(resumed.tally.total());
        resumed.ended = true;
        return {};
    }
    // A path equal to the last one fails too, so no job is counted twice.
    if (resumed.last_path && !before_in_walk(*resumed.last_path, line.path))
        return "job '" + escape_bytes(line.path) + "' out of path order";
    const Shard& shard = resumed.run.shard;
    // Parts are numbered from 1 and remainders from 0: part 2 of 4 holds the hashes 1, 5, 9 and so
    // on.
    if (shard_hash(line.path) % shard.parts != shard.part - 1)
        return "job '" + escape_bytes(line.path) + "' is not of shard " + shard_text(shard);
    ++resumed.tally.count[size_t(line.verdict)];
    resumed.last_path = std::move(line.path);
    return {};
}

}  // namespace

ResumeRead read_resumed(const std::string& path, const RunKey* run, Resumed& resumed,
                        std::string& why) {
    // Cleared first, so a file that does not exist yields READ with has_header false, the same as
    // an empty one.
    resumed = Resumed{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) return ResumeRead::READ;
        why = "cannot read '" + path + "': " + std::strerror(errno);
        return ResumeRead::UNREADABLE;
    }
    char* buffer = nullptr;
    size_t room = 0;
    uint64_t number = 0;
    ResumeRead result = ResumeRead::READ;
    for (ssize_t got; (got = getline(&buffer, &room, file)) > 0;) {
        ++number;
        // Views getline's buffer, which the next call overwrites; check_line copies what it keeps.
        std::string_view text(buffer, size_t(got));
        if (text.back() != '\n') break;  // torn: cut off, its job run again
        text.remove_suffix(1);
        if (std::string bad = check_line(text, run, resumed); !bad.empty()) {
            why = path;
            why += ':';
            why += std::to_string(number);
            why += ": ";
            why += bad;
            result = ResumeRead::NOT_OURS;
            break;
        }
        // Grows only after a line was accepted, line end included, so it is the offset at which a
        // torn last line begins.
        resumed.whole_bytes += uint64_t(got);
    }
    // getline ends the loop alike at the end of the file and on a read error, and ferror tells
    // them apart. An error already found in a line keeps its own message.
    if (result == ResumeRead::READ && std::ferror(file)) {
        why = "cannot read '" + path + "': " + std::strerror(errno);
        result = ResumeRead::UNREADABLE;
    }
    std::free(buffer);
    (void)std::fclose(file);  // read only: nothing is lost at the close
    return result;
}

}  // namespace net::replay
