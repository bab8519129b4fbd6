// network-check: the findings and the summary for a table of small files,
// the predicted outcome against real runs of the built program (on the
// table and on seeded random files), and the command itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "report/sentences.h"
#include "support.h"

namespace net::test {
namespace {

using check::Outcome;
using check::Report;
using check::Severity;

// ---------------------------------------------------------------------------
// Small files and what the check says about them.

struct Case {
    const char* label;
    std::string input;
    // "LINE:COLUMN: severity: words", the words being a part of the text
    std::vector<std::string> findings;
    std::string summary;
    int exit;
};

// The route line of chain(n), without its last blank.
std::string chain_route(int n) {
    std::string s = "1";
    for (int i = 2; i <= n; ++i) s.append(" ").append(std::to_string(i));
    return s;
}

// An edge line whose coefficient ends exactly at column 255, then 45 bytes more.
std::string long_line_file() {
    const std::string edge = "1" + std::string(255 - 1 - 7, ' ') + "2 5 1.5";
    return "3 1\r\n" + edge + std::string(45, 'x') + "\r\n1 2\r\n";
}

const std::string ROUTE_3 = "the run ends normally: route of 3 nodes, value 6.250000: 1 2 3";
// The summary's words for a stop with 201 at the check `place`.
std::string stop_201(const std::string& place) {
    return "the run stops with 201 (\"Runtime error 201 at 0000:" + place + ".\"): ";
}

// The findings of issue 7 and the cases that hold them: a number read as 0
// through a trailing blank ("trailing blank after M"), a tab ("tab in an edge
// line"), a line feed ("line feeds alone end no line", which holds the
// LF-only line ends too), a stray character ("stray character in a number"),
// an overflow ("D overflows") or a missing token ("three numbers on an edge
// line"); a line that begins with a blank; a line cut at 255 characters; an
// end-of-text byte with data after it; a byte-order mark; a number outside
// its range ("... beyond 16 bits", "capacity beyond 65535"); a node above N;
// a node number 0 ("tail node 0") or missing ("one number on an edge line");
// fewer edge lines than M; lines after the last line; coefficients that read
// as zero.  The summary: a route, not reachable, and the stops with 201
// while reading, 202, 205 (three places) and 201 in the route rebuild.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"clean route", TYPICAL, {}, ROUTE_3, 0},
        {"carriage returns alone, no line end after the last line",
         "3 2\r1 2 10 0.5\r2 3 20 1.25\r1 3",
         {},
         ROUTE_3,
         0},
        {"worked route",
         crlf_lines({"4 3", "1 2 50 0.5", "2 3 40 2", "3 4 30 0.75", "1 4"}),
         {},
         "the run ends normally: route of 4 nodes, value 22.500000: 1 2 3 4",
         0},
        {"not reachable",
         crlf_lines({"3 1", "3 1 5 1", "1 3"}),
         {},
         "the run ends normally: end node 3 cannot be reached from start node 1 (0 0)",
         0},
        {"route of one node",
         crlf_lines({"2 0", "2 2"}),
         {},
         "the run ends normally: route of 1 node, value 65535.000000: 2",
         0},
        {"hexadecimal numbers",
         crlf_lines({"3 $2", "1 2 $A 1", "2 3 $ff .5", "1 3"}),
         {},
         "the run ends normally: route of 3 nodes, value 5.000000: 1 2 3",
         0},
        {"end-of-text byte as the last byte", TYPICAL + "\x1a", {}, ROUTE_3, 0},
        {"only line ends after the last line", TYPICAL + "\r\n\r\n", {}, ROUTE_3, 0},

        {"first line begins with a blank",
         crlf_lines({" 3 4", "1 3"}),
         {"1:1: warning: the line begins with a blank, so the node count is empty",
          "1:3: warning: the edge-line count '3 4' reads as 0: a blank followed by more text",
          "2:1: warning: node 1 is above the node count 0",
          "2:3: warning: node 3 is above the node count 0"},
         "the run ends normally: end node 3 cannot be reached from start node 1 (0 0)",
         1},
        {"trailing blank after M",
         crlf_lines({"3 2 ", "1 2 10 0.5", "2 3 20 1.25", "1 3"}),
         {"1:4: warning: the edge-line count '2 ' reads as 0: a trailing blank",
          "2:4: error: the end node '2 10 0.5' reads as 0: a blank followed by more text; node 0 "
          "is used "
          "as an index"},
         stop_201("0858") + "node number 0 used as an index on line 2 (the end node)",
         3},
        {"line feeds alone end no line",
         "3 2\n1 2 10 0.5\n2 3 20 1.25\n1 3\n",
         {"1:4: warning: a line feed without a carriage return ends no line",
          "1:4: warning: the edge-line count '2\\n1 2 10 0.5\\n2 3 20 1.25'... reads as 0: a line "
          "feed (byte 10)",
          "2:1: error: the last line is missing"},
         stop_201("00CD") + "node number 0 used as an index on line 2 (the start node; the line is "
                            "missing)",
         3},
        {"byte-order mark",
         "\xEF\xBB\xBF" + crlf_lines({"3 1", "1 2 5 1", "1 2"}),
         {"1:1: warning: the node count '\\xEF\\xBB\\xBF3' reads as 0: the file begins with a "
          "UTF-8 "
          "byte-order mark",
          "2:1: warning: node 1 is above the node count 0",
          "2:3: warning: node 2 is above the node count 0"},
         "the run ends normally: route of 2 nodes, value 5.000000: 1 2",
         1},
        {"end-of-text byte with data after it",
         crlf_lines({"3 2", "1 2 10 0.5"}) + "\x1a" + crlf_lines({"2 3 20 1.25", "1 3"}),
         {"2:1: warning: fewer lines than the edge-line count 2 asks for: the text ends with this "
          "line",
          "3:1: warning: an end-of-text byte (26): the 18 bytes after it are never read",
          "3:1: error: fewer edge lines than the edge-line count 2: the text ends before this line "
          "(edge line 2 "
          "of 2)"},
         stop_201("075D") +
             "node number 0 used as an index on line 3 (edge line 2 of 2 is missing)",
         3},
        {"end-of-text byte after the last line, data after it",
         TYPICAL + "\x1a\r\nmore",
         {"5:1: warning: an end-of-text byte (26): the 6 bytes after it are never read"},
         ROUTE_3,
         1},
        {"line longer than 255 characters",
         long_line_file(),
         {"2:256: warning: the line is longer than 255 characters: the 45 bytes from column 256 "
          "on are dropped"},
         "the run ends normally: route of 2 nodes, value 7.500000: 1 2",
         1},
        {"empty file",
         "",
         {"1:1: warning: the file is empty", "2:1: error: the last line is missing"},
         stop_201("00CD") + "node number 0 used as an index on line 2 (the start node; the line is "
                            "missing)",
         3},
        {"negative M",
         crlf_lines({"3 -1", "1 3"}),
         {"1:3: warning: the edge-line count -1 is below 0: no edge line is read"},
         "the run ends normally: end node 3 cannot be reached from start node 1 (0 0)",
         1},

        {"node above N, said once",
         crlf_lines({"2 2", "1 2 5 1", "2 3 5 1", "1 3"}),
         {"3:3: warning: node 3 is above the node count 2: allowed"},
         "the run ends normally: route of 3 nodes, value 5.000000: 1 2 3",
         1},
        {"tail node 0",
         crlf_lines({"3 1", "0 2 5 1", "1 2"}),
         {"2:1: error: the tail node 0 is outside 1..1000: it is used as an index"},
         stop_201("075D") + "node number 0 used as an index on line 2 (the tail node)",
         3},
        {"head node 1001",
         crlf_lines({"3 1", "1 1001 5 1", "1 2"}),
         {"2:3: error: the head node 1001 is outside 1..1000"},
         stop_201("07C6") + "node number 1001 used as an index on line 2 (the head node)",
         3},
        {"tail node beyond 16 bits",
         crlf_lines({"3 1", "32768 2 5 1", "1 2"}),
         {"2:1: error: the tail node 32768 is outside -32768..32767: the run stops here"},
         stop_201("0597") +
             "range check of the tail node on line 2 (32768 is outside -32768..32767)",
         3},
        {"N beyond 16 bits",
         crlf_lines({"40000 1", "1 2"}),
         {"1:1: error: the node count 40000 is outside -32768..32767: the run stops here"},
         stop_201("0437") +
             "range check of the node count on line 1 (40000 is outside -32768..32767)",
         3},
        {"N above 1000",
         crlf_lines({"1001 0", "1 2"}),
         {"1:1: error: the node count 1001 is above 1000"},
         stop_201("0052") +
             "the node count 1001 on line 1 is above 1000 (node 1001 used as an index)",
         3},
        {"capacity beyond 65535",
         crlf_lines({"3 1", "1 2 65536 1", "1 2"}),
         {"2:5: error: the capacity 65536 is outside 0..65535: the run stops here"},
         stop_201("0651") + "range check of the capacity on line 2 (65536 is outside 0..65535)",
         3},

        {"stray character in a number",
         crlf_lines({"3 1", "1 2 1.5 1", "1 2"}),
         {"2:6: warning: the capacity '1.5' reads as 0: the stray character '.'"},
         "the run ends normally: route of 2 nodes, value 0.000000: 1 2",
         1},
        {"three numbers on an edge line",
         crlf_lines({"3 1", "1 2 3", "1 2"}),
         {"2:5: warning: the capacity is missing: no blank follows '3', so it reads as 0 and "
          "'3' is taken as the coefficient"},
         "the run ends normally: route of 2 nodes, value 0.000000: 1 2",
         1},
        {"one number on an edge line",
         crlf_lines({"6 1", "5", "1 2"}),
         {"2:1: error: the tail node, the head node and the capacity are missing: no blank "
          "follows '5'"},
         stop_201("075D") + "node number 0 used as an index on line 2 (the tail node)",
         3},
        {"one number and blanks on an edge line",
         crlf_lines({"3 1", "1  ", "1 2"}),
         {"2:4: error: the head node, the capacity and the coefficient are missing: nothing "
          "follows column 3"},
         stop_201("07C6") + "node number 0 used as an index on line 2 (the head node)",
         3},
        {"edge line begins with blanks",
         crlf_lines({"3 1", "  1 2 5 1.5", "1 2"}),
         {"2:1: error: the line begins with a blank, so the tail node is empty and reads as 0; "
          "node 0 is used as an index",
          "2:8: warning: the coefficient '5 1.5' reads as zero: a blank followed by more text"},
         stop_201("075D") + "node number 0 used as an index on line 2 (the tail node)",
         3},
        {"tab in an edge line",
         crlf_lines({"3 1", "1\t2 5 1", "1 2"}),
         {"2:2: error: the tail node '1\\t2' reads as 0: a tab (byte 9); node 0 is used",
          "2:7: warning: the capacity is missing: no blank follows '1'"},
         stop_201("075D") + "node number 0 used as an index on line 2 (the tail node)",
         3},
        {"empty edge line",
         crlf_lines({"3 1", "", "1 2"}),
         {"2:1: error: the edge line is empty"},
         stop_201("075D") +
             "node number 0 used as an index on line 2 (the tail node of an empty line)",
         3},
        {"last line read as an edge line",
         crlf_lines({"3 3", "1 2 5 1", "2 3 5 1", "1 3"}),
         {"4:1: warning: fewer lines than the edge-line count 3 asks for: the text ends with this "
          "line, which "
          "is read as edge line 3 of 3, not as the line of the start and end nodes",
          "4:3: error: the head node and the capacity are missing"},
         stop_201("07C6") + "node number 0 used as an index on line 4 (the head node)",
         3},
        {"fewer edge lines than M",
         crlf_lines({"3 5", "1 2 5 1", "2 3 5 1"}),
         {"3:1: warning: fewer lines than the edge-line count 5 asks for",
          "4:1: error: fewer edge lines than the edge-line count 5: the text ends before this line "
          "(edge line 3 "
          "of 5)"},
         stop_201("075D") +
             "node number 0 used as an index on line 4 (edge line 3 of 5 is missing)",
         3},
        {"lines after the last line",
         crlf_lines({"3 1", "1 2 5 1", "1 2", "4 5", "junk"}),
         {"4:1: warning: lines 4..5 come after the last line (line 3) and are never read"},
         "the run ends normally: route of 2 nodes, value 5.000000: 1 2",
         1},

        {"coefficients that read as zero",
         crlf_lines({"2 7", "1 2 5 1.71E38", "1 2 5 1E-64", "1 2 5 1E39",
                     "1 2 5 " + std::string(40, '1'), "1 2 5 2E-39", "1 2 5 1,5", "1 2 5 0E99",
                     "1 2"}),
         {"2:7: warning: the coefficient '1.71E38' reads as zero: it overflows, reaching 2^127",
          "3:8: warning: the coefficient '1E-64' reads as zero: its exponent is outside -63..63",
          "4:8: warning: the coefficient '1E39' reads as zero: its power of ten, 10^39",
          "5:7: warning: reads as zero: it overflows, since its digits, taken as one whole "
          "number",
          "6:7: warning: the coefficient '2E-39' reads as zero: it is too small",
          "7:8: warning: the coefficient '1,5' reads as zero: the stray character ','"},
         "the run ends normally: route of 2 nodes, value 0.000000: 1 2 over edge line 7",
         1},

        {"last line of one number",
         crlf_lines({"3 1", "1 3 5 1", "1"}),
         {"3:1: error: the start node is missing: the line has no blank, so it reads as 0 and '1' "
          "is taken "
          "as the end node; node 0 is used as an index"},
         stop_201("00CD") + "node number 0 used as an index on line 3 (the start node)",
         3},
        {"blank after D",
         crlf_lines({"3 1", "1 3 5 1", "1 3 "}),
         {"3:4: error: the end node '3 ' reads as 0: a trailing blank; node 0 is used as an index"},
         stop_201("0858") + "node number 0 used as an index on line 3 (the end node)",
         3},
        {"D beyond 16 bits",
         crlf_lines({"3 1", "1 3 5 1", "1 40000"}),
         {"3:3: error: the end node 40000 is outside -32768..32767"},
         stop_201("0512") +
             "range check of the end node on line 3 (40000 is outside -32768..32767)",
         3},
        {"D overflows",
         crlf_lines({"3 1", "1 3 5 1", "1 2147483648"}),
         {"3:12: error: the end node '2147483648' reads as 0: it overflows, passing 2147483647"},
         stop_201("0858") + "node number 0 used as an index on line 3 (the end node)",
         3},

        {"straight route of 709 nodes",
         chain(709, 5),
         {},
         "the run ends normally: route of 709 nodes, value 5.000000: " + chain_route(709),
         0},
        {"straight route of 710 nodes",
         chain(710, 5),
         {},
         "the run stops with 202 (\"Runtime error 202 at 0000:08F0.\"): the search nests deeper "
         "than 709 expansions",
         3},
        {"product of coefficients overflows",
         crlf_lines({"3 2", "1 2 5 1E38", "2 3 5 1E38", "1 3"}),
         {},
         "the run stops with 205 (\"Runtime error 205 at 0000:0993.\"): real overflow in the "
         "search (a product of coefficients reaches 2^127): the products grow along edge line 1 "
         "(nodes 1 2), of coefficient 1e+38, and edge line 2 (2 -> 3), of coefficient 1e+38, "
         "takes the product past 2^127",
         3},
        {"capacity times product of coefficients overflows",
         crlf_lines({"3 3", "1 2 65535 1E38", "1 2 1 1", "2 3 5 1", "1 3"}),
         {},
         "the run stops with 205 (\"Runtime error 205 at 0000:09F6.\"): real overflow in the "
         "search (a capacity times a product of "
         "coefficients reaches 2^127)",
         3},
        {"value of D overflows",
         crlf_lines({"2 1", "1 2 65535 1E38", "1 2"}),
         {},
         "the run stops with 205 (\"Runtime error 205 at 0000:01F4.\"): real overflow in the value "
         "of the end node: the products grow along edge line 1 (nodes 1 2), of coefficient "
         "1e+38, until the end node's value reaches 2^127",
         3},
        {"one negative coefficient, told once at its line",
         crlf_lines({"3 2", "1 2 10 1", "2 3 10 -0.5", "1 3"}),
         {"3:1: note: edge line 2 has a negative coefficient: a product of coefficients flips its "
          "sign"},
         "the run ends normally: route of 3 nodes, value -5.000000: 1 2 3",
         0},
        {"chain of predecessors that never comes back",
         crlf_lines({"4 4", "1 2 10 -1", "2 4 10 1", "2 3 10 -1", "3 2 10 1", "1 4"}),
         {"2:1: note: 2 edge lines have a negative coefficient (the first: edge line 1): a product "
          "of coefficients flips its sign along a route, so the search may give a node a new "
          "label from a node that took its label from it, and a chain of predecessors can then "
          "run into a cycle"},
         stop_201("0295") +
             "the route rebuilt from the end node is longer than 999 nodes (a route of 1000 nodes, "
             "or a chain of predecessors that never comes back to the start node): the "
             "predecessors from end node 4 run into the cycle 2 3 2 and never come back to "
             "start node 1: node 2 took its last label from edge line 4 (3 -> 2), which "
             "made its predecessor a node whose own chain already passed through it",
         3},
    };
    return all;
}

std::string severity_word(Severity s) {
    switch (s) {
        case Severity::ERROR: return "error";
        case Severity::WARNING: return "warning";
        case Severity::NOTE: return "note";
    }
    return "";
}

// "LINE:COLUMN: severity: " of a finding.
std::string place(const check::Finding& f) {
    return std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
           severity_word(f.severity) + ": ";
}

TEST(CheckTable, FindingsEachOnceAndTheSummary) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        const Report r = check::check_input(c.input);
        ASSERT_EQ(r.findings.size(), c.findings.size()) << check::format_report(r, "f");
        for (size_t i = 0; i < c.findings.size(); ++i) {
            const std::string& want = c.findings[i];
            const size_t cut = want.find(": ", want.find(": ") + 2) + 2;  // after the severity
            EXPECT_EQ(place(r.findings[i]), want.substr(0, cut)) << r.findings[i].text;
            EXPECT_NE(r.findings[i].text.find(want.substr(cut)), std::string::npos)
                << "finding: " << r.findings[i].text << "\nwanted words: " << want.substr(cut);
        }
        EXPECT_EQ(r.summary.text, c.summary);
        EXPECT_EQ(check::exit_status(r), c.exit);
    }
}

// A coefficient just inside and just outside each end of the power of ten
// (10^-74..10^38) and of the exponent (-63..63): the explanation must agree
// with what the conversion does at the boundary, word for word.  Just
// inside, the coefficient fails (or vanishes) for another reason, which is
// the one told; just outside, the range is told.
TEST(CheckTable, CoefficientsAtTheEndsOfTheirRanges) {
    struct Row {
        const char* label;
        std::string coefficient;
        std::string finding;  // "" for none
    };
    const std::string nines75(75, '9');
    const std::string zeros73(73, '0');
    const std::string power = " (the exponent less the digits after the point), is outside "
                              "10^-74..10^38";
    const std::string digits_overflow =
        "it overflows, since its digits, taken as one whole number with the point left out, "
        "reach 2^127 (about 1.7E38)";
    const std::string too_small = "it is too small for the real type (below about 2.9E-39)";
    const std::vector<Row> rows = {
        {"power -74, digits that overflow", "0." + nines75 + "E1",
         "2:7: warning: the coefficient '0.9999999999999999999999'... reads as zero: " +
             digits_overflow},
        {"power -75, digits that overflow", "0." + nines75 + "9E1",
         "2:85: warning: the coefficient '0.9999999999999999999999'... reads as zero: its power "
         "of ten, 10^-75" +
             power},
        {"power -74, a one that vanishes", "0." + zeros73 + "1",
         "2:7: warning: the coefficient '0.0000000000000000000000'... reads as zero: " + too_small},
        {"power -75, a one", "0." + zeros73 + "01",
         "2:7: warning: the coefficient '0.0000000000000000000000'... reads as zero: its power "
         "of ten, 10^-75" +
             power},
        {"power 38, a one", "1E38", ""},
        {"power 38, a value that overflows", "2E38",
         "2:7: warning: the coefficient '2E38' reads as zero: it overflows, reaching 2^127 "
         "(about 1.7E38), too large for the real type"},
        {"power 39", "0.1E40",
         "2:10: warning: the coefficient '0.1E40' reads as zero: its power of ten, 10^39" + power},
        {"exponent 63, told as its power", "1E63",
         "2:8: warning: the coefficient '1E63' reads as zero: its power of ten, 10^63" + power},
        {"exponent 64", "1E64",
         "2:8: warning: the coefficient '1E64' reads as zero: its exponent is outside -63..63"},
        {"exponent -63, a one that vanishes", "1E-63",
         "2:7: warning: the coefficient '1E-63' reads as zero: " + too_small},
        {"exponent -63, told as its power", "0.000000000001E-63",
         "2:21: warning: the coefficient '0.000000000001E-63' reads as zero: its power of ten, "
         "10^-75" +
             power},
        {"exponent -64", "100E-64",
         "2:10: warning: the coefficient '100E-64' reads as zero: its exponent is outside "
         "-63..63"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Report r = check::check_input(crlf_lines({"2 1", "1 2 5 " + row.coefficient, "1 2"}));
        std::string findings;
        for (const check::Finding& f : r.findings) findings += place(f) + f.text;
        EXPECT_EQ(findings, row.finding);
    }
}

// Each finding is of a kind with a stable name, the one tools go by: the
// kinds of a few files, in the order of the findings.
TEST(CheckTable, KindsOfTheFindings) {
    struct Row {
        const char* label;
        std::string input;
        std::vector<std::string> kinds;
    };
    const std::vector<Row> rows = {
        {"a tab in the capacity", crlf_lines({"2 1", "1 2 5\t 0.5", "1 2"}), {"tab-in-number"}},
        {"a trailing blank, a stray character",
         crlf_lines({"3 2 ", "1 2x 10 0.5", "2 3 20 1.25", "1 3"}),
         {"trailing-blank", "stray-character"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" + TYPICAL,
         {"byte-order-mark", "node-above-no-tables", "node-above-no-tables",
          "node-above-no-tables"}},
        {"LF-only line ends",
         "2 1\n1 2 5 0.5\n1 2\n",
         {"line-feed-alone", "line-feed-in-number", "last-line-missing"}},
        {"a node above the count, lines after the last",
         crlf_lines({"2 1", "1 3 5 0.5", "1 3", "", "x", "y"}),
         {"node-above-count", "lines-after-last"}},
        {"a head out of range", crlf_lines({"2 1", "1 40000 5 0.5", "1 2"}), {"out-of-range"}},
        {"an end node used as an index", crlf_lines({"2 1", "1 2 5 0.5", "1 1001"}), {"bad-index"}},
        {"no blank on the first line",
         crlf_lines({"3", "1 2"}),
         {"no-blank", "text-ends-early", "node-above-no-tables", "no-blank-before-coefficient"}},
        {"an empty edge line", crlf_lines({"2 1", "", "1 2"}), {"empty-edge-line"}},
        {"coefficients out of range",
         crlf_lines({"3 2", "1 2 5 1E40", "2 3 5 2E38", "1 3"}),
         {"scale-range", "real-overflow"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Report r = check::check_input(row.input);
        std::vector<std::string> kinds;
        for (const check::Finding& f : r.findings) kinds.emplace_back(check::code_name(f.code));
        EXPECT_EQ(kinds, row.kinds) << check::format_report(r, "f");
    }
}

// The names are what tools rely on: one for each kind, none shared, in
// lower case words joined by hyphens.
TEST(CheckTable, KindNamesAreDistinctWords) {
    std::vector<std::string> names;
    for (int k = 0; k <= int(check::Code::BETTER_ROUTE_NOT_DECIDED); ++k) {
        const std::string name(check::code_name(check::Code(k)));
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos) << name;
        EXPECT_FALSE(name.empty() || name.front() == '-' || name.back() == '-') << name;
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        names.push_back(name);
    }
}

TEST(CheckTable, ReportLinesInCompilerForm) {
    const Report r = check::check_input(crlf_lines({"3 2 ", "1 2 10 0.5", "2 3 20 1.25", "1 3"}));
    EXPECT_EQ(
        check::format_report(r, "dir/in.txt"),
        "dir/in.txt:1:4: warning: the edge-line count '2 ' reads as 0: a trailing blank "
        "[trailing-blank]\n"
        "dir/in.txt:2:4: error: the end node '2 10 0.5' reads as 0: a blank followed by more text; "
        "node 0 is used as an index and the run stops here (the edge-line count 0 on line 1 makes "
        "line 2 the last line, though it holds 4 words, as an edge line does) [blank-in-number]\n"
        "the run stops with 201 (\"Runtime error 201 at 0000:0858.\"): node number 0 used as an "
        "index on line 2 (the end node)\n");
}

// The words a new user needs where a finding alone leaves them guessing:
// the count that made a line that looks like an edge line the last one, a
// node above the node count, a file that is no text.
TEST(CheckTable, WhatExplainsAFinding) {
    const Report short_count =
        check::check_input(crlf_lines({"4 1", "1 2 10 1", "2 3 20 1.25", "1 3"}));
    ASSERT_EQ(short_count.findings.size(), 1u);
    EXPECT_EQ(short_count.findings[0].text,
              "the end node '3 20 1.25' reads as 0: a blank followed by more text; node 0 is used "
              "as an index and the run stops here (the edge-line count 1 on line 1 makes line 3 "
              "the last line, though it holds 4 words, as an edge line does)");
    // a last line of two numbers needs no such words
    const Report two = check::check_input(crlf_lines({"4 1", "1 2 10 1", "2 0"}));
    ASSERT_EQ(two.findings.size(), 1u);
    EXPECT_EQ(two.findings[0].text.find("edge-line count"), std::string::npos);

    const Report above = check::check_input(crlf_lines({"3 2", "1 5 10 1", "5 3 20 1.25", "1 3"}));
    ASSERT_EQ(above.findings.size(), 1u);
    EXPECT_EQ(above.findings[0].text,
              "node 5 is above the node count 3: allowed, and it changes nothing: the run sets up "
              "nodes 1..3 only, but every other node starts out the same way (no edges, no "
              "label), so any node count up to 1000 gives the same answer");

    const std::string binary("\x7F"
                             "ELF\x02\x01\x01\x00\x00\r\n\x00@\x00!",
                             15);
    const Report not_text = check::check_input(binary);
    ASSERT_EQ(not_text.findings.size(), 1u);
    EXPECT_EQ(place(not_text.findings[0]) + not_text.findings[0].text,
              "1:1: warning: not a text file: it holds a NUL byte (the first at byte 7, counting "
              "from 0), which no text holds; the run reads it all the same, as the summary says");
    EXPECT_EQ(not_text.summary.outcome, check::Outcome::STOP);
    EXPECT_EQ(check::exit_status(not_text), 3);
}

// A line feed alone ends a line for an editor, not for the run: the place
// is the editor's, and the run's count is told where it differs.
TEST(CheckTable, PlacesAsAnEditorCountsLines) {
    const Report r = check::check_input("3 2\r\n1 2 10 0.5\n2 3 20 1.25\r\n1 3\r\n");
    const std::string text = check::format_report(r, "f");
    EXPECT_NE(text.find("f:2:11: warning: a line feed without a carriage return ends no line"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("f:4:1: warning: (as network counts lines, for which a line feed alone "
                        "ends none: line 3, column 1) fewer lines than the edge-line count 2 "
                        "asks for"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("f:4:3: error: (as network counts lines, for which a line feed alone "
                        "ends none: line 3, column 3) the head node"),
              std::string::npos)
        << text;
    // a file without a line feed: the run's lines past the end of the text
    // are counted, and no line feed is blamed
    for (const char* input : {"", "3 2\r\n1 2 10 1"}) {
        const std::string ends = check::format_report(check::check_input(input), "f");
        EXPECT_EQ(ends.find("line feed alone"), std::string::npos) << ends;
        EXPECT_NE(
            ends.find(": (as network counts lines, reading on past the end of the text: line "),
            std::string::npos)
            << ends;
    }
}

// ---------------------------------------------------------------------------
// The prediction against the built program.

bool reading_site(Site s) {
    switch (s) {
        case Site::NODE_COUNT_RANGE:
        case Site::PREPARE_LIST_INDEX:
        case Site::EDGE_TAIL_RANGE:
        case Site::EDGE_HEAD_RANGE:
        case Site::EDGE_CAPACITY_RANGE:
        case Site::EDGE_TAIL_INDEX:
        case Site::EDGE_HEAD_INDEX:
        case Site::START_NODE_RANGE:
        case Site::END_NODE_RANGE:
        case Site::START_IN_LIST_INDEX:
        case Site::REACH_END_INDEX: return true;
        default: return false;
    }
}

// The summary and the error findings of a report against what a run of the
// built program did with the same file.
void expect_agrees_with_binary(const Report& r, const std::string& input) {
    const net::test::Outcome run = run_binary(input);
    ASSERT_EQ(r.summary.status, run.status) << r.summary.text;
    int errors = 0;
    for (const auto& f : r.findings) errors += f.severity == Severity::ERROR;
    if (run.status != 0) {
        EXPECT_EQ(r.summary.outcome, Outcome::STOP);
        EXPECT_EQ(stop_message(run.status, r.summary.site), run.console);
        // a stop while reading is foreseen by the walk, at the same check and
        // with one error on its line; a later stop has no line
        EXPECT_EQ(reading_site(r.summary.site), r.summary.line != 0) << r.summary.text;
        EXPECT_EQ(errors, r.summary.line != 0 ? 1 : 0) << check::format_report(r, "f");
        // the error stands on the line the run stops on; a warning may follow
        // it on that line (a number the run converts before the failing
        // index check), but nothing after that line is ever read
        for (const auto& f : r.findings) {
            if (f.severity == Severity::ERROR) {
                EXPECT_EQ(f.line, r.summary.line) << f.text;
            }
            if (r.summary.line != 0) {
                EXPECT_LE(f.line, r.summary.line) << f.text;
            }
        }
        EXPECT_EQ(check::exit_status(r), 3);
        return;
    }
    EXPECT_EQ(errors, 0) << check::format_report(r, "f");
    EXPECT_EQ(run.console, "");
    if (run.out == "0 0\r\n") {
        EXPECT_EQ(r.summary.outcome, Outcome::NOT_REACHABLE);
        return;
    }
    const std::string first = run.out.substr(0, run.out.find('\r'));
    const std::string count = first.substr(first.find(' ') + 1);
    EXPECT_EQ(r.summary.outcome, Outcome::ROUTE);
    // the route line as the program wrote it, without its last blank
    const size_t from = run.out.find('\n') + 1;
    const size_t to = run.out.find_last_not_of(' ');
    const std::string route = to >= from ? run.out.substr(from, to + 1 - from) : std::string();
    const std::string summary = "the run ends normally: route of " + count +
                                (count == "1" ? " node" : " nodes") + ", value " +
                                first.substr(0, first.find(' ')) + ": " + route;
    EXPECT_EQ(r.summary.text.substr(0, summary.size()), summary);
    // the edge lines follow where two lines lead from a node of the route to the next
    const std::string rest = r.summary.text.substr(std::min(summary.size(), r.summary.text.size()));
    EXPECT_TRUE(rest.empty() || rest.rfind(" over edge line", 0) == 0) << rest;
    // a disagreement is a warning; a better route and a negative coefficient are only notes
    const bool warned = std::any_of(r.findings.begin(), r.findings.end(),
                                    [](const auto& f) { return f.severity == Severity::WARNING; });
    EXPECT_EQ(check::exit_status(r), warned || r.explanation.disagreement ? 1 : 0);
}

TEST(CheckAgainstTheProgram, EveryTableCase) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        expect_agrees_with_binary(check::check_input(c.input), c.input);
    }
}

// A random file: well-formed lines, with now and then (never, in a third of
// the files) a number out of range, a missing or malformed number, a stray
// blank or tab, other line ends, an end-of-text byte, a byte-order mark, a
// long line or extra lines.
class RandomFile {
public:
    explicit RandomFile(uint32_t seed) : g_(seed) {}

    std::string make() {
        noise_ = pick(0, 2);
        const int n = !flaw(20) ? pick(1, 12) : pick_of({0, 1000, 1001, 40000, -1});
        const int edges = pick(0, 14);
        const int m = !flaw(20) ? edges : std::max(0, edges + pick(-3, 3));
        end_ = !flaw(15) ? "\r\n" : pick_of({std::string("\r"), std::string("\n")});
        std::string s = flaw(4) ? "\xEF\xBB\xBF" : "";
        s += line({number(n), number(m)});
        for (int i = 0; i < edges; ++i) s += line({node(n), node(n), capacity(), coefficient()});
        s += line({node(n), node(n)});
        if (flaw(5)) s += line({"junk", "7"});
        if (flaw(5)) s.insert(size_t(pick(0, int(s.size()))), 1, '\x1a');
        if (flaw(3)) s.insert(s.find(end_[0]), std::string(pick(250, 300), '9'));
        return s;
    }

private:
    bool chance(int percent) { return pick(1, 100) <= percent; }
    bool flaw(int percent) { return chance(percent * noise_); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }
    template <typename T>
    T pick_of(std::initializer_list<T> v) {
        return *(v.begin() + pick(0, int(v.size()) - 1));
    }

    std::string number(int v) {
        if (chance(3)) return hex(v).insert(0, 1, '$');
        return std::to_string(v);
    }
    static std::string hex(int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", unsigned(v));
        return buf;
    }
    std::string node(int n) {
        if (flaw(4)) return pick_of<std::string>({"0", "1001", "-3", "32768", "x", ""});
        return std::to_string(pick(1, std::max(1, std::min(n, 12)) + 2));
    }
    std::string capacity() {
        if (flaw(4)) return pick_of<std::string>({"65536", "-1", "0", "65535", "1.5"});
        return std::to_string(pick(1, 100));
    }
    std::string coefficient() {
        if (flaw(8))
            return pick_of<std::string>(
                {"1,5", "1E38", "1e39", "2E-39", "-1", "7", ".", "1e", "0.1 ", "3E-39"});
        return pick_of<std::string>({"1", "0.5", "0.75", "1.25", "0.1", "2", "0.3333333"});
    }

    // The numbers joined by one blank, now and then by more blanks or a tab,
    // with now and then a blank in front or behind, or a number left out.
    std::string line(std::vector<std::string> nums) {
        if (flaw(3)) nums.erase(nums.begin() + pick(0, int(nums.size()) - 1));
        if (flaw(2)) nums.push_back("5");
        std::string s = flaw(3) ? " " : "";
        for (size_t i = 0; i < nums.size(); ++i) {
            if (i > 0) s += flaw(3) ? "\t" : (chance(5) ? "   " : " ");
            s += nums[i];
        }
        if (flaw(3)) s += " ";
        return s + (!flaw(3) ? end_ : pick_of<std::string>({"\r\n", "\n", "\r\r\n"}));
    }

    std::mt19937 g_;
    int noise_ = 1;  // times the rates of the flaws
    std::string end_;
};

TEST(CheckAgainstTheProgram, SeededRandomFiles) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const std::string input = RandomFile(seed).make();
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_agrees_with_binary(check::check_input(input), input);
    }
}

// ---------------------------------------------------------------------------
// The command.

// Runs network-check with the arguments in dir.
CommandRun run_command(const std::vector<std::string>& args, const std::string& dir) {
    return run_to_end(dir, NETWORK_CHECK_BINARY, "network-check", args);
}

TEST(CheckCommand, HelpAndBadArguments) {
    TempDir dir;
    for (const char* help : {"-h", "--help"}) {
        const CommandRun r = run_command({help}, dir.path());
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("usage: network-check [OPTION]... [FILE]...\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    struct Bad {
        const char* label;
        std::vector<std::string> args;
        std::string words;
    };
    write_file(dir.file("a"), TYPICAL);
    const std::vector<Bad> bad = {
        {"unknown option", {"-x"}, "unknown option '-x'"},
        {"unknown long option", {"--all", "a"}, "unknown option '--all'"},
        {"a picture of two files", {"--dot", "x.dot", "a", "a"}, "--dot takes one FILE only"},
        {"a budget that is no count",
         {"--route-budget", "many", "a"},
         "option '--route-budget' takes a count, not 'many'"},
        {"an option without its value",
         {"a", "--trace-limit"},
         "option '--trace-limit' needs a value"},
        {"an option of the replay",
         {"--jobs", "2", "a"},
         "option '--jobs' goes only with --replay"},
    };
    // one line naming what is wrong, and where to read more; no usage text
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.label);
        const CommandRun r = run_command(b.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "network-check: " + b.words + "\nTry 'network-check --help'.\n");
    }
}

TEST(CheckCommand, FileThatCannotBeRead) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("adir"));
    struct Unreadable {
        const char* name;
        int network_status;  // the status of a run with such a network.inp
    };
    for (const Unreadable& u : {Unreadable{"missing.inp", 2}, Unreadable{"adir", 5}}) {
        const CommandRun r = run_command({u.name}, dir.path());
        EXPECT_EQ(r.status, 2) << u.name;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("network-check: cannot read '") + u.name + "'", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("network would end with status " + std::to_string(u.network_status)),
                  std::string::npos)
            << r.err;
    }
    // a link to nothing is named as such; network ends with 2 on it as on a missing file
    std::filesystem::create_symlink("gone.inp", dir.file("link.inp"));
    const CommandRun link = run_command({"link.inp"}, dir.path());
    EXPECT_EQ(link.status, 2);
    EXPECT_EQ(link.err,
              "network-check: cannot read 'link.inp': a dangling symbolic link: its target "
              "'gone.inp' does not exist (as network.inp, network would end with status 2)\n");
    // what the program itself does with them
    EXPECT_EQ(run_binary("", false).status, 2);
    EXPECT_EQ(run_binary("", false,
                         [](const std::string& d) {
                             std::filesystem::create_directory(d + "/network.inp");
                         })
                  .status,
              5);
    // no network.inp in the directory and no FILE
    const CommandRun r = run_command({}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'network.inp'"), std::string::npos) << r.err;
}

TEST(CheckCommand, PrintsTheReportAndExitsByItsSeverity) {
    struct Run {
        const char* label;
        std::string input;
        int exit;
    };
    const std::vector<Run> runs = {
        {"clean", TYPICAL, 0},
        {"warnings only", crlf_lines({"2 2", "1 2 5 1", "2 3 5 1", "1 3"}), 1},
        {"stops", crlf_lines({"3 1", "0 2 5 1", "1 2"}), 3},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.label);
        TempDir dir;
        write_file(dir.file("network.inp"), run.input);
        write_file(dir.file("other name"), run.input);
        const std::string report = check::format_report(check::check_input(run.input), "");
        // by default network.inp in the current directory, else the file named
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"--", "other name"}}) {
            const std::string name = args.empty() ? "network.inp" : "other name";
            const CommandRun r = run_command(args, dir.path());
            EXPECT_EQ(r.status, run.exit) << name;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, check::format_report(check::check_input(run.input), name));
            EXPECT_NE(r.out.find(report.substr(report.rfind("the run "))), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("network.out")));
    }
}

// Every case of the table as --format json: one line per file, in their
// order, each with the findings the text tells, and every line as the
// schema says.
TEST(CheckCommand, EveryCaseAsJsonLines) {
    TempDir dir;
    std::vector<std::string> args = {"--format", "json"};
    for (size_t i = 0; i < cases().size(); ++i) {
        const std::string name = "case" + std::to_string(i);
        write_file(dir.file(name), cases()[i].input);
        args.push_back(name);
    }
    const CommandRun r = run_command(args, dir.path());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(schema_faults("explanation.schema.json", r.out), "");
    std::istringstream lines(r.out);
    std::string line;
    for (size_t i = 0; i < cases().size(); ++i) {
        SCOPED_TRACE(cases()[i].label);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_NE(line.find("\"file\":\"case" + std::to_string(i) + "\","), std::string::npos);
        const Report report = check::check_input(cases()[i].input);
        size_t codes = 0;
        for (size_t at = line.find("{\"code\":"); at != std::string::npos;
             at = line.find("{\"code\":", at + 1))
            ++codes;
        EXPECT_EQ(codes, report.findings.size() + report.explanation.findings.size()) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
}

// The status of several FILEs: the first of 2, 3, 4, 1 that one of them
// has, so that a FILE not read is never hidden; --fail-on sets which
// findings give 1, and none makes every FILE read 0.
TEST(CheckCommand, StatusOfSeveralFiles) {
    TempDir dir;
    write_file(dir.file("clean"), TYPICAL);
    write_file(dir.file("warns"), crlf_lines({"3 2", "1 5 10 1", "5 3 20 1.25", "1 3"}));
    write_file(dir.file("stops"), crlf_lines({"3 1", "0 2 10 0.5", "1 3"}));
    write_file(dir.file("better"),
               crlf_lines({"4 4", "1 2 10 1", "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"}));
    write_file(dir.file("long"), doubling_input(22));  // 2^23 - 1 expansions
    struct Row {
        const char* label;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Row> rows = {
        {"clean files", {"clean", "clean"}, 0},
        {"a note alone", {"better"}, 0},
        {"a warning", {"clean", "warns"}, 1},
        {"a stop over a warning", {"warns", "stops", "clean"}, 3},
        {"a file not read over a stop", {"stops", "missing"}, 2},
        {"a file not read first", {"missing", "stops", "warns"}, 2},
        {"a stop over a run not decided", {"--budget", "2000000", "long", "stops"}, 3},
        {"a run not decided over a warning", {"--budget", "2000000", "warns", "long"}, 4},
        {"--fail-on error: warnings pass", {"--fail-on", "error", "warns"}, 0},
        {"--fail-on error: a stop fails", {"--fail-on", "error", "warns", "stops"}, 3},
        {"--fail-on note: a note fails", {"--fail-on=note", "better"}, 1},
        {"--fail-on none: a stop and a run not decided pass",
         {"--fail-on", "none", "--budget", "2000000", "stops", "long", "warns"},
         0},
        {"--fail-on none: a file not read still fails",
         {"--fail-on", "none", "clean", "missing"},
         2},
        {"--ignore: the warning left out", {"--ignore", "node-above-count", "warns"}, 0},
        {"--ignore: a stop stays a stop", {"--ignore", "bad-index", "stops"}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(run_command(row.args, dir.path()).status, row.status);
        // the same status whatever the format
        for (const char* format : {"json", "sarif"}) {
            std::vector<std::string> args = {"--format", format};
            args.insert(args.end(), row.args.begin(), row.args.end());
            EXPECT_EQ(run_command(args, dir.path()).status, row.status) << format;
        }
    }
}

// --ignore leaves a code out of the text, the JSON and the SARIF alike; the
// code ends each text line.
TEST(CheckCommand, CodesLeftOutOfEveryFormat) {
    TempDir dir;
    write_file(dir.file("warns"), crlf_lines({"3 2", "1 5 10 1", "5 3 20 1.25", "1 3"}));
    const CommandRun text = run_command({"warns"}, dir.path());
    EXPECT_NE(text.out.find("warns:2:3: warning: node 5 is above the node count 3: allowed"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" gives the same answer [node-above-count]\n"), std::string::npos)
        << text.out;
    struct Form {
        const char* format;
        std::string code;  // how a finding names its code
    };
    for (const Form& form :
         {Form{"text", "[node-above-count]"}, Form{"json", R"("code":"node-above-count")"},
          Form{"sarif", R"("ruleId":"node-above-count")"}}) {
        SCOPED_TRACE(form.format);
        const CommandRun all = run_command({"-f", form.format, "warns"}, dir.path());
        EXPECT_NE(all.out.find(form.code), std::string::npos) << all.out;
        EXPECT_EQ(all.status, 1);
        const CommandRun left = run_command(
            {"-f", form.format, "--ignore=line-feed-alone,node-above-count", "warns"}, dir.path());
        EXPECT_EQ(left.out.find(form.code), std::string::npos) << left.out;
        EXPECT_EQ(left.status, 0);
    }
}

// Every FILE has its JSON object, one that cannot be read included, each
// with its own status; the objects are the schema's.
TEST(CheckCommand, EveryFileAnsweredInJson) {
    TempDir dir;
    write_file(dir.file("clean"), TYPICAL);
    const CommandRun r = run_command({"--format", "json", "missing", "clean"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.out.rfind(
            R"({"schema":"network-check-explanation/1.2","file":"missing","status":2,"error":"No such file or directory"})"
            "\n{\"schema\":\"network-check-explanation/1.2\",\"file\":\"clean\",\"status\":0,",
            0),
        0u)
        << r.out;
    EXPECT_NE(r.err.find("cannot read 'missing'"), std::string::npos) << r.err;
    EXPECT_EQ(schema_faults("explanation.schema.json", r.out), "");
}

// A directory given as FILE stands for the network.inp in it, and the
// report names that file.
TEST(CheckCommand, DirectoryOfAJob) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("job"));
    write_file(dir.file("job/network.inp"), TYPICAL);
    for (const char* given : {"job", "job/"}) {
        const CommandRun r = run_command({given}, dir.path());
        EXPECT_EQ(r.status, 0) << given;
        EXPECT_EQ(r.out.rfind("job/network.inp: the run ends normally", 0), 0u) << r.out;
    }
}

// One SARIF log of every case and of a file that cannot be read, valid
// SARIF 2.1.0: each result carries its file's status, the run the status of
// all.
TEST(CheckCommand, EveryCaseAsOneSarifLog) {
    TempDir dir;
    std::vector<std::string> args = {"--format=sarif"};
    for (size_t i = 0; i < cases().size(); ++i) {
        const std::string name = "case " + std::to_string(i);
        write_file(dir.file(name), cases()[i].input);
        args.push_back(name);
    }
    // a name's bytes beyond ASCII as the URI's %XX, upper-case
    const std::string accented = "caf\xC3\xA9";
    write_file(dir.file(accented), TYPICAL);
    args.push_back(accented);
    args.emplace_back("missing");
    const CommandRun r = run_command(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    EXPECT_EQ(schema_faults("sarif-2.1.0-subset.schema.json", r.out), "");
    EXPECT_NE(r.out.find(R"("executionSuccessful":false,"exitCode":2,)"), std::string::npos);
    EXPECT_NE(r.out.find(R"("uri":"case%200")"), std::string::npos);
    EXPECT_NE(r.out.find(R"("uri":"caf%C3%A9")"), std::string::npos) << r.out;
    size_t results = 0;
    for (size_t at = r.out.find("{\"ruleId\":"); at != std::string::npos;
         at = r.out.find("{\"ruleId\":", at + 1))
        ++results;
    size_t findings = 0;
    for (const Case& c : cases()) {
        const Report report = check::check_input(c.input);
        findings += report.findings.size() + report.explanation.findings.size();
    }
    EXPECT_EQ(results, findings);
}

// A stop with 205 names what overflowed: the cycle the search goes round,
// with what each turn multiplies the product by, else the chain of large
// coefficients and the edge line that takes the product past 2^127.
TEST(CheckTable, AnOverflowNamesWhatGrew) {
    struct Row {
        const char* label;
        std::string input;
        std::string words;  // what ends the summary line
    };
    const std::vector<Row> rows = {
        {"a cycle that gains",
         crlf_lines({"4 4", "1 2 10 1", "2 3 10 1.5", "3 2 10 1", "2 4 10 1", "1 4"}),
         ": the search goes round the cycle 2 3 2 over edge lines 2, 3, each turn multiplying "
         "the product by 1.5, until it reaches 2^127"},
        {"a longer cycle, after a chain",
         crlf_lines({"5 5", "1 2 10 1", "2 3 10 2", "3 5 10 1", "5 2 10 1", "2 4 10 1", "1 4"}),
         ": the search goes round the cycle 2 3 5 2 over edge lines 2, 3, 4, each turn "
         "multiplying the product by 2, until it reaches 2^127"},
        {"a chain of large coefficients",
         crlf_lines({"4 3", "1 2 10 1E30", "2 3 10 1E30", "3 4 10 1E30", "1 4"}),
         ": the products grow along edge line 1 (nodes 1 2), of coefficient 1e+30, and edge "
         "line 2 (2 -> 3), of coefficient 1e+30, takes the product past 2^127"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Report r = check::check_input(row.input);
        ASSERT_EQ(r.summary.status, 205) << r.summary.text;
        ASSERT_GE(r.summary.text.size(), row.words.size());
        EXPECT_EQ(r.summary.text.substr(r.summary.text.size() - row.words.size()), row.words)
            << r.summary.text;
    }
}

// A column as an editor counts characters: a valid UTF-8 sequence is one,
// a byte that is not part of one is one as well.
TEST(CheckTable, ColumnsInCharacters) {
    struct Row {
        const char* label;
        std::string first_line;  // ends with a line feed alone
        int byte_column;
        int character;
    };
    const std::vector<Row> rows = {
        {"ASCII", "3 x\n", 4, 4},
        {"two bytes of one character", "3 \xC3\xA9\n", 5, 4},
        {"three bytes of one character", "3 \xE2\x82\xAC\n", 6, 4},
        {"bytes of no character", "3 \xFF\xC3\n", 5, 5},
        {"a sequence cut short", "3 \xE2\x82\n", 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Report r = check::check_input(row.first_line + "1 2 10 1\r\n1 2\r\n");
        const auto alone = std::find_if(r.findings.begin(), r.findings.end(), [](const auto& f) {
            return f.code == check::Code::LINE_FEED_ALONE;
        });
        ASSERT_NE(alone, r.findings.end());
        EXPECT_EQ(alone->editor_column, row.byte_column);
        EXPECT_EQ(alone->editor_character, row.character);
    }
}

}  // namespace
}  // namespace net::test
