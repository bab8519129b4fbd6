// network-check --fix: each repair of the table on a small file, what is not
// certain left alone and told as remaining, the diff as patch and git read
// it, the file rewritten in place, and properties on seeded generated
// files: a damaged file fixed reads as the clean one, fixing a fixed file
// changes nothing, a file with no finding comes back byte for byte, and no
// byte of a number changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fix/diff.h"
#include "fix/fix.h"
#include "fix/repair.h"
#include "fix_model.h"
#include "input/parse.h"
#include "input/reader.h"
#include "lint/reading.h"
#include "platform/replace_file.h"
#include "report/escape.h"
#include "report/sentences.h"
#include "run/run.h"
#include "support.h"

namespace net::test {
namespace {

using check::Code;
using fix::Kind;

// As the first row of repair_cases shows, this text ends with a CR LF after "1 3". Many rows below
// compare with it byte for byte, so changing a number here changes the expected texts, columns and
// outcomes with it.
const std::string CLEAN = crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"});
const std::string CLEAN_OUTCOME = "route of 3 nodes, value 6.250000";

// A repair as a row expects it. Line and column count from 1, and the column counts bytes of the
// line before any repair: in "\xEF\xBB\xBF 3\t2\n" the mark takes columns 1 to 3, so the blank
// stands at 4, the tab at 6 and the line feed at 8.
struct Made {
    int line;
    int column;
    Kind kind;
    std::string before;
    std::string after;
};

// Compares a repair with a row of the table directly, so the rows can be plain braces. A field
// added to Made has to be added here too, or it goes unchecked.
bool operator==(const fix::Repair& r, const Made& m) {
    return r.line == m.line && r.column == m.column && r.kind == m.kind && r.before == m.before &&
           r.after == m.after;
}

// The repairs are listed in the order they stand in the input, with places in the input and not in
// the fixed text. They are compared index by index.
struct RepairCase {
    const char* label;
    std::string input;
    std::string fixed;
    std::vector<Made> repairs;
};

// One row of the table of repairs each, and a mix.
const std::vector<RepairCase>& repair_cases() {
    // Each fixed text here must run to CLEAN_OUTCOME, since the first test checks that for every
    // row. The row with every mistake must stay last: SarifFixesGoWithTheFindingsTheyAnswer takes
    // it with back(), and SarifFixesMakeTheFixedText reads the log of the last file it wrote.
    static const std::vector<RepairCase> all = {
        {"line feeds alone",
         "3 2\n1 2 10 0.5\n2 3 20 1.25\n1 3\n",
         CLEAN,
         {{1, 4, Kind::LINE_END, "\n", "\r\n"},
          {2, 11, Kind::LINE_END, "\n", "\r\n"},
          {3, 12, Kind::LINE_END, "\n", "\r\n"},
          {4, 4, Kind::LINE_END, "\n", "\r\n"}}},
        {"mixed line ends: a carriage return alone is kept",
         "3 2\r\n1 2 10 0.5\n2 3 20 1.25\r1 3",
         "3 2\r\n1 2 10 0.5\r\n2 3 20 1.25\r1 3",
         {{2, 11, Kind::LINE_END, "\n", "\r\n"}}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" + CLEAN,
         CLEAN,
         {{1, 1, Kind::BYTE_ORDER_MARK, "\xEF\xBB\xBF", ""}}},
        {"blanks and tabs at the start of lines",
         crlf_lines({"3 2", "  1 2 10 0.5", "\t2 3 20 1.25", " \t1 3"}),
         CLEAN,
         {{2, 1, Kind::LEADING_BLANKS, "  ", ""},
          {3, 1, Kind::LEADING_BLANKS, "\t", ""},
          {4, 1, Kind::LEADING_BLANKS, " \t", ""}}},
        {"tabs between numbers; a run of blanks kept",
         crlf_lines({"3\t2", "1\t2 10\t\t0.5", "2 3  20 1.25", "1 3"}),
         crlf_lines({"3 2", "1 2 10  0.5", "2 3  20 1.25", "1 3"}),
         {{1, 2, Kind::TAB_BETWEEN_NUMBERS, "\t", " "},
          {2, 2, Kind::TAB_BETWEEN_NUMBERS, "\t", " "},
          {2, 7, Kind::TAB_BETWEEN_NUMBERS, "\t\t", "  "}}},
        {"blanks after the number that ends a full line",
         "3 2 \r\n1 2 10 0.5\t\r\n2 3 20 1.25\r\n1 3  ",
         "3 2\r\n1 2 10 0.5\r\n2 3 20 1.25\r\n1 3",
         {{1, 4, Kind::TRAILING_BLANKS, " ", ""},
          {2, 11, Kind::TRAILING_BLANKS, "\t", ""},
          {4, 4, Kind::TRAILING_BLANKS, "  ", ""}}},
        {"every mistake at once",
         "\xEF\xBB\xBF 3\t2\n\t1 2\t10 0.5 \n2 3 20 1.25\r\n 1\t3 \n",
         CLEAN,
         {{1, 1, Kind::BYTE_ORDER_MARK, "\xEF\xBB\xBF", ""},
          {1, 4, Kind::LEADING_BLANKS, " ", ""},
          {1, 6, Kind::TAB_BETWEEN_NUMBERS, "\t", " "},
          {1, 8, Kind::LINE_END, "\n", "\r\n"},
          {2, 1, Kind::LEADING_BLANKS, "\t", ""},
          {2, 5, Kind::TAB_BETWEEN_NUMBERS, "\t", " "},
          {2, 12, Kind::TRAILING_BLANKS, " ", ""},
          {2, 13, Kind::LINE_END, "\n", "\r\n"},
          {4, 1, Kind::LEADING_BLANKS, " ", ""},
          {4, 3, Kind::TAB_BETWEEN_NUMBERS, "\t", " "},
          {4, 5, Kind::TRAILING_BLANKS, " ", ""},
          {4, 6, Kind::LINE_END, "\n", "\r\n"}}},
    };
    return all;
}

// Each row is checked along the whole path: the text, the list of repairs, the outcome and
// findings after the repair, the status, and the diff, which apply_diff applies without using the
// code that made it.
TEST(FixRepairs, EachRowOfTheTableOnASmallFile) {
    for (const RepairCase& c : repair_cases()) {
        SCOPED_TRACE(c.label);
        const fix::Checked checked = fix::fix_file(c.input, {});
        EXPECT_EQ(checked.repaired.text, c.fixed);
        // An ASSERT, because the loop below indexes both lists by the row's count and would run
        // past the end of a shorter list of repairs.
        ASSERT_EQ(checked.repaired.repairs.size(), c.repairs.size());
        for (size_t i = 0; i < c.repairs.size(); ++i)
            EXPECT_TRUE(checked.repaired.repairs[i] == c.repairs[i]) << "repair " << i;
        EXPECT_EQ(fix::outcome_words(checked.after), CLEAN_OUTCOME);
        EXPECT_TRUE(checked.after.findings.empty());
        EXPECT_EQ(fix::fix_status(checked), fix::REPAIRED);
        const std::string diff = fix::unified_diff("f.inp", c.input, checked.repaired.text);
        EXPECT_EQ(apply_diff(c.input, diff), c.fixed);
    }
}

// Every kind of the table answers a finding the file has: the code of its
// row is among the findings of the file before the repair.
TEST(FixRepairs, EachRowAnswersTheFindingOfItsCode) {
    // Each input is CLEAN with a single mistake of its kind, so one repair must be made and must
    // give CLEAN back. In the first row just the last line lacks its carriage return.
    const struct {
        Kind kind;
        std::string input;
    } rows[] = {
        {Kind::LINE_END, "3 2\r\n1 2 10 0.5\r\n2 3 20 1.25\r\n1 3\n"},
        {Kind::BYTE_ORDER_MARK, "\xEF\xBB\xBF" + CLEAN},
        {Kind::LEADING_BLANKS, crlf_lines({"3 2", " 1 2 10 0.5", "2 3 20 1.25", "1 3"})},
        {Kind::TAB_BETWEEN_NUMBERS, crlf_lines({"3 2", "1 2\t10 0.5", "2 3 20 1.25", "1 3"})},
        {Kind::TRAILING_BLANKS, crlf_lines({"3 2", "1 2 10 0.5 ", "2 3 20 1.25", "1 3"})},
    };
    // A kind added to the table of repairs without a row here fails at this count.
    ASSERT_EQ(std::size(rows), fix::REPAIRS.size());
    for (const auto& row : rows) {
        const fix::Row& told = fix::row_of(row.kind);
        SCOPED_TRACE(std::string(told.name));
        const fix::Checked checked = fix::fix_file(row.input, {});
        // Findings of the file before the repair: the code has to be looked for there, as the
        // repair takes the finding away.
        const auto& found = checked.before.findings;
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const check::Finding& f) { return f.code == told.answers; }));
        ASSERT_EQ(checked.repaired.repairs.size(), 1u);
        EXPECT_EQ(checked.repaired.repairs[0].kind, row.kind);
        EXPECT_EQ(checked.repaired.text, CLEAN);
    }
}

// A file that keeps at least one finding after --fix. The code in remains need not be the sole one
// left.
struct LeftCase {
    const char* label;
    std::string input;
    // Empty means that the input comes back unchanged, so a row cannot expect an empty text.
    std::string fixed;  // the certain repairs only
    Code remains;
    // Empty means that the word "suggest" must not appear in what is told.
    std::string hint;  // the count the lines suggest, when told
};

// What is not certain stays as it is and is told as remaining.
const std::vector<LeftCase>& left_cases() {
    // The suggested count is the number of lines less the first and the last: four lines suggest
    // 2, whether the first line says 3 or 1. In the row of five numbers, a blank in place of the
    // tab would part 1 and 2 and change what the line holds. The NUL row gives its length, 6,
    // because a plain literal would end at the NUL.
    static const std::vector<LeftCase> all = {
        {"node 0", crlf_lines({"3 2", "0 2 10 0.5", "2 3 20 1.25", "1 3"}), "", Code::BAD_INDEX,
         ""},
        {"a node above 1000", crlf_lines({"3 2", "1 1001 10 0.5", "2 3 20 1.25", "1 3"}), "",
         Code::BAD_INDEX, ""},
        {"a capacity above 65535", crlf_lines({"3 2", "1 2 70000 0.5", "2 3 20 1.25", "1 3"}), "",
         Code::OUT_OF_RANGE, ""},
        {"an integer that overflows",
         crlf_lines({"3 2", "1 2 99999999999 0.5", "2 3 20 1.25", "1 3"}), "",
         Code::DECIMAL_OVERFLOW, ""},
        {"a coefficient of too many digits",
         crlf_lines({"3 2", "1 2 10 0." + std::string(40, '1'), "2 3 20 1.25", "1 3"}), "",
         Code::DIGITS_OVERFLOW, ""},
        {"a line missing", crlf_lines({"3 3", "1 2 10 0.5", "2 3 20 1.25", "1 3"}), "",
         Code::LAST_LINE_READ_AS_EDGE_LINE,
         "the first line gives 3 edge lines, the lines "
         "after it suggest 2; the count is not changed"},
        {"a count below the lines", crlf_lines({"3 1", "1 2 10 0.5", "2 3 20 1.25", "1 3"}), "",
         Code::BLANK_IN_NUMBER,
         "the first line gives 1 edge lines, the lines after it "
         "suggest 2; the count is not changed"},
        {"a tab that makes five numbers four",
         crlf_lines({"3 2", "1\t2 3 10 0.5", "2 3 20 1.25", "1 3"}), "", Code::TAB_IN_NUMBER, ""},
        {"a blank after an edge line that lacks its coefficient",
         crlf_lines({"3 2", "1 2 10 ", "2 3 20 1.25", "1 3"}), "", Code::NUMBER_MISSING_AT_END, ""},
        {"a NUL byte inside a number, beside a tab",
         crlf_lines({"3 2", std::string("1 2\t1\0", 6) + "0 0.5", "2 3 20 1.25", "1 3"}), "",
         Code::NOT_A_TEXT_FILE, ""},
        {"an end-of-text byte: what follows is kept as it is",
         "3 2\n1 2 10 0.5\x1a\n 2 3 20 1.25\n1 3\n", "3 2\r\n1 2 10 0.5\x1a\n 2 3 20 1.25\n1 3\n",
         Code::END_OF_TEXT, ""},
        {"node 0 beside a line feed alone", "3 2\n0 2 10 0.5\r\n2 3 20 1.25\r\n1 3\r\n",
         crlf_lines({"3 2", "0 2 10 0.5", "2 3 20 1.25", "1 3"}), Code::BAD_INDEX, ""},
    };
    return all;
}

// The last two rows also have a certain repair, so they show that it is made while the doubtful
// part stays, and that the status then tells of the findings and not of the repair.
TEST(FixRepairs, WhatIsNotCertainIsLeftAndTold) {
    for (const LeftCase& c : left_cases()) {
        SCOPED_TRACE(c.label);
        const fix::Checked checked = fix::fix_file(c.input, {});
        const std::string fixed = c.fixed.empty() ? c.input : c.fixed;
        EXPECT_EQ(checked.repaired.text, fixed);
        // Looked for after the repair, so a finding that the repair itself removed does not count
        // as remaining.
        const auto& left = checked.after.findings;
        EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                                [&](const check::Finding& f) { return f.code == c.remains; }));
        EXPECT_EQ(fix::fix_status(checked), fix::FINDINGS_REMAIN);
        const std::string told = fix::told_after(checked, "f.inp");
        if (c.hint.empty()) {
            EXPECT_EQ(told.find("suggest"), std::string::npos) << told;
        } else {
            EXPECT_NE(told.find("f.inp:1:1: note: " + c.hint + "\n"), std::string::npos) << told;
        }
    }
}

// The four rows are the forms of the closing line: the outcome changed, the outcome kept though
// bytes changed, and nothing to repair with a route or with a stop. In the second row the added
// line feed is an empty fifth line, whose end is repaired without changing the result.
TEST(FixRepairs, TheLineAfterTheDiffTellsWhatTheRepairChanges) {
    const struct {
        const char* label;
        std::string input;
        std::string line;
    } rows[] = {
        {"a stop made a route", "3 2\n1 2 10 0.5\n2 3 20 1.25\n1 3\n",
         "f.inp: before: stops with 201 at 0000:00CD (line 2); after: " + CLEAN_OUTCOME + "\n"},
        {"the same outcome", CLEAN + "\n", "f.inp: the same outcome: " + CLEAN_OUTCOME + "\n"},
        {"nothing to repair", CLEAN, "f.inp: nothing to repair: " + CLEAN_OUTCOME + "\n"},
        {"a stop left", crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 0"}),
         "f.inp: nothing to repair: stops with 201 at 0000:0858 (line 4)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string told = fix::told_after(fix::fix_file(row.input, {}), "f.inp");
        // Guards the subtraction below: with a shorter text the unsigned difference would wrap
        // round and substr would throw.
        ASSERT_GE(told.size(), row.line.size());
        // Compares the end of the text alone, since findings that remain can be told before the
        // closing line.
        EXPECT_EQ(told.substr(told.size() - row.line.size()), row.line);
    }
}

TEST(FixDiff, HunksWithContextAndNamesTheToolsReadBack) {
    // changes on lines 2, 9 and 17 of 24: six lines between the first two,
    // which their contexts cover, make one hunk; seven before the third, two
    std::string before;
    std::string after;
    for (int i = 1; i <= 24; ++i) {
        const std::string line = "line " + std::to_string(i);
        // Just the three chosen lines end in a line feed alone, so they are the ones the diff must
        // replace. The others are the same bytes in both texts.
        before += line + (i == 2 || i == 9 || i == 17 ? "\n" : "\r\n");
        after += line + "\r\n";
    }
    const std::string diff = fix::unified_diff("a b", before, after);
    // Finding the text at position 0 means that the diff begins with it. The name has a blank, so
    // both headers carry it in quotes, and the removed line keeps its bare line feed while the
    // added one has CR LF.
    EXPECT_EQ(diff.rfind("--- \"a b\"\n+++ \"a b\"\n@@ -1,12 +1,12 @@\n line 1\r\n-line 2\n"
                         "+line 2\r\n line 3\r\n",
                         0),
              0u)
        << diff;
    EXPECT_NE(diff.find("\n line 12\r\n@@ -14,7 +14,7 @@\n line 14\r\n"), std::string::npos)
        << diff;
    // Four signs in each header line, so 8 means two hunks; the lines of the text have none.
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '@'), 8) << diff;
    EXPECT_EQ(apply_diff(before, diff), after);
    // Equal texts give no headers either. apply_diff counts on this form and takes an empty diff
    // as no change.
    EXPECT_EQ(fix::unified_diff("a", after, after), "");
    // a last line the repair empties is removed, and the side left has none
    EXPECT_EQ(fix::unified_diff("m", "\xEF\xBB\xBF", ""),
              "--- m\n+++ m\n@@ -1,1 +0,0 @@\n-\xEF\xBB\xBF\n\\ No newline at end of file\n");

    // A quoted name writes a byte above 0x7F as three octal digits: 0xC3 is 3*64 + 0*8 + 3, hence
    // \303, and 0xA9 is 2*64 + 5*8 + 1, hence \251. The last name is not valid UTF-8 and is
    // written the same way, byte by byte.
    const struct {
        const char* name;
        const char* header;
    } names[] = {
        {"plain/f.inp", "plain/f.inp"},
        {"with blank", "\"with blank\""},
        {"quote\"back\\slash", "\"quote\\\"back\\\\slash\""},
        {"tab\there", "\"tab\\there\""},
        {"caf\xC3\xA9", "\"caf\\303\\251\""},
        {"\xFF", "\"\\377\""},
    };
    for (const auto& n : names) EXPECT_EQ(fix::header_name(n.name), n.header) << n.name;
}

// ---- the rewrite in place, its calls failed one by one ----

// The system's calls, logged by name, the one of number `fail_at` failing
// with EIO.
struct CallLog {
    // The call that fails is logged too, so names[fail_at - 1] is its name.
    std::vector<std::string> names;
    size_t fail_at = 0;  // 0: none fails

    // Called once at the start of every logged call, with the name added before the count is
    // compared. Calls are therefore numbered from 1, and a fail_at of 0 can match none.
    bool fails(const char* name) {
        names.emplace_back(name);
        if (names.size() != fail_at) return false;
        // The wrapper returns its failure without the system having set errno, so the reason has
        // to be put there for the error text. EachCallFailedInTurn looks for it as "Input/output
        // error".
        errno = EIO;
        return true;
    }
};

// One log for the whole program, because the functions in logged_calls capture nothing and have to
// reach it by name. A test must reset it before use, or the calls of an earlier test stay in the
// list and shift the numbers.
CallLog& call_log() {
    static CallLog log;
    return log;
}

const ReplaceCalls& logged_calls() {
    // Static, so that the functions below can use it without capturing it.
    static const ReplaceCalls& real = system_replace_calls();
    // The entries are matched to the members of ReplaceCalls by position, so their order must
    // follow its declaration. Each one asks the log first, and except for close a call told to
    // fail does not reach the system, so it has no effect on disk.
    static const ReplaceCalls calls = {
        [](char* name) {
            return call_log().fails("make_temporary") ? -1 : real.make_temporary(name);
        },
        [](int fd, const void* bytes, size_t size) {
            // The cast gives both sides of the choice the type that write returns.
            return call_log().fails("write") ? ssize_t(-1) : real.write(fd, bytes, size);
        },
        [](int fd, mode_t mode) {
            return call_log().fails("set_mode") ? -1 : real.set_mode(fd, mode);
        },
        [](int fd, uid_t owner, gid_t group) {
            return call_log().fails("set_owner") ? -1 : real.set_owner(fd, owner, group);
        },
        [](int fd) { return call_log().fails("sync") ? -1 : real.sync(fd); },
        // a close that fails still lets the descriptor go, as the system's does
        [](int fd) {
            // The log is asked before the real close, so the place of the call in the list is its
            // place in the sequence, while the descriptor is let go in either case.
            const bool fails = call_log().fails("close");
            const int closed = real.close(fd);
            return fails ? -1 : closed;
        },
        [](const char* from, const char* to) {
            return call_log().fails("rename") ? -1 : real.rename(from, to);
        },
        [](const char* path) { return call_log().fails("remove") ? -1 : real.remove(path); },
        [](const char* path) {
            return call_log().fails("open_directory") ? -1 : real.open_directory(path);
        },
    };
    return calls;
}

// Checks the order of calls and not just the result, since a missing sync would not show in files
// read back on a running system.
TEST(FixRewrite, TheTemporaryFileIsFlushedBeforeItIsRenamed) {
    TempDir dir;
    write_file(dir.file("f.inp"), "old");
    call_log() = {};
    const Replaced r =
        replace_file(dir.file("f.inp"), "new", dir.file("f.inp.b"), "old", logged_calls());
    EXPECT_TRUE(r.done) << r.error;
    // The bytes are synced before the rename, so that after a crash the name does not stand for
    // contents that were not yet written. The directory is then opened and synced so that the
    // rename itself lasts. No set_owner is expected for a file the test made itself.
    const std::vector<std::string> one_file = {"make_temporary", "write", "set_mode",
                                               "sync",           "close", "rename",
                                               "open_directory", "sync",  "close"};
    // The backup goes through all nine calls before the file's own nine begin, so the old text is
    // already kept under its name when the file is replaced.
    std::vector<std::string> both = one_file;  // the backup first
    both.insert(both.end(), one_file.begin(), one_file.end());
    EXPECT_EQ(call_log().names, both);
    EXPECT_EQ(read_file(dir.file("f.inp")), "new");
    EXPECT_EQ(read_file(dir.file("f.inp.b")), "old");
}

// Whichever call fails, the file is all old or all new and no temporary
// file is left; a failure before the file's own rename leaves it old and
// says what failed.
TEST(FixRewrite, EachCallFailedInTurn) {
    // No upper bound is needed: n grows until a run makes fewer than n calls, which means that
    // none failed, and the loop ends there after checking that run. A call added to the sequence
    // is covered without a change here.
    for (size_t n = 1;; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        TempDir dir;
        write_file(dir.file("f.inp"), "old");
        call_log() = {};
        call_log().fail_at = n;
        // The empty backup name asks for no backup, so the first rename in the log is that of the
        // file itself.
        const Replaced r = replace_file(dir.file("f.inp"), "new", "", "old", logged_calls());
        const std::vector<std::string>& names = call_log().names;
        // Calls made to clean up after a failure are logged as well, so the list holds at least n
        // names whenever the failure happened.
        if (names.size() < n) {
            EXPECT_TRUE(r.done);
            break;
        }
        const std::string& failed = names[n - 1];
        // Points at the failed call, which the search below leaves out. A rename that failed
        // therefore counts as not done, and the file must still be old.
        const auto before_failure = names.begin() + std::ptrdiff_t(n - 1);
        if (std::find(names.begin(), before_failure, "rename") == before_failure) {
            EXPECT_FALSE(r.done) << failed;
            EXPECT_NE(r.error.find(": Input/output error"), std::string::npos) << r.error;
            EXPECT_EQ(read_file(dir.file("f.inp")), "old") << failed;
        } else {
            // Once the rename is done the new text is in place, so reporting a failure would be
            // untrue: opening, syncing and closing the directory can each fail and the result is
            // still done.
            EXPECT_TRUE(r.done) << failed;  // the directory's sync is no failure
            EXPECT_EQ(read_file(dir.file("f.inp")), "new") << failed;
        }
        // With -A the names that begin with a dot are listed too, so a temporary file left behind
        // would show whatever its name.
        EXPECT_EQ(run_to_end(dir.path(), "/bin/ls", "ls", {"-A"}).out, "f.inp\n") << failed;
    }
}

// ---- properties on seeded generated files ----

using Rng = std::mt19937;

// Both ends are included. The same seed gives the same files with one standard library, but the
// standard does not fix how the distribution draws, so another library can give others.
int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
// Draws from 1 to 100, so 0 percent gives false each time and 100 gives true.
bool chance(Rng& rng, int percent) { return pick(rng, 1, 100) <= percent; }

// About one number in ten is written in the hexadecimal form with a dollar sign, 255 as $FF, so
// the properties cover both ways to write an integer.
std::string some_integer(Rng& rng, int lo, int hi) {
    const int v = pick(rng, lo, hi);
    if (chance(rng, 10)) {
        // Room enough for any 32-bit value: the sign, eight digits and the closing NUL take 10
        // bytes.
        char hex[16];
        (void)std::snprintf(hex, sizeof hex, "$%X", unsigned(v));
        return hex;
    }
    return std::to_string(v);
}

std::string some_coefficient(Rng& rng) {
    // The forms are a number with a whole part, as 2.75; one below 1; one with an exponent, as
    // 7E-2; and a negative one. The last gives a note, which no_finding lets pass.
    switch (pick(rng, 0, 3)) {
        case 0: return std::to_string(pick(rng, 1, 3)) + "." + std::to_string(pick(rng, 0, 99));
        case 1: return "0." + std::to_string(pick(rng, 1, 999));
        case 2: return std::to_string(pick(rng, 1, 9)) + "E-" + std::to_string(pick(rng, 0, 2));
        default: return "-0." + std::to_string(pick(rng, 1, 9));
    }
}

// The numbers of a well-formed line, one blank or a few between them.
std::string joined(Rng& rng, const std::vector<std::string>& numbers) {
    std::string line;
    for (const std::string& n : numbers) {
        // The blanks go before each number but the first, so the line neither begins nor ends with
        // one. Such a blank would be a finding in a file that has to be clean.
        if (!line.empty()) line.append(size_t(chance(rng, 80) ? 1 : pick(rng, 2, 3)), ' ');
        line += n;
    }
    return line;
}

// A well-formed file: every number read as written, nodes within 1..N.
std::vector<std::string> clean_lines(Rng& rng) {
    // Small counts keep thousands of runs quick. Drawn this way, n and m are the counts the file
    // really has, so the reader takes exactly m edge lines and then the last one.
    const int n = pick(rng, 2, 12);
    const int m = pick(rng, 1, 25);
    std::vector<std::string> lines = {joined(rng, {std::to_string(n), std::to_string(m)})};
    // The elements of a braced list are evaluated from left to right, so the draws follow the
    // order of the fields. Both nodes are drawn from 1..n and can be equal.
    for (int k = 0; k < m; ++k)
        lines.push_back(joined(rng, {some_integer(rng, 1, n), some_integer(rng, 1, n),
                                     some_integer(rng, 1, 65535), some_coefficient(rng)}));
    lines.push_back(
        joined(rng, {std::to_string(pick(rng, 1, n)), std::to_string(pick(rng, 1, n))}));
    return lines;
}

// Gives at least one character, so a line chosen for damage is in fact changed.
std::string some_blanks(Rng& rng) {
    std::string blanks;
    for (int i = pick(rng, 1, 3); i > 0; --i) blanks += chance(rng, 50) ? ' ' : '\t';
    return blanks;
}

// The file with each line's end CR LF (the last one's often none), and the
// same lines with any mix of the mistakes the repair answers.
struct Pair {
    // Both texts come from the same lines and the same choice of a last line end, so they differ
    // in nothing but the mistakes put in.
    std::string clean;
    std::string damaged;
};

// Each mistake is drawn on its own, so several can meet on one line, and a pair can also come out
// with no damage at all.
Pair clean_and_damaged(Rng& rng, const std::vector<std::string>& lines) {
    Pair p;
    if (chance(rng, 20)) p.damaged = "\xEF\xBB\xBF";
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        // Drawn once and used for both texts. If each drew its own, a missing last line end would
        // be a difference that no repair answers.
        const std::string end = last && chance(rng, 50) ? "" : "\r\n";
        p.clean += lines[i] + end;
        std::string line = lines[i];
        // Tabs take the place of blanks one for one, so a run of blanks can become part blanks and
        // part tabs while its length stays.
        for (char& c : line)
            if (c == ' ' && chance(rng, 20)) c = '\t';
        if (chance(rng, 15)) line = some_blanks(rng) + line;
        if (chance(rng, 15)) line += some_blanks(rng);
        // An end that is not empty loses its carriage return in 40 of 100 cases. A last line
        // without an end gets none, not even a line feed.
        p.damaged += line + (end.empty() || chance(rng, 60) ? end : "\n");
    }
    return p;
}

// The numbers a run reads in every field, the program's own line reader and
// parsers recording them.
struct Fields {
    FirstLine first{0, 0};
    std::vector<EdgeLine> edges;
    LastLine last{0, 0};

    // Coefficients are compared exactly, without a tolerance: both texts hold the same digits, so
    // the same parser must give the same value.
    bool operator==(const Fields& o) const {
        const auto same_edge = [](const EdgeLine& a, const EdgeLine& b) {
            return a.tail == b.tail && a.head == b.head && a.capacity == b.capacity &&
                   a.coefficient == b.coefficient;
        };
        // The form of std::equal with both ends compares the lengths too, so a lost or added edge
        // line makes the two unequal.
        return first.node_count == o.first.node_count &&
               first.edge_line_count == o.first.edge_line_count &&
               std::equal(edges.begin(), edges.end(), o.edges.begin(), o.edges.end(), same_edge) &&
               last.start == o.last.start && last.end == o.last.end;
    }
};

// Reads in the order of the format: the first line, as many edge lines as it says, then the last
// line. The records are not looked at, so this shows which values were read and not whether they
// were valid; no_finding covers that for the clean files.
Fields fields_read(const std::string& text) {
    FaultPlatform os;
    os.put_file(INPUT_NAME, text);
    InFile file;
    file.os = &os;
    file.open = os.open_read(INPUT_NAME, file.handle) == 0;
    // The same variable goes into every read of this file, so it has to live outside the loop; a
    // new one for each line would drop what one read leaves for the next.
    int pending = 0;
    LineText line;
    LineRecord record;
    Fields f;
    read_line(file, pending, line);
    record_first_line(line, f.first, record);
    // The count just read from the text drives the loop, as in a run. A damaged first line would
    // therefore show both in the count and in the number of edges.
    for (int32_t k = 0; k < f.first.edge_line_count; ++k) {
        read_line(file, pending, line);
        // Cleared for each line, so a field that the parser does not fill compares as zero and not
        // as a value from the line before.
        EdgeLine edge{};
        LineRecord edge_record;
        record_edge_line(line, edge, edge_record);
        f.edges.push_back(edge);
    }
    read_line(file, pending, line);
    LineRecord last_record;
    record_last_line(line, f.last, last_record);
    return f;
}

// No warning or error: a note (a negative coefficient) tells of no fault.
bool no_finding(const std::string& text) {
    FaultPlatform os;
    os.put_file(INPUT_NAME, text);
    predict::FileBytes bytes(text);
    const std::vector<check::Finding> findings = check::read_findings(bytes, os).findings;
    // An empty list passes as well, since all_of is true of nothing.
    return std::all_of(findings.begin(), findings.end(),
                       [](const check::Finding& f) { return f.severity == check::Severity::NOTE; });
}

constexpr int GENERATED_FILES = 4000;

// The seed is fixed and the number of the file is in the trace, so a failing file can be made
// again. The first failure ends the test.
TEST(FixProperties, ADamagedFileFixedReadsAsTheCleanOne) {
    Rng rng(20270104);
    int damaged_files = 0;
    for (int i = 0; i < GENERATED_FILES; ++i) {
        const Pair p = clean_and_damaged(rng, clean_lines(rng));
        SCOPED_TRACE("file " + std::to_string(i) + ": " + p.damaged);
        const fix::Repaired fixed = fix::repair(p.damaged);
        // Adds 1 when the damage changed the text, for the check after the loop.
        damaged_files += p.damaged != p.clean;
        ASSERT_EQ(fields_read(fixed.text), fields_read(p.clean));
        // Equal fields do not yet show an equal run, so both texts are also run, and the status,
        // console and output file are compared.
        const Outcome clean_run = run_in_process(p.clean);
        const Outcome fixed_run = run_in_process(fixed.text);
        ASSERT_EQ(fixed_run.status, clean_run.status);
        ASSERT_EQ(fixed_run.console, clean_run.console);
        ASSERT_EQ(fixed_run.out, clean_run.out);
        ASSERT_EQ(numbers_only(fixed.text), numbers_only(p.damaged));
        ASSERT_TRUE(no_finding(p.clean));
        // The repair must leave the clean text alone byte for byte, including runs of blanks
        // between numbers and a last line without an end.
        ASSERT_EQ(fix::repair(p.clean).text, p.clean);
        const fix::Repaired again = fix::repair(fixed.text);
        ASSERT_EQ(again.text, fixed.text);
        // Checked apart from the text, because a repair that replaces bytes by the same bytes
        // would leave the text equal and still be counted.
        ASSERT_TRUE(again.repairs.empty());
        ASSERT_EQ(apply_diff(p.damaged, fix::unified_diff("f", p.damaged, fixed.text)), fixed.text);
    }
    // Guards the test itself: if the generator came to give mostly undamaged pairs, everything
    // above would still pass while showing little.
    EXPECT_GT(damaged_files, GENERATED_FILES / 2);
}

// Files of any bytes the format knows, well-formed or not: the repair
// changes no byte of a number, fixing twice is fixing once, the diff gives
// the fixed text, and a file with no finding comes back as it is.
TEST(FixProperties, AnyFileOfTheFormatsBytes) {
    // Pieces and not single bytes, so that a whole byte-order mark or CR LF turns up often enough.
    // The NUL is built with a length, as a literal would give an empty string.
    static const std::string BYTES[] = {
        " ", "  ", "\t", "\r\n",         "\n", "\r", "1",  "23",   "-",
        ".", "E",  "$",  "\xEF\xBB\xBF", "x",  "0",  "7 ", "\x1a", std::string(1, '\0')};
    Rng rng(4);
    int unchanged_clean = 0;
    for (int i = 0; i < GENERATED_FILES; ++i) {
        std::string text;
        // Half the files start well-formed and are then disturbed, which reaches deep into the
        // format; the other half consist of pieces alone.
        if (chance(rng, 50)) {
            for (const std::string& line : clean_lines(rng)) text += line + "\r\n";
        }
        for (int k = pick(rng, 0, 30); k > 0; --k) {
            // The size itself is allowed, so a piece can go at the end, and in an empty text the
            // place is 0. A piece can also land inside an earlier one, for instance between a
            // carriage return and its line feed.
            const size_t at = size_t(pick(rng, 0, int(text.size())));
            text.insert(at, BYTES[size_t(pick(rng, 0, int(std::size(BYTES)) - 1))]);
        }
        SCOPED_TRACE("file " + std::to_string(i));
        const fix::Repaired fixed = fix::repair(text);
        ASSERT_EQ(numbers_only(fixed.text), numbers_only(text)) << text;
        // numbers_only drops line ends, so it would miss a repair that joins two lines or adds
        // one. Changing a line feed to CR LF keeps the count of line feeds.
        ASSERT_EQ(std::count(fixed.text.begin(), fixed.text.end(), '\n'),
                  std::count(text.begin(), text.end(), '\n'))
            << escape_bytes(text) << " -> " << escape_bytes(fixed.text);
        const fix::Repaired again = fix::repair(fixed.text);
        ASSERT_EQ(again.text, fixed.text) << text;
        ASSERT_EQ(apply_diff(text, fix::unified_diff("f", text, fixed.text)), fixed.text) << text;
        if (no_finding(text)) {
            ASSERT_EQ(fixed.text, text);
            ++unchanged_clean;
        }
    }
    // The check inside the condition shows nothing if no file gets there. A well-formed start with
    // no piece inserted has a chance of 1/2 * 1/31, which makes about 64 of the 4000.
    EXPECT_GT(unchanged_clean, 0);
}

// ---- the command ----

CommandRun network_check(const std::string& dir, const std::vector<std::string>& args) {
    // The files are named relative to dir, so the names in the output are short and do not depend
    // on where the temporary directory lies.
    return run_to_end(dir, NETWORK_CHECK_BINARY, "network-check", args);
}

// For the commands that need a redirection, which a program started directly does not get.
CommandRun shell(const std::string& dir, const std::string& command) {
    return run_to_end(dir, "/bin/sh", "sh", {"-c", command});
}

const std::string DAMAGED = "3 2\n 1 2 10\t0.5\n2 3 20 1.25 \n1 3";
const std::string DAMAGED_FIXED = "3 2\r\n1 2 10 0.5\r\n2 3 20 1.25\r\n1 3";

TEST(FixCommand, PatchAndGitApplyTakeThePrintedDiff) {
    // A plain name, one that needs quotes for its blank, and one with a byte that is not UTF-8 and
    // goes into the header as an octal escape. Both tools have to turn the header back into the
    // name on disk.
    for (const std::string name : {"f.inp", "a b.inp", "caf\xE9.inp"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_file(dir.file(name), DAMAGED);
        const CommandRun r = network_check(dir.path(), {"--fix", "--", name});
        EXPECT_EQ(r.status, fix::REPAIRED) << r.err;
        EXPECT_EQ(r.out.rfind("--- " + fix::header_name(name) + "\n", 0), 0u) << r.out;
        // The whole output is saved, with the line on the outcome after the last hunk, so both
        // tools must also pass over what follows the diff.
        write_file(dir.file("out.diff"), r.out);
        // With --check git writes nothing, so the file is still damaged when patch takes the same
        // diff. The -p0 keeps the names whole, as the headers have no leading directory to strip.
        const CommandRun git = shell(dir.path(), "git apply -p0 --check out.diff 2>&1");
        EXPECT_EQ(git.status, 0) << git.out;
        const CommandRun patch = shell(dir.path(), "patch -s -p0 < out.diff 2>&1");
        EXPECT_EQ(patch.status, 0) << patch.out;
        EXPECT_EQ(read_file(dir.file(name)), DAMAGED_FIXED);
        // Run on the file that patch wrote, so it also shows that the applied diff leaves no
        // repair to make and that no diff is printed then.
        const CommandRun again = network_check(dir.path(), {"--fix", "--", name});
        EXPECT_EQ(again.status, fix::NOTHING_TO_REPAIR);
        EXPECT_EQ(again.out.find("---"), std::string::npos) << again.out;
    }
}

TEST(FixCommand, TheStatusesOfTheTable) {
    TempDir dir;
    write_file(dir.file("clean.inp"), CLEAN);
    write_file(dir.file("damaged.inp"), DAMAGED);
    // Has both line feeds to repair and a node 0 that stays, so it must give 3 and not 1.
    write_file(dir.file("left.inp"), "3 2\n0 2 10 0.5\n2 3 20 1.25\n1 3\n");
    const struct {
        std::vector<std::string> args;
        // Written as a number and not as a constant of fix, so that a changed constant fails here:
        // scripts see the number.
        int status;
        const char* said;  // on standard output, or standard error for 2
    } rows[] = {
        {{"--fix", "clean.inp"}, 0, "clean.inp: nothing to repair: route of 3 nodes"},
        {{"--fix", "damaged.inp"}, 1, "damaged.inp: before: stops with 201"},
        {{"--fix", "left.inp"}, 3, "left.inp:2:1: error: the tail node 0 is outside 1..1000"},
        {{"--fix", "clean.inp", "left.inp", "damaged.inp"}, 3, "+++ damaged.inp\n"},
        {{"--fix", "missing.inp"}, 2, "cannot read 'missing.inp'"},
        {{"--in-place", "damaged.inp"}, 2, "option '--in-place' goes only with --fix"},
        {{"--fix", "--backup", ".b", "damaged.inp"}, 2, "'--backup' goes only with --in-place"},
        {{"--fix", "--dot", "x.dot", "damaged.inp"}, 2, "'--dot' does not go with --fix"},
        {{"--fix", "-", "damaged.inp"}, 2, "--fix - writes the fixed text of standard input"},
        {{"--fix", "--replay", "."}, 2, "option '--fix' does not go with --replay"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        const CommandRun r = network_check(dir.path(), row.args);
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        // A refused command explains itself on standard error, the others on standard output. In
        // the row of three files the text sought belongs to the last one, so a file with findings
        // left does not stop those after it.
        EXPECT_NE((row.status == 2 ? r.err : r.out).find(row.said), std::string::npos)
            << r.out << r.err;
    }
    // The rows share the directory, and none of them may write to the file: neither --fix without
    // --in-place nor a refused command.
    EXPECT_EQ(read_file(dir.file("damaged.inp")), DAMAGED);
}

// Standard output must hold the fixed text and nothing else, so that it can go on to another
// program. The line on the outcome goes to standard error, and no diff is printed.
TEST(FixCommand, StandardInputGivesTheFixedText) {
    TempDir dir;
    write_file(dir.file("in"), DAMAGED);
    const CommandRun r =
        shell(dir.path(), std::string("'") + NETWORK_CHECK_BINARY + "' --fix - < in 2>err");
    EXPECT_EQ(r.status, fix::REPAIRED);
    EXPECT_EQ(r.out, DAMAGED_FIXED);
    EXPECT_EQ(
        read_file(dir.file("err")),
        "<stdin>: before: stops with 201 at 0000:00CD (line 2); after: " + CLEAN_OUTCOME + "\n");
}

// The replacements of a SARIF log, as (byte offset, bytes deleted, text
// inserted), in the order they stand.
struct Replacement {
    size_t offset;
    size_t length;
    std::string text;
};

// Searches the log as text, so it depends on the order of the members and on there being no blanks
// between them. It works on a whole log and on a single result cut out of one.
std::vector<Replacement> sarif_replacements(const std::string& log) {
    // The text group takes a backslash together with the character after it, so an escaped quote
    // does not end it. The raw string needs its own delimiter because the pattern contains a
    // parenthesis followed by a quote.
    static const std::regex one(
        R"re("deletedRegion":\{"byteOffset":(\d+),"byteLength":(\d+)\},"insertedContent":\{"text":"((?:[^"\\]|\\.)*)"\})re");
    std::vector<Replacement> all;
    for (std::sregex_iterator it(log.begin(), log.end(), one), end; it != end; ++it) {
        std::string text;
        const std::string escaped = (*it)[3];
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] != '\\') {
                text += escaped[i];
                continue;
            }
            // There is a character after the backslash, as the pattern matches the two as a pair.
            // An escape other than r, n or t stands for the character itself, which is enough for
            // the quote and the backslash.
            const char c = escaped[++i];
            text += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        all.push_back({std::stoul((*it)[1]), std::stoul((*it)[2]), text});
    }
    return all;
}

// The fixes of a SARIF log, applied to the file, give the text --fix -
// writes of it: every change once, each at its place in bytes.  The rules of
// the codes a repair answers say so.
TEST(FixCommand, SarifFixesMakeTheFixedText) {
    TempDir dir;
    for (const RepairCase& c : repair_cases()) {
        SCOPED_TRACE(c.label);
        // The same name is written again for each row, and the last row's file stays for the log
        // read after the loop.
        write_file(dir.file("in"), c.input);
        const CommandRun log = network_check(dir.path(), {"--format", "sarif", "in"});
        EXPECT_EQ(schema_faults("sarif-2.1.0-subset.schema.json", log.out), "");
        const CommandRun fixed = shell(
            dir.path(), std::string("'") + NETWORK_CHECK_BINARY + "' --fix - < in 2>/dev/null");
        ASSERT_EQ(fixed.out, c.fixed);
        std::vector<Replacement> changes = sarif_replacements(log.out);
        // Counts the changes before they are applied, so one given twice under two findings is
        // caught here.
        EXPECT_EQ(changes.size(), c.repairs.size()) << log.out;
        // standard input, read through its copy, gives the same changes
        const CommandRun piped =
            shell(dir.path(), std::string("'") + NETWORK_CHECK_BINARY + "' --format sarif - < in");
        const std::vector<Replacement> from_stdin = sarif_replacements(piped.out);
        ASSERT_EQ(from_stdin.size(), changes.size()) << piped.out;
        for (size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ(from_stdin[i].offset, changes[i].offset);
        // Applied from the end to the start, because the offsets are those of the input. In "3
        // 2\n1 2 10 0.5\n" the line feeds stand at 3 and 14: changing the one at 3 first would add
        // a byte and move the other to 15.
        std::sort(changes.begin(), changes.end(),
                  [](const Replacement& a, const Replacement& b) { return a.offset > b.offset; });
        std::string applied = c.input;
        for (const Replacement& r : changes) {
            // Stops before a change that reaches past the end, which replace would shorten without
            // a word or answer with an exception.
            ASSERT_LE(r.offset + r.length, applied.size());
            applied.replace(r.offset, r.length, r.text);
        }
        EXPECT_EQ(applied, fixed.out) << log.out;
    }
    const CommandRun log = network_check(dir.path(), {"--format", "sarif", "in"});
    for (const fix::Row& row : fix::REPAIRS) {
        const std::string rule =
            std::string(R"({"id":")") + std::string(check::code_name(row.answers)) + '"';
        const size_t at = log.out.find(rule);
        ASSERT_NE(at, std::string::npos) << rule;
        const std::string help =
            std::string(R"("help":{"text":"network-check --fix repairs it: )") +
            std::string(row.description) + R"("},"properties":{"repair":")" +
            std::string(row.name) + R"("}})";
        // The help must stand before the next rule begins, so it belongs to this rule. A help not
        // found gives npos, the largest value, and fails; for the last rule the right side is npos
        // and any place found passes.
        EXPECT_LT(log.out.find(help, at), log.out.find("{\"id\":", at + 1)) << row.name;
    }
}

// Each change goes with the finding of its code at or above its line, else
// the first of its code; a change no finding names (the blanks that end lines
// 2 and 4, hidden behind line feeds alone) goes with the first fix.
TEST(FixCommand, SarifFixesGoWithTheFindingsTheyAnswer) {
    TempDir dir;
    write_file(dir.file("in"), repair_cases().back().input);
    const CommandRun log = network_check(dir.path(), {"--format", "sarif", "in"});
    std::vector<std::string> given;  // of each result: its code, line and the changes' offsets
    const std::string mark = R"({"ruleId":")";
    for (size_t at = log.out.find(mark); at != std::string::npos;) {
        // For the last result this is npos, and the length given to substr then reaches to the end
        // of the log.
        const size_t next = log.out.find(mark, at + 1);
        const std::string result = log.out.substr(at, next - at);
        std::ostringstream told;
        told << result.substr(mark.size(), result.find('"', mark.size()) - mark.size());
        static const std::regex line(R"re("startLine":(\d+))re");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(result, found, line)) << result;
        told << ' ' << found[1] << ':';
        // The offsets are written in the order of the log and not sorted, so the order within a
        // result is checked as well.
        for (const Replacement& r : sarif_replacements(result)) told << ' ' << r.offset;
        given.push_back(told.str());
        at = next;
    }
    EXPECT_EQ(given, (std::vector<std::string>{"byte-order-mark 1: 0 19 38",
                                               "tab-in-number 1: 5 12", "line-feed-alone 1: 7 20",
                                               "line-begins-with-blank 4: 3 8 34",
                                               "tab-in-number 4: 36", "line-feed-alone 4: 39"}))
        << log.out;
}

// A FILE above the largest whose fixes a log gives (64 MiB) keeps its
// findings in the log, without fixes; one byte less and they are given.
TEST(FixCommand, SarifFixesOnlyUpToTheirSize) {
    TempDir dir;
    const off_t largest = off_t{64} << 20;
    for (const off_t size : {largest, largest + 1}) {
        SCOPED_TRACE(size);
        // line ends of a line feed alone, then blanks up to the size
        const std::string text = "3 2\n1 2 10 0.5\n2 3 20 1.25\n1 3\n";
        // The text is 31 bytes and blanks fill the rest, so both files have the same findings and
        // differ by one blank.
        write_file(dir.file("in"), text + std::string(size_t(size) - text.size(), ' '));
        const CommandRun log = network_check(dir.path(), {"--format", "sarif", "in"});
        EXPECT_NE(log.out.find(R"("ruleId":"line-feed-alone")"), std::string::npos) << log.out;
        // The finding is expected at both sizes, the fixes just at the limit itself, so the limit
        // counts as within.
        EXPECT_EQ(log.out.find(R"("fixes":)") != std::string::npos, size == largest);
    }
}

TEST(FixCommand, InPlaceKeepsModeAndOwnerFollowsALinkAndKeepsABackup) {
    TempDir dir;
    write_file(dir.file("f.inp"), DAMAGED);
    ASSERT_EQ(chmod(dir.file("f.inp").c_str(), 0640), 0);
    // Giving a file to another owner takes root, so the owner is checked when the tests run as
    // root and the mode in either case.
    const bool root = geteuid() == 0;
    constexpr uid_t OTHER = 4321;
    if (root) {
        ASSERT_EQ(chown(dir.file("f.inp").c_str(), OTHER, OTHER), 0);
    }
    // A relative link, named on the command line in place of the file. Renaming a new file onto
    // the link's own name would replace the link and leave f.inp damaged.
    ASSERT_EQ(symlink("f.inp", dir.file("link.inp").c_str()), 0);
    const CommandRun r =
        network_check(dir.path(), {"--fix", "--in-place", "--backup", ".orig", "link.inp"});
    EXPECT_EQ(r.status, fix::REPAIRED) << r.err;
    // The messages and the name of the backup follow the name as given, so the backup is
    // link.inp.orig and not f.inp.orig.
    EXPECT_EQ(r.out.rfind("link.inp: rewritten, 6 repairs, the original kept as "
                          "'link.inp.orig'\nlink.inp: before: stops with 201",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(read_file(dir.file("f.inp")), DAMAGED_FIXED);
    EXPECT_EQ(read_file(dir.file("link.inp.orig")), DAMAGED);
    struct stat link {};
    // lstat looks at the link itself, where stat would follow it and report the file.
    ASSERT_EQ(lstat(dir.file("link.inp").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    for (const char* name : {"f.inp", "link.inp.orig"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
        // The mask drops the bits for the type of the file and keeps the permissions with the
        // set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, OTHER);
            EXPECT_EQ(st.st_gid, OTHER);
        }
    }
    // nothing left behind but the files and the link
    EXPECT_EQ(shell(dir.path(), "ls -A").out, "f.inp\nlink.inp\nlink.inp.orig\n");
}

// A write that fails leaves the file as it was: here the backup's
// temporary file cannot be made, "f.inp" being no directory.
TEST(FixCommand, AFailedRewriteLeavesTheFileAlone) {
    // The suffix is added to the name, so "/b" gives the backup path f.inp/b, whose directory
    // would be f.inp. The backup comes first, so its failure ends the rewrite before the file is
    // touched.
    TempDir dir;
    write_file(dir.file("f.inp"), DAMAGED);
    const CommandRun r =
        network_check(dir.path(), {"--fix", "--in-place", "--backup", "/b", "f.inp"});
    EXPECT_EQ(r.status, 2);
    // The text is sought up to the colon, as the reason after it comes from the system.
    EXPECT_NE(r.err.find("network-check: cannot create a temporary file in 'f.inp': "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir.file("f.inp")), DAMAGED);
    EXPECT_EQ(shell(dir.path(), "ls -A").out, "f.inp\n");
}

TEST(FixCommand, AFileBesideAStoredOutputIsToldSo) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("job").c_str(), 0755), 0);
    write_file(dir.file("job/network.inp"), DAMAGED);
    // Empty on purpose: the file being there is enough for the note, whatever it holds.
    write_file(dir.file("job/network.out"), "");
    const CommandRun r = network_check(dir.path(), {"--fix", "job/network.inp"});
    EXPECT_EQ(r.status, fix::REPAIRED);
    EXPECT_NE(r.out.find("job/network.inp: the network.out beside it was made from the file "
                         "before the repair\n"),
              std::string::npos)
        << r.out;
    // The stored output is still there but the file needs no repair now, so the note must be gone:
    // it depends on a repair and not on the neighbour alone.
    write_file(dir.file("job/network.inp"), CLEAN);
    EXPECT_EQ(network_check(dir.path(), {"--fix", "job/network.inp"}).out.find("beside"),
              std::string::npos);
}

TEST(FixCommand, JsonCarriesTheRepairsAndBothOutcomes) {
    TempDir dir;
    write_file(dir.file("f.inp"), DAMAGED);
    const CommandRun r = network_check(dir.path(), {"--fix", "--format", "json", "f.inp"});
    EXPECT_EQ(r.status, fix::REPAIRED);
    EXPECT_EQ(schema_faults("explanation.schema.json", r.out), "");
    // Each piece is sought anywhere in the output, so their order is not checked; the schema above
    // covers the form. The outer findings and outcome are those after the repair, hence the empty
    // list and the route, while the stop with 201 stands under before.
    for (const char* member :
         {R"("findings":[],"outcome":{"kind":"route")",
          R"("fix":{"repairs":[{"line":1,"column":4,"code":"line-feed-alone","repair":"line-end",)"
          R"("before":"\n","after":"\r\n"},{"line":2,"column":1,"code":"line-begins-with-blank",)",
          R"({"line":2,"column":8,"code":"tab-in-number","repair":"tab-between-numbers",)"
          R"("before":"\t","after":" "})",
          R"("diff":"--- f.inp\n+++ f.inp\n@@ -1,4 +1,4 @@\n-3 2\n-)",
          R"("before":{"kind":"stop","status":201,)",
          R"("same_outcome":false,"edge_line_count":2,"lines_suggest":2,)"
          R"("beside_stored_output":false}})"})
        EXPECT_NE(r.out.find(member), std::string::npos) << member << "\n" << r.out;
}

}  // namespace
}  // namespace net::test
