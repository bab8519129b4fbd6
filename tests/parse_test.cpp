// The input side of a run: the line read over the 128-byte buffer, the three
// line parsers, and the order in which the edge store links its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/stop.h"
#include "fault_platform.h"
#include "input/convert.h"
#include "input/parse.h"
#include "input/reader.h"
#include "run/run.h"

namespace net::test {
namespace {

using Bytes = std::array<uint8_t, 6>;

// Two upper-case digits per byte with a blank between bytes, so {0x81, 0x00} becomes "81 00". The
// four characters of the buffer are the most one step needs: a blank, two digits and the closing
// nul.
std::string hex(const uint8_t* b, size_t n) {
    std::string s;
    char two[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%s%02X", i ? " " : "", b[i]);
        s += two;
    }
    return s;
}

std::string hex(Real x) { return hex(x.b, 6); }
std::string hex(const Bytes& b) { return hex(b.data(), 6); }

std::string repeat(char c, size_t n) { return std::string(n, c); }

// ---------------------------------------------------------------------------
// The line read

// An input file on the memory platform, opened as the run opens F.
struct OpenInput {
    FaultPlatform os;
    InFile f;
    int pending = 0;

    // The checks here have to be EXPECT and not ASSERT: a fatal assertion returns from the
    // function it stands in, which gtest does not support in a constructor.
    OpenInput(const std::string& bytes, size_t read_limit) {
        os.read_limit = read_limit;
        os.put_file("network.inp", bytes);
        // f keeps the address of this object's own os, so an OpenInput must stay where it was
        // built. A copy's f would still read through the platform of the original.
        f.os = &os;
        EXPECT_EQ(os.open_read("network.inp", f.handle), 0);
        f.open = true;
    }

    std::string next() {
        LineText S;
        S.len = 7;  // whatever the last line left; the read replaces it
        read_line(f, pending, S);
        EXPECT_LE(S.len, LINE_CAPACITY);
        // Built from pointer and length, so a nul inside the line stays in the text and an empty
        // line gives "".
        return std::string(S.s, S.len);
    }

    int reads() const {
        // Adds one for each READ in the platform's log. The read that finds the end and a read
        // that fails are in the count too, which the expected numbers below rely on.
        int n = 0;
        for (const auto& e : os.log) n += e.op == Op::READ;
        return n;
    }
};

struct LineCase {
    const char* label;
    // A std::string and not a char pointer, because some files hold nul bytes and must keep their
    // full length.
    std::string file;
    std::vector<std::string> lines;  // every read after these gives empty text
};

const std::string LONG_300 = repeat('x', 300);
const std::string LF_ONLY = "3 4\n1 2 10 0.5\n2 3 20 1.25\n1 3\n";
const std::string LF_ONLY_LONG = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "1 2 10 0.5\n";  // 440 bytes, no CR
    return s;
}();

// Lines of every length from 0 to 299, some ended by a cr alone: their ends
// fall on every place of a piece, and the file spans several buffers.
const std::string MANY_LINES = [] {
    std::string s;
    // The brackets round the conditional are needed, since + binds tighter than ?:. Lengths
    // divisible by 7 (0, 7, up to 294) end in a lone cr, and the line after each begins with a
    // letter, so no lf follows by accident. In all that is 44850 letters and 557 end bytes, 45407
    // bytes.
    for (size_t n = 0; n < 300; ++n) s += repeat(char('a' + n % 26), n) + (n % 7 ? "\r\n" : "\r");
    return s;
}();
// What the reader must return for MANY_LINES: lines up to the capacity come back whole, and those
// of 256 to 299 letters are cut to their first 255. A cut line must not spill its tail into the
// next entry.
const std::vector<std::string> MANY_LINES_READ = [] {
    std::vector<std::string> lines;
    for (size_t n = 0; n < 300; ++n)
        lines.push_back(repeat(char('a' + n % 26), std::min(n, LINE_CAPACITY)));
    return lines;
}();

// The string constants it uses must stay above this table, as globals of one file are initialised
// in the order they are written. Literals are split after an escape like \x1a because a following
// b or c would be read as more hex digits, and the case with a nul gives its length, 10, since the
// text would otherwise end at the nul. Lengths near 128 place the line ends on piece borders: 126
// letters and cr lf fill bytes 1 to 128, then 127 letters put the next cr at byte 256 and its lf
// at 257.
const LineCase LINE_CASES[] = {
    {"cr lf ends lines", "3 2\r\n1 3\r\n", {"3 2", "1 3"}},
    {"cr alone ends a line", "ab\rcd\r", {"ab", "cd"}},
    {"last line without an end", "3 4\r\n1 3", {"3 4", "1 3"}},
    {"only one lf after a cr is taken", "ab\r\n\ncd\r\n", {"ab", "\ncd"}},
    {"lone lf is text", "a\nb\r\nc", {"a\nb", "c"}},
    {"two crs enclose an empty line", "a\r\rb", {"a", "", "b"}},
    {"two cr lf enclose an empty line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"lf before cr stays text", "a\n\r\nb", {"a\n", "b"}},
    {"empty file", "", {}},
    {"control bytes, nul and high bytes are text",
     std::string("\t\x01\x00\x7f\xff z\r\nq", 10),
     {std::string("\t\x01\x00\x7f\xff z", 7), "q"}},
    {"byte order mark belongs to the first line",
     "\xEF\xBB\xBF"
     "3 4\r\n1 3\r\n",
     {"\xEF\xBB\xBF"
      "3 4",
      "1 3"}},
    {"end-of-text mark ends the text",
     "a\r\n\x1a"
     "b\r\nc\r\n",
     {"a"}},
    {"nothing after an end-of-text mark inside a line",
     "ab\x1a"
     "cd\r\nef\r\n",
     {"ab"}},
    {"end-of-text mark in place of the lf", "ab\r\x1a\ncd\r\n", {"ab"}},
    {"end-of-text mark while the rest of a long line is dropped",
     repeat('y', 260) + "\x1a" + "\r\nq\r\n",
     {repeat('y', 255)}},
    {"300 characters: first 255 kept, rest dropped",
     LONG_300 + "\r\nnext\r\n",
     {repeat('x', 255), "next"}},
    {"exactly 255 characters", repeat('w', 255) + "\r\nz", {repeat('w', 255), "z"}},
    {"256 characters lose the last one", repeat('v', 255) + "u\r\nz\r\n", {repeat('v', 255), "z"}},
    {"cr lf split over two pieces", repeat('a', 127) + "\r\nb\r\n", {repeat('a', 127), "b"}},
    {"cr last byte of a piece, lf first of the next",
     repeat('a', 126) + "\r\n" + repeat('c', 127) + "\r\n" + "d",
     {repeat('a', 126), repeat('c', 127), "d"}},
    {"247 characters, the longest line taken whole",
     repeat('p', 247) + "\r\nz\r\n",
     {repeat('p', 247), "z"}},
    {"248 characters", repeat('q', 248) + "\r\nz\r\n", {repeat('q', 248), "z"}},
    {"254 characters with a cr alone", repeat('r', 254) + "\rz", {repeat('r', 254), "z"}},
    {"cr as the last byte of the file", "ab\r", {"ab"}},
    {"cr lf as the last bytes of the file", "ab\r\n", {"ab"}},
    {"lines over many buffers", MANY_LINES, MANY_LINES_READ},
    {"lf-only file is one line", LF_ONLY, {LF_ONLY}},
    {"lf-only file longer than 255 gives its first 255",
     LF_ONLY_LONG,
     {LF_ONLY_LONG.substr(0, 255)}},
};

// The results must not depend on how the file is cut into reads. A limit of 1 parts each cr from
// its lf, 3 and 127 move the cuts through the lines, and 128 gives full pieces.
TEST(LineRead, CasesWithWholeAndShortReads) {
    for (const size_t limit : {size_t(128), size_t(1), size_t(3), size_t(127)}) {
        for (const LineCase& c : LINE_CASES) {
            SCOPED_TRACE(std::string(c.label) + ", reads of at most " + std::to_string(limit));
            OpenInput in(c.file, limit);
            for (const std::string& want : c.lines) EXPECT_EQ(in.next(), want);
            // The end has to hold: asking again after it must go on giving empty text and not
            // start over or return old bytes.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(in.next(), "") << "read " << i << " after the end";
            // Coming to the end of the file is not a failure, so no status may be left behind.
            EXPECT_EQ(in.pending, 0);
        }
    }
}

TEST(LineRead, OneReadPerPieceOfTheFile) {
    // 23 lines of 13 bytes and a last line "1": 300 bytes, taken by reads of
    // 128, 128 and 44 bytes and the one read that finds the end
    std::string file;
    for (int i = 0; i < 23; ++i) file += "12 345 67 9\r\n";
    file += "1";
    // The read counts below are worked out from this size, so a changed line text stops the test
    // here instead of giving puzzling counts.
    ASSERT_EQ(file.size(), 300u);
    OpenInput in(file, 128);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(in.next(), "12 345 67 9");
    // The 23 full lines end at byte 299. Two reads reach only byte 256, so the third is needed,
    // and it already brings in the final "1".
    EXPECT_EQ(in.reads(), 3);
    EXPECT_EQ(in.next(), "1");
    // The last line has no cr, so the reader can only know that it is complete by reading once
    // more and getting nothing.
    EXPECT_EQ(in.reads(), 4);
}

TEST(LineRead, FailedReadEndsTheTextAndIsKept) {
    OpenInput in(repeat('a', 200) + "\r\nb\r\n", 128);
    // Makes the second read fail with status 5. The first read brings 128 of the 200 letters, so
    // the failure comes in the middle of a line.
    in.os.faults.push_back(Fault{Op::READ, 2, 5});
    EXPECT_EQ(in.next(), repeat('a', 128));  // what came before the failure
    // The status stays in pending across calls. While it is non-zero, read_line returns empty text
    // without touching the file, which the unchanged count of 2 reads below confirms.
    EXPECT_EQ(in.pending, 5);
    EXPECT_EQ(in.next(), "");
    EXPECT_EQ(in.pending, 5);
    EXPECT_EQ(in.reads(), 2) << "nothing more is read while a failure is pending";
}

// The same file read twice, by read_line and by the steps alone, each on a
// platform of its own with the same read size and the same planted fault.
struct TwoReaders {
    OpenInput whole;
    OpenInput steps;

    TwoReaders(const std::string& file, size_t limit, int failing_read)
        : whole(file, limit), steps(file, limit) {
        // Failing reads are numbered from 1, and 0 means that no fault is planted. Both platforms
        // get the same fault, as each counts its own reads.
        if (failing_read > 0) {
            whole.os.faults.push_back(Fault{Op::READ, failing_read, 161});
            steps.os.faults.push_back(Fault{Op::READ, failing_read, 161});
        }
    }

    // One line each; false once both are at the end and agree there.
    bool next_agrees(int line) {
        SCOPED_TRACE("line " + std::to_string(line));
        LineText a;
        LineText b;
        read_line(whole.f, whole.pending, a);
        read_line_in_steps(steps.f, steps.pending, b);
        // Text alone would not be enough. The status, the end flag, the unread bytes and the
        // number of reads must match after each line too, or the two readers could drift apart and
        // show it only many lines later.
        EXPECT_EQ(std::string(a.s, a.len), std::string(b.s, b.len));
        EXPECT_EQ(whole.pending, steps.pending);
        EXPECT_EQ(whole.f.ended, steps.f.ended);
        // Compares how many bytes are still unread in each buffer, not where they lie, so the two
        // positions themselves are free to differ.
        EXPECT_EQ(whole.f.filled - whole.f.pos, steps.f.filled - steps.f.pos);
        EXPECT_EQ(whole.reads(), steps.reads());
        // An empty line in the middle of a file also has length 0, so the length counts as the end
        // only together with the end flag or a pending failure. Looking at one reader is enough,
        // because the checks above have compared it with the other.
        return !(a.len == 0 && (whole.f.ended || whole.pending != 0));
    }
};

std::vector<std::string> agreement_files() {
    std::vector<std::string> files;
    for (const LineCase& c : LINE_CASES) files.push_back(c.file);
    std::string with_end_of_text = MANY_LINES;
    // Byte 5000 falls in the line of 98 letters, which begins at byte 4935, so 65 letters of it
    // stand before the mark and a large part of the file after it.
    with_end_of_text[5000] = char(END_OF_TEXT);
    files.push_back(with_end_of_text);
    // The cut at 4000 leaves 9 letters of the line of 88, which begins at byte 3991. The added cr
    // ends that line, and the mark then stands where an lf could have been.
    std::string cr_lf_26 = MANY_LINES.substr(0, 4000) + "\r\x1a";
    files.push_back(cr_lf_26);
    return files;
}

TEST(LineRead, WholeLinesAgreeWithTheStepsAtEveryReadSize) {
    for (const std::string& file : agreement_files()) {
        for (size_t limit = 1; limit <= PIECE; ++limit) {
            SCOPED_TRACE(std::to_string(file.size()) + " bytes, reads of at most " +
                         std::to_string(limit));
            TwoReaders r(file, limit, 0);
            // The work is done in the loop's condition. The bound of 1000 is well above the 300
            // lines of the longest file and only ends the loop if a reader never comes to its end.
            for (int line = 0; line < 1000 && r.next_agrees(line); ++line) {
            }
            // next_agrees goes on after a mismatch, so without this return one difference would be
            // reported again for each remaining read size and file.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(LineRead, WholeLinesAgreeWithTheStepsAtEveryFailedRead) {
    for (const size_t limit : {size_t(128), size_t(7)}) {
        // MANY_LINES takes 355 reads at 128 bytes and far more at 7, so each of the 80 planted
        // failures is really met before the file ends.
        for (int failing = 1; failing <= 80; ++failing) {
            SCOPED_TRACE("read " + std::to_string(failing) + " fails, reads of at most " +
                         std::to_string(limit));
            TwoReaders r(MANY_LINES, limit, failing);
            for (int line = 0; line < 1000 && r.next_agrees(line); ++line) {
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// ---------------------------------------------------------------------------
// The three parsers

enum class Parser { FIRST, EDGE, LAST };

// The expected contents of an edge's records. expect_parsed holds the three integers against tail,
// head and capacity, and the coefficient against six exact bytes rather than a rounded number.
struct Edge {
    int32_t I, J, W;
    Bytes R;
};

struct ParseCase {
    const char* label;
    Parser parser;
    std::string line;
    // the first line: N, M; the last line: C, D; an edge line: the record values.
    int32_t a = 0, b = 0;
    // A line stopped at a range check leaves no record, so its edge stays {} and is not looked at.
    // A line stopped at an index check has its records already, and the values here must match
    // them.
    Edge edge{};
    std::optional<Site> stop{};  // a range stop (201) at this check
    int records = 2;             // records in the pool afterwards (an edge line)
};

// The expected coefficients are given as bytes, not computed by the conversion under test, so a
// difference in the last bit is seen.
constexpr Bytes ZERO{};
constexpr Bytes ONE_AND_HALF{0x81, 0, 0, 0, 0, 0x40};
constexpr Bytes ONE{0x81, 0, 0, 0, 0, 0};
constexpr Bytes TWO{0x82, 0, 0, 0, 0, 0};
constexpr Bytes THREE{0x82, 0, 0, 0, 0, 0x40};
constexpr Bytes FIVE{0x83, 0, 0, 0, 0, 0x20};
constexpr Bytes HALF{0x80, 0, 0, 0, 0, 0};
constexpr Bytes MINUS_2500{0x8C, 0, 0, 0, 0x40, 0x9C};
constexpr Bytes TEN_TO_10{0xA2, 0, 0, 0xF9, 0x02, 0x15};
constexpr Bytes TENTH{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C};
constexpr Bytes PI_5{0x82, 0xDC, 0x80, 0xCF, 0x0F, 0x49};
constexpr Bytes BIG_17E38{0xFF, 0x67, 0x3C, 0x9E, 0xC9, 0x7F};

ParseCase first(const char* label, std::string line, int32_t n, int32_t m) {
    return ParseCase{label, Parser::FIRST, std::move(line), n, m};
}
ParseCase last(const char* label, std::string line, int32_t c, int32_t d) {
    return ParseCase{label, Parser::LAST, std::move(line), c, d};
}
// The values are matched to fields by position, so the two zeros must stand for a and b before the
// edge. A field added to ParseCase ahead of edge would shift all three helpers.
ParseCase edge(const char* label, std::string line, Edge e) {
    return ParseCase{label, Parser::EDGE, std::move(line), 0, 0, e};
}
// Takes a finished case by value and returns it with the expected stop. The default of 2 records
// suits first and last lines, where the count is not checked, and edges stopped at an index check;
// range stops of edges pass 0.
ParseCase stops(ParseCase c, Site site, int records = 2) {
    c.stop = site;
    c.records = records;
    return c;
}

// An integer runs to the first blank, and what is left becomes the last number. In "1 2 3" the
// rest "3" has no blank, so the capacity is 0 and the coefficient 3. In "  1 2 5 1.5" the tail is
// the empty text before the first blank, then 1 and 2 become head and capacity, and "5 1.5" is no
// number, giving 0. Text that is no number gives 0 without a stop. A value that converts but lies
// outside its field's range does stop: $FFFF is 65535 and is refused as a node count, while
// $FFFFFFFF is -1 and passes.
const ParseCase PARSE_CASES[] = {
    first("first line", "3 4", 3, 4),
    first("two blanks between", "3  4", 3, 4),
    first("blank in front", " 3 4", 0, 0),
    first("blank after the count", "3 4 ", 3, 0),
    first("tab in place of the blank", "3\t4", 0, 0),
    first("byte order mark in front",
          "\xEF\xBB\xBF"
          "3 4",
          0, 4),
    first("one number only", "5", 0, 5),
    first("hexadecimal count", "3 $10", 3, 16),
    first("hexadecimal all ones", "$FFFFFFFF 7", -1, 7),
    first("signs", "+3 -4", 3, -4),
    first("leading zeros", "003 0040", 3, 40),
    first("lower-case hexadecimal, leading zeros free", "$00000000fF $000000001", 255, 1),
    first("largest count", "3 2147483647", 3, 2147483647),
    first("count one too large", "3 2147483648", 3, 0),
    first("count far too large", "3 99999999999", 3, 0),
    first("hexadecimal count past 32 bits", "3 $100000000", 3, 0),
    first("smallest count", "3 -$80000000", 3, INT32_MIN),
    first("sign alone", "- 4", 0, 4),
    first("dollar alone", "3 $", 3, 0),
    first("point in the count", "3 4.0", 3, 0),
    first("empty line", "", 0, 0),
    first("smallest node count", "-32768 1", -32768, 1),
    first("largest node count", "32767 1", 32767, 1),
    stops(first("node count 40000", "40000 1", 0, 0), Site::NODE_COUNT_RANGE),
    stops(first("node count $FFFF", "$FFFF 1", 0, 0), Site::NODE_COUNT_RANGE),
    stops(first("node count 32768", "32768 1", 0, 0), Site::NODE_COUNT_RANGE),
    stops(first("node count -32769", "-32769 1", 0, 0), Site::NODE_COUNT_RANGE),

    last("last line", "1 3", 1, 3),
    last("one number only", "1", 0, 1),
    last("blank after the end node", "1 3 ", 1, 0),
    last("negative nodes pass the conversion", "-1 -2", -1, -2),
    last("empty line", "", 0, 0),
    stops(last("start node 40000", "40000 1", 0, 0), Site::START_NODE_RANGE),
    stops(last("end node 40000", "1 40000", 1, 0), Site::END_NODE_RANGE),

    edge("edge line", "1 2 5 1.5", {1, 2, 5, ONE_AND_HALF}),
    edge("blanks between the numbers", "1  2   5 1.5", {1, 2, 5, ONE_AND_HALF}),
    edge("blanks before the coefficient", "1 2 5  1.5", {1, 2, 5, ONE_AND_HALF}),
    edge("blank after the coefficient", "1 2 5 1.5 ", {1, 2, 5, ZERO}),
    edge("three numbers", "1 2 3", {1, 2, 0, THREE}),
    stops(edge("two numbers", "1 2", {1, 0, 0, TWO}), Site::EDGE_HEAD_INDEX),
    stops(edge("one number", "5", {0, 0, 0, FIVE}), Site::EDGE_TAIL_INDEX),
    stops(edge("empty line", "", {0, 0, 0, ZERO}), Site::EDGE_TAIL_INDEX),
    stops(edge("two blanks in front", "  1 2 5 1.5", {0, 1, 2, ZERO}), Site::EDGE_TAIL_INDEX),
    stops(edge("one number and two blanks", "1  ", {1, 0, 0, ZERO}), Site::EDGE_HEAD_INDEX),
    stops(edge("tab after the tail", "1\t2 5 1", {0, 5, 0, ONE}), Site::EDGE_TAIL_INDEX),
    edge("largest capacity and 0.1", "1 2 65535 0.1", {1, 2, 65535, TENTH}),
    edge("hexadecimal capacity, coefficient without integer part", "7 9 $ff .5", {7, 9, 255, HALF}),
    edge("negative coefficient with exponent", "1 2 5 -2.5E3", {1, 2, 5, MINUS_2500}),
    edge("hexadecimal exponent", "1 2 5 1e$A", {1, 2, 5, TEN_TO_10}),
    edge("coefficient 3.14159", "1 2 5 3.14159", {1, 2, 5, PI_5}),
    edge("coefficient 1.7E38", "1 2 5 1.7E38", {1, 2, 5, BIG_17E38}),
    edge("coefficient 1E39", "1 2 5 1E39", {1, 2, 5, ZERO}),
    edge("comma in the coefficient", "1 2 5 1,5", {1, 2, 5, ZERO}),
    edge("coefficient -0", "1 2 5 -0", {1, 2, 5, ZERO}),
    edge("coefficient a lone point", "1 2 5 .", {1, 2, 5, ZERO}),
    edge("capacity with a point", "1 2 1.5 2", {1, 2, 0, TWO}),
    edge("node above N is stored", "999 1000 0 1", {999, 1000, 0, ONE}),
    stops(edge("capacity 65536", "1 2 65536 1", {}), Site::EDGE_CAPACITY_RANGE, 0),
    stops(edge("capacity -1", "1 2 -1 1", {}), Site::EDGE_CAPACITY_RANGE, 0),
    stops(edge("tail 32768", "32768 1 5 1", {}), Site::EDGE_TAIL_RANGE, 0),
    stops(edge("head 32768", "1 32768 5 1", {}), Site::EDGE_HEAD_RANGE, 0),
    stops(edge("tail 1001", "1001 1 5 1", {1001, 1, 5, ONE}), Site::EDGE_TAIL_INDEX),
    stops(edge("head 1001", "1 1001 5 1", {1, 1001, 5, ONE}), Site::EDGE_HEAD_INDEX),
    stops(edge("negative tail", "-1 2 5 1", {-1, 2, 5, ONE}), Site::EDGE_TAIL_INDEX),
    // the integer fields read from one word of eight characters, or not
    edge("seven digits and the blank in one word", "0000001 0000002 0065535 0.5",
         {1, 2, 65535, HALF}),
    edge("eight digits before the blank", "00000001 00000002 00000005 0.5", {1, 2, 5, HALF}),
    edge("nine digits before the blank", "000000001 2 000000005 0.5", {1, 2, 5, HALF}),
    edge("fields too near the end for a word", "1 2 5 1", {1, 2, 5, ONE}),
    stops(edge("seven-digit tail", "1234567 2 5 0.5", {}), Site::EDGE_TAIL_RANGE, 0),
    stops(edge("a digit plus 0x80 is no digit",
               "\xB1"
               " 2 5 0.5000",
               {0, 2, 5, HALF}),
          Site::EDGE_TAIL_INDEX),
    stops(edge("a byte with its top bit after the digits",
               "1\xA0"
               " 2 5 0.5000",
               {0, 2, 5, HALF}),
          Site::EDGE_TAIL_INDEX),
    stops(edge("':' after the tail's digits", "1: 2 5 0.5000", {0, 2, 5, HALF}),
          Site::EDGE_TAIL_INDEX),
    stops(edge("'/' after the tail's digits", "1/ 2 5 0.5000", {0, 2, 5, HALF}),
          Site::EDGE_TAIL_INDEX),
    edge("a tab after the capacity's digits", "1 2 5\t0.5 1", {1, 2, 0, ONE}),
};

LineText line_text(const std::string& line) {
    LineText t;
    EXPECT_LE(line.size(), LINE_CAPACITY);
    // A text that is too long fails the check above and is then cut, so the copy cannot run past
    // the array. std::string::copy writes no closing nul; the length alone marks the end.
    t.len = std::min(line.size(), LINE_CAPACITY);
    line.copy(t.s, t.len);
    return t;
}

// What a parser left, a stop or not: the fields it set and the edge store.
struct Parsed {
    FirstLine first{};
    LastLine last{};
    // Each case starts with a store of its own, so the pool size and the records 0 and 1 checked
    // later come from that one line.
    std::unique_ptr<EdgeStore> store = std::make_unique<EdgeStore>();
};

// The parsers write straight into out, so whatever they set before a throw can still be examined
// by the caller.
void call(Parser p, const LineText& line, Parsed& out) {
    switch (p) {
        case Parser::FIRST: read_first_line(line, out.first); break;
        case Parser::EDGE: {
            // Reading and storing are two steps. A range stop leaves read_edge_line before
            // store_edge runs, so e is lost and the pool stays empty; an index stop comes from
            // store_edge, when the records already exist.
            EdgeLine e{};
            read_edge_line(line, e);
            store_edge(*out.store, e);
            break;
        }
        case Parser::LAST: read_last_line(line, out.last); break;
    }
}

void expect_parsed(const ParseCase& c, const Parsed& r) {
    switch (c.parser) {
        case Parser::FIRST:
            EXPECT_EQ(r.first.node_count, c.a);
            // The first number is checked after a stop as well, the second only without one. For
            // "40000 1" the stop comes before the count is stored, so the field must still be 0.
            if (!c.stop) {
                EXPECT_EQ(r.first.edge_line_count, c.b);
            }
            break;
        case Parser::LAST:
            EXPECT_EQ(r.last.start, c.a);
            if (!c.stop) {
                EXPECT_EQ(r.last.end, c.b);
            }
            break;
        case Parser::EDGE:
            // Must be fatal, because the loop below indexes the pool up to the expected count. It
            // leaves only this function, and the caller goes on with its next case.
            ASSERT_EQ(r.store->pool.size(), uint64_t(c.records));
            // both records carry the four values, whatever stopped the line
            for (RecordRef p = 0; p < RecordRef(c.records); ++p) {
                const EdgeRecord& rec = r.store->pool[p];
                EXPECT_EQ(rec.tail, c.edge.I);
                EXPECT_EQ(rec.head, c.edge.J);
                EXPECT_EQ(rec.capacity, c.edge.W);
                EXPECT_EQ(hex(rec.coefficient), hex(c.edge.R));
            }
            break;
    }
}

TEST(Parsers, LinesToNumbers) {
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.label);
        // Declared outside the try block, so the fields and the store outlive the throw and can be
        // checked after it.
        Parsed r;
        std::optional<Stop> stopped;
        try {
            call(c.parser, line_text(c.line), r);
        } catch (const Stop& s) {
            // Copied out, since the caught object is gone once the handler ends. Any other
            // exception type passes through and fails the test.
            stopped = s;
        }
        // Fatal, as the lines below read *c.stop, which is only valid when a stop was expected.
        ASSERT_EQ(stopped.has_value(), c.stop.has_value());
        if (stopped) {
            EXPECT_EQ(stopped->status, 201);
            EXPECT_EQ(stopped->kind, StopKind::CHECK);
            EXPECT_EQ(uint16_t(stopped->site), uint16_t(*c.stop));
        }
        expect_parsed(c, r);
    }
}

// Where in its line a range check stops a parser: the place of the token.
int stopped_token(Site site) {
    // Meant for range sites only, since any other site would also give 0. The caller adds one to
    // get the number of tokens recorded: a capacity stop gives 2, so tail, head and capacity make
    // 3.
    return site == Site::EDGE_HEAD_RANGE || site == Site::END_NODE_RANGE ? 1
           : site == Site::EDGE_CAPACITY_RANGE                           ? 2
                                                                         : 0;
}

bool range_site(Site site) {
    // The two index checks are left out on purpose of the comparison: they belong to store_edge,
    // which the recording parsers do not reach, so a line like "1001 1 5 1" must be recorded in
    // full.
    for (const Site s : {Site::NODE_COUNT_RANGE, Site::EDGE_TAIL_RANGE, Site::EDGE_HEAD_RANGE,
                         Site::EDGE_CAPACITY_RANGE, Site::START_NODE_RANGE, Site::END_NODE_RANGE})
        if (s == site) return true;
    return false;
}

// The recording parsers against the program's, on every line of the table:
// the same numbers, the range check that stops the program's parser
// recorded instead of thrown, and each token as the first-blank split cuts
// it (the blanks before the head and the capacity skipped), the last one
// the whole rest of the line.
TEST(Parsers, RecordTheTokensTheyCut) {
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.label);
        // The recorded tokens are compared by address, so they must point into this very line,
        // which has to stay alive until the checks are done.
        const LineText line = line_text(c.line);
        LineRecord record;
        FirstLine first{};
        EdgeLine edge{};
        LastLine last{};
        switch (c.parser) {
            case Parser::FIRST: record_first_line(line, first, record); break;
            case Parser::EDGE: record_edge_line(line, edge, record); break;
            case Parser::LAST: record_last_line(line, last, record); break;
        }
        const std::optional<Site> range_stop =
            c.stop && range_site(*c.stop) ? c.stop : std::nullopt;
        EXPECT_EQ(record.stopped, range_stop);
        // Counts the integers cut at a blank: tail, head and capacity, or the single one in front
        // on a first or last line. The token after them is the rest of the line, so a full edge
        // line gives 4 tokens and the others 2.
        const int integers = c.parser == Parser::EDGE ? 3 : 1;
        ASSERT_EQ(record.count, range_stop ? stopped_token(*range_stop) + 1 : integers + 1);

        // Cuts the line a second time in step with the record. After each round, rest is what the
        // next token must start from.
        TextView rest = view(line);
        for (int i = 0; i < record.count; ++i) {
            SCOPED_TRACE(i);
            const Token& t = record.tokens[i];
            // The rest is compared with its blanks still in place: for "1 2 5  1.5" it is " 1.5".
            if (i >= integers) {  // the rest of the line
                EXPECT_EQ(t.text.p, rest.p);
                EXPECT_EQ(t.text.n, rest.n);
                continue;
            }
            // Skipping starts with the second integer, so blanks in front of the tail make it
            // empty. It must come before the checks of before, which is taken after the skip.
            if (i > 0) remove_leading_blanks(rest);
            EXPECT_EQ(t.before.p, rest.p);
            EXPECT_EQ(t.before.n, rest.n);
            const TextView token = split_first_blank(rest);
            EXPECT_EQ(t.text.p, token.p);
            EXPECT_EQ(t.text.n, token.n);
            // The record keeps the converted number even when the range check refuses it: for
            // "40000 1" the token holds 40000 while node_count stays 0. Text that is no integer
            // counts as 0.
            EXPECT_EQ(t.value, parse_integer(token.p, token.n).value_or(0));
        }
        if (c.parser == Parser::FIRST) {
            EXPECT_EQ(first.node_count, c.a);
        }
        if (c.parser == Parser::LAST) {
            EXPECT_EQ(last.start, c.a);
        }
        // After a range stop the later fields were not set, so only the fields checked above can
        // be compared.
        if (range_stop) continue;
        switch (c.parser) {
            case Parser::FIRST: EXPECT_EQ(first.edge_line_count, c.b); break;
            case Parser::LAST: EXPECT_EQ(last.end, c.b); break;
            case Parser::EDGE:
                EXPECT_EQ(edge.tail, c.edge.I);
                EXPECT_EQ(edge.head, c.edge.J);
                EXPECT_EQ(edge.capacity, c.edge.W);
                EXPECT_EQ(hex(from_bits48(edge.coefficient)), hex(c.edge.R));
                break;
        }
    }
}

// The token read's word path against its byte-by-byte form: random fields
// of 1 to 12 digits, some with blanks in front, each followed by a blank and
// more text or by the line's end, with the bytes after the line's text
// digits or blanks, which neither may read.  Both give what a token is: the
// digits before the first blank (0 past the 32-bit range), the rest after
// that blank; with no blank, 0 and the whole rest.
TEST(IntegerTokens, WordPathAgreesWithTheBytes) {
    // The fixed seed gives the same fields on each run, so a failure can be repeated. Taking
    // remainders of the raw output, not a library distribution, keeps the sequence equal between
    // standard libraries.
    std::mt19937_64 g(0x746F6B656E73);
    const auto digits = [&g](size_t count) {
        std::string s;
        for (size_t i = 0; i < count; ++i) s += char('0' + g() % 10);
        return s;
    };
    long by_word = 0;
    for (long i = 0; i < 200'000; ++i) {
        // Up to 12 digits reaches past both limits that matter: the eight characters of a word
        // and, from ten digits on, the 32-bit range.
        const std::string field = digits(1 + g() % 12);
        const size_t lead = g() % 4 == 0 ? 1 + g() % 2 : 0;
        const bool blank_after = g() % 2 == 0;
        std::string text = std::string(lead, ' ') + field;
        if (blank_after) text += ' ' + digits(1 + g() % 12) + " 5 0.5";
        LineText line;
        // The fill must come before the copy, which then overwrites its front. If a reader looked
        // past the length, a blank behind a final "12" would make it a token of value 12 instead
        // of 0, and a 7 would lengthen the number.
        std::memset(line.s, g() % 2 == 0 ? '7' : ' ', sizeof line.s);
        text.copy(line.s, text.size());
        line.len = text.size();
        const uint64_t spelled = std::stoull(field);
        for (const Blanks blanks : {Blanks::KEPT, Blanks::SKIPPED}) {
            SCOPED_TRACE("'" + text + "'" + (blanks == Blanks::SKIPPED ? " skipping blanks" : ""));
            // the token and where the rest begins
            const size_t from = blanks == Blanks::SKIPPED ? lead : 0;
            int32_t value = 0;
            size_t rest = from;
            if (from < lead) {
                rest = 1;  // an empty token before the first blank
            } else if (blank_after) {
                // 2147483647 is the last value kept, and 2147483648 gives 0. The spelled number
                // has at most 12 digits, so 64 bits hold it.
                value = spelled > uint64_t(INT32_MAX) ? 0 : int32_t(spelled);
                // The rest begins behind the one blank that ends the field: with one blank in
                // front and the field "12" that is 1 + 2 + 1 = 4. If no blank follows, rest stays
                // at from, so skipped blanks remain skipped.
                rest = lead + field.size() + 1;
            }
            // The byte-by-byte form is checked against the values worked out above, and the word
            // form then against it, so an error shared by both is found too.
            const Cut bytes = next_integer_by_bytes(view(line), blanks);
            const Cut cut = next_integer_cut(view(line), blanks);
            ASSERT_EQ(bytes.value, value);
            ASSERT_EQ(bytes.rest.p, line.s + rest);
            ASSERT_EQ(bytes.rest.n, text.size() - rest);
            ASSERT_EQ(cut.value, bytes.value);
            ASSERT_EQ(cut.rest.p, bytes.rest.p);
            ASSERT_EQ(cut.rest.n, bytes.rest.n);
            // a case of the word path's form: digits and a blank among eight characters
            if (lead == 0 && blank_after && field.size() < 8) ++by_word;
        }
    }
    // Makes sure the random fields really include the form meant for the word path, at most seven
    // digits and a blank. About 87,500 of the 400,000 checks are expected to have it, so the bound
    // leaves ample room.
    EXPECT_GT(by_word, 10'000);
}

// ---------------------------------------------------------------------------
// The edge store

struct Store {
    std::unique_ptr<EdgeStore> r = std::make_unique<EdgeStore>();

    // A line that stops throws out of this loop. The lines before it stay stored, as does whatever
    // store_edge had done for the failing one, which the last two tests examine.
    void lines(std::initializer_list<std::string> ls) {
        for (const std::string& l : ls) {
            EdgeLine e{};
            read_edge_line(line_text(l), e);
            store_edge(*r, e);
        }
    }

    // The records of a list from its head, as the record numbers.
    std::vector<RecordRef> walk(RecordRef head) const {
        std::vector<RecordRef> out;
        for (RecordRef p = head; p != NO_RECORD; p = r->pool[p].next) {
            out.push_back(p);
            // A list that loops comes back with 101 entries and fails the comparison, where the
            // walk would otherwise not end.
            if (out.size() > 100) break;  // a list that loops
        }
        return out;
    }

    std::string describe(RecordRef head) const {
        std::string s;
        for (RecordRef p : walk(head)) {
            const EdgeRecord& e = r->pool[p];
            // One record reads "1>4/12 ", with a blank after the last one too, so the expected
            // texts end in a blank and an empty list gives "".
            s += std::to_string(e.tail) + ">" + std::to_string(e.head) + "/" +
                 std::to_string(e.capacity) + " ";
        }
        return s;
    }
};

TEST(EdgeStore, NewRecordsGoInFront) {
    Store s;
    s.lines({"1 2 10 1", "1 3 11 1", "1 4 12 1", "3 4 13 1"});
    EXPECT_EQ(s.describe(s.r->out_head[1]), "1>4/12 1>3/11 1>2/10 ");
    EXPECT_EQ(s.describe(s.r->in_head[4]), "3>4/13 1>4/12 ");
    EXPECT_EQ(s.describe(s.r->out_head[3]), "3>4/13 ");
    EXPECT_EQ(s.describe(s.r->in_head[2]), "1>2/10 ");
    EXPECT_EQ(s.r->out_head[2], NO_RECORD);
    EXPECT_EQ(s.r->in_head[1], NO_RECORD);
    // the out-list record of a line is allocated first, the in-list one second
    EXPECT_EQ(s.r->pool.size(), 8u);
    EXPECT_EQ(s.walk(s.r->out_head[1]), (std::vector<RecordRef>{4, 2, 0}));
    EXPECT_EQ(s.walk(s.r->in_head[4]), (std::vector<RecordRef>{7, 5}));
}

TEST(EdgeStore, DuplicatesAndSelfLoopsKeepSeparateRecords) {
    Store s;
    s.lines({"1 2 5 1", "1 2 7 1", "3 3 9 0.5"});
    EXPECT_EQ(s.describe(s.r->out_head[1]), "1>2/7 1>2/5 ");
    EXPECT_EQ(s.describe(s.r->in_head[2]), "1>2/7 1>2/5 ");
    const std::vector<RecordRef> out3 = s.walk(s.r->out_head[3]);
    const std::vector<RecordRef> in3 = s.walk(s.r->in_head[3]);
    ASSERT_EQ(out3.size(), 1u);
    ASSERT_EQ(in3.size(), 1u);
    // Both lists are walked through the same next field, so a self-loop needs one record in each.
    // A shared record would tie the two lists together.
    EXPECT_NE(out3[0], in3[0]);
    EXPECT_EQ(s.describe(s.r->out_head[3]), "3>3/9 ");
    EXPECT_EQ(s.describe(s.r->in_head[3]), "3>3/9 ");
    EXPECT_EQ(hex(s.r->pool[in3[0]].coefficient), hex(HALF));
}

TEST(EdgeStore, BadHeadMetAfterAllocationAndOutListInsertion) {
    Store s;
    s.lines({"1 2 5 1"});
    EXPECT_THROW(s.lines({"1 1001 6 1"}), Stop);
    // Two records from the good line and two from the failing one: both are taken before the head
    // is used as an index.
    EXPECT_EQ(s.r->pool.size(), 4u);
    // the out-list of 1 already holds the line's first record
    EXPECT_EQ(s.describe(s.r->out_head[1]), "1>1001/6 1>2/5 ");
    // The line stopped before its in-list step, so its second record is in the pool but was not
    // added to this list.
    EXPECT_EQ(s.describe(s.r->in_head[2]), "1>2/5 ");
}

TEST(EdgeStore, BadTailMetAfterBothAllocations) {
    Store s;
    s.lines({"1 2 5 1"});
    EXPECT_THROW(s.lines({"1001 2 6 1"}), Stop);
    EXPECT_EQ(s.r->pool.size(), 4u);
    // The head 2 is valid, yet its list is unchanged. The tail is checked before any linking, so
    // the two new records are left out of the lists.
    EXPECT_EQ(s.describe(s.r->in_head[2]), "1>2/5 ");
    // a node number the conversion already rejects takes no record at all
    EXPECT_THROW(s.lines({"32768 2 6 1"}), Stop);
    EXPECT_EQ(s.r->pool.size(), 4u);
}

}  // namespace
}  // namespace net::test
