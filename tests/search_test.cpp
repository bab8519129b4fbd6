// Whole runs, each made twice: in-process on the memory platform and as the
// built program in a fresh directory.  Both must give the same exit status,
// the same console text and the same bytes of network.out as the table says.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support.h"

namespace net::test {
namespace {

// Lines separated by "/" as in a compact listing, each ended by CR LF.
std::string lines(const std::string& slashed) {
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t at = slashed.find(" / ", from);
        out += slashed.substr(from, at == std::string::npos ? std::string::npos : at - from);
        out += "\r\n";
        if (at == std::string::npos) break;
        from = at + 3;
    }
    return out;
}

// The network.out of chain(n, 10).
std::string chain_out(int n) { return route_out("10.000000", n); }

// A route of n nodes 1 -> 2 -> ... -> n whose labels are set at a nesting
// depth of at most 3.  Besides the chain edges k-1 -> k (capacity c(k)), the
// start node 1 has an edge to every node k = 3 .. n-1 (capacity h(k)); its
// out-list meets them from k = n-1 down, and the chain edge 1 -> 2 last.
// With c(k) = 2(n+1-k)+1 and h(k) = 2(n+1-k), the edge 1 -> k labels k
// (depth 2), whose expansion relabels k+1 through k -> k+1 (depth 3, since
// h(k) > h(k+1) and c(k+1) > h(k+1)); the re-expansion of k+1 offers k+2
// exactly its present bottleneck c(k+2), so nothing goes deeper.  In the end
// every node k has predecessor k-1, and the value of n is c(n) = 3.
std::string hub_route(int n) {
    auto c = [n](int k) { return 2 * (n + 1 - k) + 1; };
    auto h = [n](int k) { return 2 * (n + 1 - k); };
    std::string s = std::to_string(n) + " " + std::to_string((n - 1) + (n - 3)) + "\r\n";
    s += "1 2 " + std::to_string(c(2)) + " 1\r\n";
    for (int k = 3; k <= n - 1; ++k)
        s += "1 " + std::to_string(k) + " " + std::to_string(h(k)) + " 1\r\n";
    for (int k = 3; k <= n; ++k)
        s +=
            std::to_string(k - 1) + " " + std::to_string(k) + " " + std::to_string(c(k)) + " 1\r\n";
    return s + "1 " + std::to_string(n) + "\r\n";
}

// n nodes in a chain whose every edge doubles the product.
std::string doubling_chain(int n) {
    std::string s = std::to_string(n) + " " + std::to_string(n - 1) + "\r\n";
    for (int i = 1; i < n; ++i) s += std::to_string(i) + " " + std::to_string(i + 1) + " 1 2\r\n";
    return s + "1 " + std::to_string(n) + "\r\n";
}

// n parallel edges 1 -> 2, line i with capacity i, except the last line,
// whose capacity 50000 beats them all.  Once n passes 32768 the records of
// the last lines, the best among them, lie in the second chunk of the
// record pool, where the out-list of 1 begins.
std::string parallel_edges(int n) {
    std::string s = "2 " + std::to_string(n) + "\r\n";
    for (int i = 1; i < n; ++i) s += "1 2 " + std::to_string(i) + " 1\r\n";
    return s + "1 2 50000 1\r\n1 2\r\n";
}

struct RunCase {
    const char* label;
    std::string input;
    int status;
    std::string out;  // all bytes of network.out ("" when empty)
    bool out_exists = true;
    bool input_present = true;
};

const std::string EMPTY;

const std::vector<RunCase>& run_cases() {
    static const std::vector<RunCase> cases = {
        {"typical run", TYPICAL, 0, TYPICAL_OUT},
        {"typical run without a line end at the last line",
         "3 2\r\n1 2 10 0.5\r\n2 3 20 1.25\r\n1 3", 0, TYPICAL_OUT},
        {"lines after the last line are ignored",
         TYPICAL + "1 2 99 9\r\n40000 x\r\n\x1a"
                   "junk",
         0, TYPICAL_OUT},

        // result writer
        {"one edge", lines("3 1 / 1 3 3 1 / 1 3"), 0, "3.000000 2\r\n1 3 "},
        {"start is end, no edges", lines("2 0 / 2 2"), 0, "65535.000000 1\r\n2 "},
        {"only edge leads away from the end", lines("3 1 / 3 1 5 1 / 1 3"), 0, "0 0\r\n"},
        {"product of three coefficients", lines("4 3 / 1 2 50 0.5 / 2 3 40 2 / 3 4 30 0.75 / 1 4"),
         0, "22.500000 4\r\n1 2 3 4 "},
        {"eleven significant digits", lines("2 1 / 1 2 10000 12.3456789012345 / 1 2"), 0,
         "123456.789010 2\r\n1 2 "},
        {"negative value", lines("2 1 / 1 2 1 -1.5 / 1 2"), 0, "-1.500000 2\r\n1 2 "},
        {"no edge lines", lines("3 0 / 1 3"), 0, "0 0\r\n"},
        {"output of exactly 128 bytes", chain(41, 10), 0, chain_out(41)},
        {"output of 131 bytes", chain(42, 10), 0, chain_out(42)},

        // search order
        {"equal values: first met stays",
         lines("4 4 / 1 2 10 1 / 2 4 10 1 / 1 3 10 1 / 3 4 10 1 / 1 4"), 0,
         "10.000000 3\r\n1 3 4 "},
        {"equal values, lines swapped",
         lines("4 4 / 1 3 10 1 / 3 4 10 1 / 1 2 10 1 / 2 4 10 1 / 1 4"), 0,
         "10.000000 3\r\n1 2 4 "},
        {"equal values from different factors",
         lines("4 4 / 1 2 20 0.5 / 2 4 20 1 / 1 3 10 1 / 3 4 10 1 / 1 4"), 0,
         "10.000000 3\r\n1 3 4 "},
        {"improvement re-expands at once",
         lines("4 4 / 1 2 100 1 / 2 3 100 1 / 1 3 10 1 / 3 4 100 1 / 1 4"), 0,
         "100.000000 4\r\n1 2 3 4 "},
        {"value and route disagree",
         lines("5 5 / 1 5 100 0.5 / 1 3 10 1 / 3 2 20 1 / 2 4 15 1 / 5 3 100 1 / 1 4"), 0,
         "10.000000 5\r\n1 5 3 2 4 "},
        {"order decides the value", lines("3 3 / 1 2 10 1 / 1 2 100 0.5 / 2 3 5 1 / 1 3"), 0,
         "2.500000 3\r\n1 2 3 "},
        {"order decides the value, lines swapped",
         lines("3 3 / 1 2 100 0.5 / 1 2 10 1 / 2 3 5 1 / 1 3"), 0, "5.000000 3\r\n1 2 3 "},
        {"edge back into the start", lines("3 3 / 1 2 10 1 / 2 1 10 1 / 2 3 10 1 / 1 3"), 0,
         "10.000000 3\r\n1 2 3 "},
        {"edge back into the start still forms its product",
         lines("3 3 / 1 2 10 1e30 / 2 1 10 1e30 / 2 3 10 1 / 1 3"), 205, EMPTY},
        {"edge into an unmarked head", lines("4 3 / 1 2 10 1 / 1 3 50 1 / 2 4 10 1 / 1 4"), 0,
         "10.000000 3\r\n1 2 4 "},
        {"capacity 0 labels first, then is replaced",
         lines("3 3 / 1 2 10 1 / 2 3 10 1 / 1 3 0 1 / 1 3"), 0, "10.000000 3\r\n1 2 3 "},
        {"capacity 0 on the route", lines("2 1 / 1 2 0 1 / 1 2"), 0, "0.000000 2\r\n1 2 "},
        {"self-loop below 1 changes nothing",
         lines("3 3 / 1 2 10 0.5 / 2 2 10 0.5 / 2 3 10 1 / 1 3"), 0, "5.000000 3\r\n1 2 3 "},
        {"self-loop of 1 changes nothing", lines("3 3 / 1 2 10 0.5 / 2 3 10 1 / 2 2 10 1 / 1 3"), 0,
         "5.000000 3\r\n1 2 3 "},
        {"self-loop above 1 grows until the product overflows",
         lines("3 3 / 1 2 10 1 / 2 2 10 2 / 2 3 10 1 / 1 3"), 205, EMPTY},
        {"negative chain never comes back to the start",
         lines("4 4 / 1 2 10 -1 / 2 4 10 1 / 2 3 10 -1 / 3 2 10 1 / 1 4"), 201, EMPTY},
        {"best of 40000 parallel edges", parallel_edges(40000), 0, "50000.000000 2\r\n1 2 "},
        {"edges out of the end are not followed",
         lines("3 3 / 1 2 10 1 / 2 3 10 2 / 3 2 10 2 / 1 2"), 0, "10.000000 2\r\n1 2 "},

        // marking
        {"start is end with edges", lines("3 2 / 1 2 5 1 / 2 1 5 1 / 2 2"), 0,
         "65535.000000 1\r\n2 "},
        {"no route", lines("4 2 / 1 2 5 1 / 3 4 5 1 / 1 4"), 0, "0 0\r\n"},
        {"node reaching the end only through the start is never entered",
         lines("3 4 / 1 2 10 1 / 2 2 10 2 / 2 1 10 1 / 1 3 5 1 / 1 3"), 0, "5.000000 2\r\n1 3 "},
        {"cycle in front of the end", lines("4 4 / 2 3 10 1 / 3 2 10 1 / 1 2 10 1 / 3 4 7 1 / 1 4"),
         0, "7.000000 4\r\n1 2 3 4 "},

        // depth and length limits
        {"straight chain of 709 nodes", chain(709, 10), 0, chain_out(709)},
        {"straight chain of 710 nodes", chain(710, 10), 202, EMPTY},
        {"route of 999 nodes at a shallow depth", hub_route(999), 0, route_out("3.000000", 999)},
        {"route of 1000 nodes", hub_route(1000), 201, EMPTY},
        {"product 2^126 stays below the limit", doubling_chain(127), 0,
         route_out("85070591730000000000000000000000000000.000000", 127)},
        {"product reaching 2^127", doubling_chain(128), 205, EMPTY},
        {"value of the end node overflows", lines("2 1 / 1 2 65535 1e34 / 1 2"), 205, EMPTY},
        {"candidate value overflows", lines("2 2 / 1 2 65535 1e34 / 1 2 65535 0.001 / 1 2"), 205,
         EMPTY},
        {"present value of the head overflows",
         lines("2 2 / 1 2 65535 0.001 / 1 2 65535 1e34 / 1 2"), 205, EMPTY},

        // input stops
        {"missing input file", "", 2, EMPTY, false, false},
        {"empty input file", "", 201, EMPTY},
        {"line feeds only", "3 4\n1 2 10 0.5\n2 3 20 1.25\n1 3\n", 201, EMPTY},
        {"fewer edge lines than announced", lines("3 3 / 1 2 10 1 / 2 3 10 1"), 201, EMPTY},
        {"edge line naming node 1001", lines("3 1 / 1 1001 5 1 / 1 3"), 201, EMPTY},
        {"edge line naming node 32768", lines("3 1 / 32768 2 5 1 / 1 3"), 201, EMPTY},
        {"node count 1001", lines("1001 0 / 1 1"), 201, EMPTY},
        {"node count 1000", lines("1000 0 / 1000 1000"), 0, "65535.000000 1\r\n1000 "},
        {"capacity 65536", lines("3 1 / 1 2 65536 1 / 1 2"), 201, EMPTY},
        {"capacity -1", lines("3 1 / 1 2 -1 1 / 1 2"), 201, EMPTY},
        {"end node 0", lines("3 1 / 1 2 5 1 / 1"), 201, EMPTY},
    };
    return cases;
}

// "Runtime error NNN at 0000:XXXX." and CR LF, NNN the status.
void expect_message(const std::string& console, int status) {
    if (status == 0) {
        EXPECT_EQ(console, "");
        return;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", status);
    const std::regex form("Runtime error ([0-9]{3}) at 0000:[0-9A-F]{4}\\.\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(console, m, form)) << console;
    EXPECT_EQ(m[1].str(), digits);
}

Outcome in_process(const RunCase& c) {
    if (c.input_present) return run_in_process(c.input);
    FaultPlatform os;
    return run_in_process(os);
}

TEST(WholeRuns, InProcessAndBinaryAgreeWithTheTable) {
    for (const RunCase& c : run_cases()) {
        SCOPED_TRACE(c.label);
        const Outcome in = in_process(c);
        const Outcome bin = run_binary(c.input, c.input_present);
        EXPECT_EQ(in.status, c.status);
        EXPECT_EQ(in.out_exists, c.out_exists);
        EXPECT_EQ(in.out, c.out);
        expect_message(in.console, c.status);

        EXPECT_EQ(bin.status, c.status);
        EXPECT_EQ(bin.out_exists, c.out_exists);
        EXPECT_EQ(bin.out, c.out);
        EXPECT_EQ(bin.console, in.console) << "the place must not depend on the platform";
        EXPECT_EQ(bin.errors, "");
    }
}

// A stop at a given check always names the same place; different checks
// name different places.
TEST(WholeRuns, PlacesTellTheChecksApart) {
    const std::string kk = run_in_process(doubling_chain(128)).console;
    const std::string value = run_in_process(lines("2 1 / 1 2 65535 1e34 / 1 2")).console;
    const std::string candidate =
        run_in_process(lines("2 2 / 1 2 65535 1e34 / 1 2 65535 0.001 / 1 2")).console;
    const std::string present =
        run_in_process(lines("2 2 / 1 2 65535 0.001 / 1 2 65535 1e34 / 1 2")).console;
    const std::string w = run_in_process(lines("3 1 / 1 2 65536 1 / 1 2")).console;
    const std::string head = run_in_process(lines("3 1 / 1 1001 5 1 / 1 3")).console;
    const std::vector<std::string> all = {kk, value, candidate, present, w, head};
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
    }
    EXPECT_EQ(run_in_process(doubling_chain(130)).console, kk);
    EXPECT_EQ(run_in_process(lines("3 1 / 1 2 -1 1 / 1 2")).console, w);
}

}  // namespace
}  // namespace net::test
