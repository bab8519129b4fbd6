// The best simple route: networks whose best value is known by hand, each
// decided the way its shape allows; then the windowed pass and the search,
// each on its own, against a plain enumeration of every simple route on
// generated small files of every shape, near ties included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bestroute/best_route.h"
#include "bestroute/route_bounds.h"
#include "bestroute/windowed_pass.h"
#include "check/check.h"
#include "input/convert.h"
#include "real/order.h"
#include "real/real.h"
#include "report/answer_options.h"
#include "run/run.h"
#include "support.h"

namespace net::test {
namespace {

using check::BestRoute;
using check::Decided;
using check::Methods;

// A whole run of the program in memory; as it ends, the best route of the
// network it read, by the methods asked for.
struct Found {
    int status = -1;
    BestRoute best;
    std::vector<int16_t> nodes;  // the best route's nodes
    std::vector<int32_t> lines;  // and its edge lines
};

class BestWatch final : public RunObserver {
public:
    BestWatch(uint64_t budget, Methods methods) : budget_(budget), methods_(methods) {}
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    void finished(Owned<Run>& owned, const Stop& ending) override {
        const Run& run = *owned;
        found.status = ending.status;
        found.best = check::find_best_route(run, budget_, methods_);
        if (!found.best.found) return;
        found.nodes.push_back(run.network.start);
        for (const RecordRef ref : found.best.route) {
            found.nodes.push_back(run.network.edges.pool[ref].head);
            found.lines.push_back(check::edge_line_of(ref));
        }
    }
    Found found;

private:
    uint64_t budget_;
    Methods methods_;
};

Found best_of(const std::string& input, Methods methods = Methods::PASS_THEN_SEARCH,
              uint64_t budget = check::DEFAULT_ROUTE_BUDGET) {
    FaultPlatform os;
    os.put_file("network.inp", input);
    BestWatch watch(budget, methods);
    run_program(os, watch);
    return watch.found;
}

std::string joined(const std::vector<int32_t>& v) {
    std::string s;
    for (const int32_t x : v) {
        if (!s.empty()) s.push_back(',');
        s.append(std::to_string(x));
    }
    return s;
}

// ---------------------------------------------------------------------------
// Networks worked by hand.

struct Hand {
    const char* label;
    std::string input;
    std::string value;  // the best value as network prints it; "" for no route
    std::string lines;  // the best route's edge lines; "*" when several tie
    Decided how;
};

// 1.9 on nodes 2 to 5 of a cycle 2 3 4 5 2 and out to 6: the route through
// every node of the cycle grows its product 1.9^4 = 13.0321 times, above half
// of the bound 1.9^5 (the largest coefficient of each node of the cycle, and
// the best way out).  1 6 is worth 1300 and is found first: a bound one
// power of two too small would cut the cycle against it.
const std::string GROWTH =
    crlf_lines({"6 10", "1 2 100 1", "2 3 100 1.9", "3 4 100 1.9", "4 5 100 1.9", "5 2 100 0.5",
                "5 6 100 1.9", "2 6 100 1", "3 2 100 0.5", "4 3 100 0.5", "1 6 100 13", "1 6"});

// Start node 1 and end node E = K + 2: 1 E worth 1, 1 2 E worth 25 (its
// last line of capacity 5), and a cycle 2 3 ... K+1 2 of capacity 65535
// whose lines take the coefficients in turn.  With 1E35 on nine of them,
// the product of the largest coefficient of each node of the cycle is
// beyond a double; above capacity 5 the cycle has no way out, and its bound
// there is 0: a bound that multiplied the two would be no number, and would
// cut 1 2 E against 1 E.
std::string gaining_cycle(int k, const std::vector<std::string>& coefficients) {
    const std::string e = std::to_string(k + 2);
    std::string s =
        e + " " + std::to_string(k + 3) + "\r\n1 " + e + " 1 1\r\n1 2 10 5\r\n2 " + e + " 5 1\r\n";
    for (int i = 0; i < k; ++i)
        s += std::to_string(i + 2) + " " + std::to_string(i + 1 < k ? i + 3 : 2) + " 65535 " +
             coefficients[size_t(i) % coefficients.size()] + "\r\n";
    return s + "1 " + e + "\r\n";
}

const std::vector<Hand>& hand_cases() {
    static const std::vector<Hand> all = {
        // keeping only the larger product at node 2 (line 2) loses: line 1's product is one
        // unit lower and comes out one unit higher after line 3
        {"the multiply is not monotone",
         crlf_lines({"3 3", "1 2 100 0.999984741210", "1 2 100 0.999984741211",
                     "2 3 100 0.500000000232", "1 3"}),
         "49.999237", "1,3", Decided::ACYCLIC},
        // the same where a unit is a larger share of the product (about 2^-39.5): line 1's
        // product, 1.41375732421875, has its low 24 bits clear, so line 3 multiplies it in the
        // short form, and line 2's, one unit lower, comes out two units higher
        {"the multiply is not monotone, products near 1.41",
         crlf_lines({"3 3", "1 2 10 1.41375732421875", "1 2 10 1.4137573242187", "2 3 10 1.0993836",
                     "1 3"}),
         "15.542616", "2,3", Decided::ACYCLIC},
        // -2 through 1 3 2 4 beats -10 through 1 2 4; a threshold at capacity 1 with the largest
        // product would claim -1, which no route is worth
        {"negative product, bottleneck per exact value",
         crlf_lines({"4 4", "1 3 1 2", "3 2 65535 1", "2 4 65535 -1", "1 2 10 1", "1 4"}),
         "-2.000000", "1,2,3", Decided::ACYCLIC},
        {"negative coefficient on an acyclic network: two minus signs win",
         crlf_lines({"4 4", "1 2 10 -1", "2 4 10 -0.5", "1 3 10 1", "3 4 10 0.25", "1 4"}),
         "5.000000", "1,2", Decided::ACYCLIC},
        {"coefficient exactly 1", crlf_lines({"3 3", "1 2 7 1", "2 3 9 1", "1 3 6 1", "1 3"}),
         "7.000000", "1,2", Decided::ACYCLIC},
        // the only route of positive value runs through a 0; the other is negative
        {"zero coefficient", crlf_lines({"3 3", "1 2 50 0", "2 3 50 1", "1 3 5 -1", "1 3"}),
         "0.000000", "1,2", Decided::ACYCLIC},
        {"equal values from different factors",
         crlf_lines({"4 4", "1 2 20 0.5", "2 4 20 1", "1 3 10 1", "3 4 10 1", "1 4"}), "10.000000",
         "*", Decided::ACYCLIC},
        {"parallel edge lines", crlf_lines({"2 3", "1 2 10 1", "1 2 100 0.2", "1 2 30 0.5", "1 2"}),
         "20.000000", "2", Decided::ACYCLIC},
        // 2 -> 1 is dropped: the network the search sees has no cycle
        {"an edge line back into the start node",
         crlf_lines({"3 3", "1 2 10 1", "2 1 10 5", "2 3 10 0.5", "1 3"}), "5.000000", "1,3",
         Decided::ACYCLIC},
        // 1E-30 x 1E-30 is below the smallest real: that route is worth 0, the other -1
        {"underflow to zero",
         crlf_lines({"3 3", "1 2 10 1E-30", "2 3 10 -1E-30", "1 3 1 -1", "1 3"}), "0.000000", "1,2",
         Decided::ACYCLIC},
        // the larger product (0.9 over 1 2 3) has the smaller bottleneck
        {"the bottleneck decides against the product",
         crlf_lines({"4 4", "1 2 2 1", "2 4 100 0.9", "1 3 100 0.5", "3 4 100 0.5", "1 4"}),
         "25.000000", "3,4", Decided::ACYCLIC},
        {"start node equal to the end node", crlf_lines({"2 1", "1 2 5 1", "2 2"}), "65535.000000",
         "", Decided::ACYCLIC},
        {"coefficients in [0, 1] on a cycle",
         crlf_lines(
             {"4 5", "1 2 100 0.5", "2 3 100 1", "3 2 100 1", "3 4 40 0.75", "2 4 10 1", "1 4"}),
         "15.000000", "1,2,4", Decided::UNIT_COEFFICIENTS},
        {"growth above half the bound", GROWTH, "1303.210000", "1,2,3,4,6", Decided::SEARCH},
        {"a bound beyond a double where a part has no way out", gaining_cycle(9, {"1e35"}),
         "25.000000", "2,3", Decided::SEARCH},
        // the lines taking turns at 1E35 and 1E-35, no walk's product overflows
        {"the same bound where network ends normally", gaining_cycle(18, {"1e35", "1e-35"}),
         "25.000000", "2,3", Decided::SEARCH},
        // with a negative line after them, the smaller magnitude wins: line 2's product is one
        // unit above line 1's and comes out one unit lower in magnitude after line 4 (line 3's
        // 2 is far off either way), so the pass must keep the labels near the smallest
        // magnitude as well as near the largest
        {"negative near tie around a short significand",
         crlf_lines({"3 4", "1 2 100 0.999984741210", "1 2 100 0.999984741211", "1 2 100 2",
                     "2 3 100 -0.500000000232", "1 3"}),
         "-49.999237", "2,4", Decided::ACYCLIC},
        // 5E33 times capacity 65535 is above 2^125, where the pass no longer runs: 2.5E33 at
        // 30000 is worth 7.5E37, and 5E33 at 65535 overflows as a value
        {"products near the ceiling",
         crlf_lines({"2 3", "1 2 65535 5E33", "1 2 30000 2.5E33", "1 2 1 4.99999999999E33", "1 2"}),
         "75000000000000000000000000000000000000.000000", "2", Decided::SEARCH},
        // 1E38 x 1E38 overflows: the only other route is the best
        {"a route whose product overflows has no value",
         crlf_lines({"3 3", "1 2 1 1E38", "2 3 1 1E38", "1 3 1 0.5", "1 3"}), "0.500000", "3",
         Decided::SEARCH},
    };
    return all;
}

TEST(BestRouteTable, BestValueRouteAndHowDecided) {
    for (const Hand& h : hand_cases()) {
        SCOPED_TRACE(h.label);
        const Found f = best_of(h.input);
        EXPECT_EQ(f.best.how, h.how);
        ASSERT_EQ(f.best.found, !h.value.empty());
        EXPECT_EQ(check::value_text(f.best.value), h.value);
        if (h.lines != "*") {
            EXPECT_EQ(joined(f.lines), h.lines);
        }
        // the search alone agrees
        const Found s = best_of(h.input, Methods::SEARCH_ONLY);
        EXPECT_EQ(s.best.how, Decided::SEARCH);
        EXPECT_EQ(s.best.value, f.best.value);
    }
}

TEST(BestRouteTable, ABudgetTooSmallDecidesNothingAndSaysSo) {
    const Found f = best_of(GROWTH, Methods::PASS_THEN_SEARCH, 3);
    EXPECT_EQ(f.best.how, Decided::NOT);
    EXPECT_EQ(f.best.routes_extended, 3u);
}

// The windowed pass alone on the run's network, with room for `limit`
// labels and for 1000.
struct PassWatch final : RunObserver {
    explicit PassWatch(size_t limit) : limit(limit) {}
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    void finished(Owned<Run>& owned, const Stop&) override {
        const check::SearchedNetwork net(*owned);
        const check::RouteBounds bounds(net, 1000);
        small = check::windowed_pass(net, bounds, check::DEFAULT_ROUTE_BUDGET, limit);
        roomy = check::windowed_pass(net, bounds, check::DEFAULT_ROUTE_BUDGET, 1000);
    }
    size_t limit;
    check::PassOutcome small, roomy;
};

// 1 2 over `lines` parallel lines that keep a label each (a larger capacity,
// a smaller product), then 2 3 to the end node, and the `cycle` lines.
std::string parallel_into_two(int lines, const std::vector<std::string>& cycle) {
    std::vector<std::string> v;
    for (int i = 1; i <= lines; ++i)
        v.push_back("1 2 " + std::to_string(10 * i) + " " + std::to_string(1.0 - 0.01 * i));
    v.push_back("2 3 1000 1");
    v.insert(v.end(), cycle.begin(), cycle.end());
    std::string s = "4 " + std::to_string(v.size()) + "\r\n";
    for (const std::string& line : v) s += line + "\r\n";
    return s + "1 3\r\n";
}

// A window that outgrows the memory it may take ends the pass undecided,
// having held at most one label past its limit, in either form of the pass.
TEST(BestRouteTable, APassOutOfMemoryDecidesNothing) {
    const struct {
        const char* label;
        std::string input;
        size_t limit;
        std::string value;
    } cases[] = {
        // node 2 keeps two labels (bottleneck 10 and 100), node 3 two more
        {"acyclic, two labels at each node",
         crlf_lines({"4 4", "1 2 10 1", "1 2 100 0.2", "2 3 50 1", "3 4 50 1", "1 4"}), 2,
         "10.000000"},
        {"acyclic, many parallel labels into one node", parallel_into_two(40, {}), 10,
         "240.000000"},
        {"coefficients in [0, 1], many parallel labels into one node",
         parallel_into_two(40, {"2 4 1000 1", "4 2 1000 1"}), 10, "240.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PassWatch watch(c.limit);
        FaultPlatform os;
        os.put_file("network.inp", c.input);
        run_program(os, watch);
        EXPECT_TRUE(watch.small.ran);
        EXPECT_TRUE(watch.small.out_of_memory);
        EXPECT_FALSE(watch.small.decided);
        EXPECT_LE(watch.small.kept, c.limit + 1);
        EXPECT_TRUE(watch.roomy.decided);
        EXPECT_EQ(check::value_text(watch.roomy.value), c.value);
    }
}

// Every edge line looked at is a step, the unusable ones too: K self-loops on
// node 2, entered again and again around the gaining cycle 2 3 2, use up a
// budget of fewer steps; and where the pass runs first, over an acyclic
// network or a cycle of coefficients in [0, 1], its looks at them do the
// same.
TEST(BestRouteTable, EveryEdgeLineLookedAtIsAStep) {
    constexpr int K = 60;
    const auto with_loops = [](std::vector<std::string> v) {
        for (int i = 0; i < K; ++i) v.insert(v.begin() + 1, "2 2 10 1");
        std::string s = "4 " + std::to_string(v.size() - 1) + "\r\n";
        for (size_t i = 1; i < v.size(); ++i) s += v[i] + "\r\n";
        return s + "1 4\r\n";
    };
    const std::string cyclic =
        with_loops({"", "1 2 10 1", "2 3 10 2", "3 2 10 2", "2 4 5 1", "3 4 1 1"});
    const std::string acyclic = with_loops({"", "1 2 10 1", "2 3 10 2", "2 4 5 1", "3 4 1 1"});
    const std::string unit =
        with_loops({"", "1 2 10 1", "2 3 10 0.5", "3 2 10 0.5", "2 4 5 1", "3 4 1 1"});
    const struct {
        const std::string& input;
        uint64_t pass_steps;
    } cases[] = {{cyclic, 0}, {acyclic, K / 2}, {unit, K / 2}};
    for (const auto& c : cases) {
        const Found few = best_of(c.input, Methods::PASS_THEN_SEARCH, K / 2);
        EXPECT_EQ(few.best.how, Decided::NOT);
        EXPECT_EQ(few.best.labels_extended, c.pass_steps);
        EXPECT_EQ(few.best.routes_extended, uint64_t{K / 2});
        const Found enough = best_of(c.input, Methods::PASS_THEN_SEARCH, 4 * K);
        EXPECT_NE(enough.best.how, Decided::NOT);
        EXPECT_EQ(check::value_text(enough.best.value), "5.000000");
    }
}

// A layered network of 70,000 edge lines with gains (coefficients in (0.5,
// 2), capacities in 1..65535): 24 layers of 41 nodes, each line from a node
// of one layer to one of the next or, one in five, the layer after it.
std::string wide_layers() {
    constexpr int LAYERS = 24, WIDTH = 41, LINES = 70000;
    constexpr int END = LAYERS * WIDTH + 2;
    std::mt19937 g(7);
    const auto pick = [&g](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(g);
    };
    std::string s = std::to_string(END) + " " + std::to_string(LINES) + "\r\n";
    const auto line = [&](int a, int b) {
        const int c = pick(5001, 19999);
        s += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(pick(1, 65535)) +
             " " + std::to_string(c / 10000) + "." + std::to_string(10000 + c % 10000).substr(1) +
             "\r\n";
    };
    for (int j = 0; j < WIDTH; ++j) line(1, 2 + j);
    for (int j = 0; j < WIDTH; ++j) line(2 + (LAYERS - 1) * WIDTH + j, END);
    for (int i = 2 * WIDTH; i < LINES; ++i) {
        const int layer = pick(0, LAYERS - 2);
        const int next = std::min(LAYERS - 1, layer + 1 + (pick(0, 4) == 0));
        line(2 + layer * WIDTH + pick(0, WIDTH - 1), 2 + next * WIDTH + pick(0, WIDTH - 1));
    }
    return s + "1 " + std::to_string(END) + "\r\n";
}

// On a larger file whose share of the budget pays for one threshold of
// capacity, the search with it does not decide in half the budget; with the
// bounds built again finer it does, in the rest, and agrees with the pass.
TEST(BestRouteTable, ALargeFileGetsFinerBoundsWhereCoarseOnesDoNotDecide) {
    constexpr uint64_t BUDGET = 150000;
    const std::string input = wide_layers();
    const Found search = best_of(input, Methods::PASS_THEN_SEARCH, BUDGET);
    EXPECT_EQ(search.best.how, Decided::SEARCH);
    EXPECT_GT(search.best.routes_extended, BUDGET / 2);
    EXPECT_LE(search.best.routes_extended, BUDGET);
    const Found pass = best_of(input, Methods::PASS_THEN_SEARCH, 50 * check::DEFAULT_ROUTE_BUDGET);
    ASSERT_EQ(pass.best.how, Decided::ACYCLIC);
    EXPECT_EQ(search.best.value, pass.best.value);
    // where neither search decides (70,000 self-loops on node 2, entered from 1 and from 5
    // alike, and a gaining cycle 2 3 2), the two together take the budget exactly
    std::string loops = crlf_lines({"5 70007", "1 2 10 1", "1 5 10 1", "5 2 10 1", "2 3 10 2",
                                    "3 2 10 2", "2 4 5 1", "3 4 1 1"});
    for (int i = 0; i < 70000; ++i) loops += "2 2 10 1\r\n";
    const Found neither = best_of(loops + "1 4\r\n", Methods::PASS_THEN_SEARCH, BUDGET);
    EXPECT_EQ(neither.best.how, Decided::NOT);
    EXPECT_EQ(neither.best.routes_extended, BUDGET);
}

// A stop during the search leaves the network read: the best route is still
// found (here the run stops on the cycle 2 4 2 of product 4).
TEST(BestRouteTable, DecidedWhenTheRunStops) {
    const Found f =
        best_of(crlf_lines({"4 4", "1 2 10 2", "2 4 10 2", "4 2 10 2", "2 3 5 1", "1 3"}));
    EXPECT_NE(f.status, 0);
    EXPECT_EQ(f.best.how, Decided::SEARCH);
    EXPECT_EQ(check::value_text(f.best.value), "10.000000");
    EXPECT_EQ(joined(f.lines), "1,4");
}

// The note: how it was decided, and for a run that prints no route, that it
// does not.
TEST(BestRouteTable, TheNotesSayHowAndWhereNetworkPrintsNone) {
    const std::string stops = check::format_report(
        check::check_input(
            crlf_lines({"4 4", "1 2 10 2", "2 4 10 2", "4 2 10 2", "2 3 5 1", "1 3"})),
        "f");
    EXPECT_NE(stops.find("f:6:1: note: the best route 1 2 3 over edge lines 1, 4, value "
                         "10.000000 (decided by searching the simple routes); network itself "
                         "prints no route here [best-route-unprinted]\n"),
              std::string::npos)
        << stops;
    const std::string better = check::format_report(
        check::check_input(
            crlf_lines({"4 4", "1 2 10 1", "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"})),
        "f");
    EXPECT_NE(better.find("since a label is judged by its value alone (decided over the acyclic "
                          "network) [better-route]\n"),
              std::string::npos)
        << better;
    // with no route beating the answer the best route is kept all the same, for the tools
    const check::Report plain =
        check::check_input(crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"}));
    EXPECT_FALSE(plain.explanation.best.better.has_value());
    ASSERT_TRUE(plain.explanation.best.best.has_value());
    EXPECT_EQ(plain.explanation.best.best->nodes, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(plain.explanation.best.how, Decided::ACYCLIC);
    EXPECT_EQ(check::value_text(plain.explanation.best.best_value), "6.250000");
}

// A run the prediction does not decide gets the best route of its network
// all the same, read again.
TEST(BestRouteTable, ANoteWhenTheRunIsNotDecided) {
    check::AnswerOptions small;
    small.run_budget.expansions = 1;
    const check::Report r = check::check_input(doubling_input(22), small);
    ASSERT_EQ(check::exit_status(r), 4);
    ASSERT_EQ(r.explanation.best.how, Decided::ACYCLIC);
    ASSERT_TRUE(r.explanation.best.better.has_value());
    EXPECT_NE(check::format_report(r, "f").find("(decided over the acyclic network); the run was "
                                                "not decided, so what network prints is not known"),
              std::string::npos)
        << check::format_report(r, "f");
    EXPECT_EQ(r.explanation.best.better->value, best_of(doubling_input(22)).best.value);
    // the run the budget cut has no answer of its own: the note is all it tells
    EXPECT_FALSE(r.explanation.has_route);
    EXPECT_EQ(r.explanation.findings.size(), 1u);
}

// A bound prints rounded upward to six decimals, never past the largest real.
TEST(BestRouteTable, ABoundPrintsRoundedUpward) {
    const struct {
        double bound;
        const char* text;
    } cases[] = {
        {0.0, "0.000000"},
        {0x1p-30, "0.000001"},
        {123.4567891, "123.456790"},
        {9.9999999, "10.000000"},
        {0x1p127, "170141183460469231731687303715884105728.000000"},
        {std::numeric_limits<double>::infinity(), "170141183460469231731687303715884105728.000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(check::bound_text(c.bound), c.text) << c.bound;
}

// ---------------------------------------------------------------------------
// Against a plain enumeration of every simple route.

struct EdgeOf {
    int tail, head, capacity;
    std::string coefficient;
    uint64_t image;
};

struct Generated {
    std::string text;
    int start = 1, end = 1;
    std::vector<EdgeOf> edges;
};

// products one unit apart, and their continuations
const std::vector<std::string> TIES = {"0.999984741210",
                                       "0.999984741211",
                                       "0.500000000232",
                                       "0.500000000233",
                                       "1",
                                       "0.999999999999",
                                       "0.75"};

// A shape of generated file: whether it may have cycles (0: never, 1:
// always, 2: every other seed), its least and most nodes (a file of more
// than 8 has fewer edge lines, for the enumeration), its capacities, what
// it opens with, and its coefficients.
enum class Opening {
    NONE,
    NEAR_TIE,       // two parallel lines one unit apart, then a line that turns them
    NEGATIVE_TIE,   // the same, turned by a negative line
    GAINING_CYCLE,  // a 2-cycle of gains away from the tie
    PARALLEL,       // many parallel lines into one node
    HUGE_RING,      // a ring of capacity 65535 over every node but the first and the last
};
struct Shape {
    const char* name;
    int cycles;
    int least_nodes;
    int most_nodes;
    bool few_capacities;  // drawn from CAPACITIES, else multiples of 5 up to 100
    Opening opening;
    std::vector<std::string> pool;
};

const std::vector<std::string> POSITIVE = {"1",   "0.5", "0.75",      "1.25", "2",
                                           "0.9", "3",   "0.3333333", "1.9",  "0.999999999999"};
const std::vector<std::string> SIGNED = {"1",  "-1", "0.5",   "-0.5",   "2",
                                         "-2", "0",  "1E-30", "-1E-30", "0.75"};
const std::vector<std::string> UNIT = {"1",   "0.5",       "0.75",           "0",
                                       "0.9", "0.3333333", "0.999999999999", "0.1"};
const std::vector<std::string> ANY = {"1", "0.5", "2",    "-1",   "1.9",
                                      "0", "0.3", "-0.5", "1E10", "1E-10"};
const std::vector<std::string> NEGATIVE_TIES = {
    "0.999984741210", "0.999984741211", "-0.500000000232", "-0.500000000233", "2", "-1",
    "0.999999999999", "-0.75"};
const std::vector<std::string> NEAR_CEILING = {
    "5E33", "2.5E33", "4.99999999999E33", "1E33", "5E32", "1", "0.5", "2", "-1", "1E-5"};
const std::vector<std::string> HUGE_AND_TINY = {"1e35", "1e-35", "1E30",  "1E-30", "1",
                                                "0.5",  "2",     "-1e35", "1e38",  "1e-38"};
const std::vector<std::string> PARALLEL_POOL = {
    "1", "0.5", "0.75", "2", "0.999984741210", "0.999984741211", "-0.5", "1.25"};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"acyclic", 0, 2, 8, false, Opening::NONE, POSITIVE},
        {"acyclic signed", 0, 2, 8, false, Opening::NONE, SIGNED},
        {"cycles of [0, 1]", 1, 4, 8, false, Opening::NONE, UNIT},
        {"any cycles", 1, 4, 8, false, Opening::NONE, ANY},
        {"near ties", 2, 2, 8, true, Opening::NEAR_TIE, TIES},
        {"negative near ties", 2, 3, 8, true, Opening::NEGATIVE_TIE, NEGATIVE_TIES},
        // a product times the largest capacity on either side of the pass's ceiling
        {"products near the ceiling", 2, 2, 8, true, Opening::NONE, NEAR_CEILING},
        {"near-tie bounds with a gaining 2-cycle", 1, 4, 8, true, Opening::GAINING_CYCLE, TIES},
        {"cycles of huge and tiny coefficients", 1, 9, 13, true, Opening::HUGE_RING, HUGE_AND_TINY},
        {"many parallel labels into one node", 2, 3, 8, false, Opening::PARALLEL, PARALLEL_POOL},
    };
    return all;
}

Generated generate(uint32_t seed) {
    std::mt19937 g(seed);
    const auto pick = [&g](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(g);
    };
    const Shape& shape = shapes()[seed % shapes().size()];
    const bool acyclic = shape.cycles == 0 || (shape.cycles == 2 && seed % 4 < 2);
    static const int CAPACITIES[] = {1, 5, 10, 100, 30000, 65535};
    const auto capacity = [&] {
        return shape.few_capacities ? CAPACITIES[pick(0, int(std::size(CAPACITIES)) - 1)]
                                    : pick(0, 20) * 5;
    };
    Generated f;
    const int n = pick(shape.least_nodes, shape.most_nodes);
    int m = n > 8 ? pick(n + 2, 2 * n) : shape.cycles == 1 ? pick(2 * n, 4 * n) : pick(3, 3 * n);
    const auto add = [&f](int a, int b, int q, const std::string& c) {
        f.edges.push_back(EdgeOf{a, b, q, c, parse_real_image(c.data(), c.size())});
    };
    const int b = pick(2, std::max(2, n - 1));
    const int after = pick(std::min(b + 1, n), n);
    switch (shape.opening) {
        case Opening::NONE: break;
        case Opening::NEAR_TIE:
        case Opening::NEGATIVE_TIE:
            add(1, b, 100, TIES[0]);
            add(1, b, 100, TIES[1]);
            add(b, after, 100, shape.opening == Opening::NEAR_TIE ? TIES[2] : "-" + TIES[2]);
            break;
        case Opening::GAINING_CYCLE: {
            add(1, b, 100, TIES[0]);
            add(1, b, 100, TIES[1]);
            add(b, after, 100, TIES[2]);
            const int u = pick(2, n), v = u % n + 1;
            add(u, v, 65535, "2");
            add(v, u, 65535, "1.9");
            break;
        }
        case Opening::HUGE_RING:
            // a poor route found first, and ways into the ring and out of it
            add(1, n, 1, "1");
            add(1, pick(2, n - 1), 10, "5");
            add(pick(2, n - 1), n, 5, "1");
            for (int v = 2; v < n; ++v)
                add(v, v + 1 < n ? v + 1 : 2, 65535, shape.pool[size_t(pick(0, 3))]);
            break;
        case Opening::PARALLEL: {
            const int lines = pick(8, 24);
            for (int i = 0; i < lines; ++i)
                add(pick(1, b - 1), b, pick(1, 100), shape.pool[size_t(pick(0, 7))]);
            m += lines;
            break;
        }
    }
    m = std::max(m, int(f.edges.size()));
    for (int i = int(f.edges.size()); i < m; ++i) {
        int a = pick(1, n), z = pick(1, n);
        if (acyclic && a > z) std::swap(a, z);
        add(a, z, capacity(), shape.pool[size_t(pick(0, int(shape.pool.size()) - 1))]);
    }
    const bool ends = acyclic || shape.opening == Opening::HUGE_RING;
    f.start = ends ? 1 : pick(1, n);
    f.end = ends ? n : pick(1, n);
    if (f.start == f.end && pick(0, 9) != 0) f.end = f.start % n + 1;
    f.text = std::to_string(n) + " " + std::to_string(f.edges.size()) + "\r\n";
    for (const EdgeOf& e : f.edges)
        f.text += std::to_string(e.tail) + " " + std::to_string(e.head) + " " +
                  std::to_string(e.capacity) + " " + e.coefficient + "\r\n";
    f.text += std::to_string(f.start) + " " + std::to_string(f.end) + "\r\n";
    return f;
}

// More than the nodes of any generated file.
constexpr size_t ROUTE_NODES = 16;

// The best value of every simple route, worked with the real type's operations.
struct Enumeration {
    const Generated& f;
    std::vector<bool> on;
    std::optional<uint64_t> best;

    void from(int v, uint16_t bottleneck, uint64_t product) {
        if (v == f.end) {
            const uint64_t value = mul_image(bits48(int_to_real(bottleneck)), product);
            if (value != IMAGE_OVERFLOW && (!best || order_key(value) > order_key(*best)))
                best = value;
            return;
        }
        on[size_t(v)] = true;
        for (const EdgeOf& e : f.edges) {
            if (e.tail != v || on[size_t(e.head)] || e.head == f.start) continue;
            const uint64_t p = mul_image(product, e.image);
            if (p != IMAGE_OVERFLOW)
                from(e.head, uint16_t(std::min<int>(bottleneck, e.capacity)), p);
        }
        on[size_t(v)] = false;
    }
};

std::optional<uint64_t> enumerate(const Generated& f) {
    Enumeration e{f, std::vector<bool>(ROUTE_NODES, false), std::nullopt};
    e.from(f.start, START_BOTTLENECK, ONE_IMAGE);
    return e.best;
}

// The route's worth along its edge lines, when they make a simple route.
std::optional<uint64_t> worth(const Generated& f, const Found& found) {
    std::vector<bool> met(ROUTE_NODES, false);
    met[size_t(f.start)] = true;
    uint16_t bottleneck = START_BOTTLENECK;
    uint64_t product = ONE_IMAGE;
    int at = f.start;
    for (const int32_t line : found.lines) {
        const EdgeOf& e = f.edges[size_t(line) - 1];
        if (e.tail != at || met[size_t(e.head)]) return std::nullopt;
        met[size_t(e.head)] = true;
        at = e.head;
        bottleneck = uint16_t(std::min<int>(bottleneck, e.capacity));
        product = mul_image(product, e.image);
        if (product == IMAGE_OVERFLOW) return std::nullopt;
    }
    if (at != f.end) return std::nullopt;
    return mul_image(bits48(int_to_real(bottleneck)), product);
}

// BEST_ROUTE_FILES sets how many (the CI run takes ten thousand).
uint32_t generated_count() {
    constexpr uint32_t IN_CI = 10000;
    const char* n = std::getenv("BEST_ROUTE_FILES");
    return n != nullptr ? uint32_t(std::strtoul(n, nullptr, 10)) : IN_CI;
}

TEST(BestRouteAgainstEnumeration, EachMethodOnGeneratedSmallFiles) {
    const uint32_t count = generated_count();
    uint32_t by[4] = {};  // files decided each way, by the first method
    std::vector<uint32_t> shapes_with_route(shapes().size(), 0);
    uint32_t undecided = 0;  // by a budget too small
    for (uint32_t seed = 1; seed <= count; ++seed) {
        const Generated f = generate(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + f.text);
        const std::optional<uint64_t> want = enumerate(f);
        for (const Methods methods : {Methods::PASS_THEN_SEARCH, Methods::SEARCH_ONLY}) {
            const Found got = best_of(f.text, methods);
            if (methods == Methods::PASS_THEN_SEARCH) ++by[int(got.best.how)];
            ASSERT_NE(got.best.how, Decided::NOT);
            ASSERT_EQ(got.best.found, want.has_value());
            if (!want) continue;
            EXPECT_EQ(order_key(got.best.value), order_key(*want));
            const auto w = worth(f, got);
            ASSERT_TRUE(w.has_value()) << "not a simple route of the file";
            EXPECT_EQ(*w, got.best.value);
            shapes_with_route[seed % shapes().size()] += methods == Methods::SEARCH_ONLY;
        }
        // a budget too small to decide: the best found is a route of the file worth its
        // value, and no route is worth more than the bound
        const Found cut = best_of(f.text, Methods::SEARCH_ONLY, 1 + seed % 16);
        if (cut.best.how == Decided::NOT) {
            ++undecided;
            ASSERT_TRUE(cut.best.upper_bound.has_value());
            if (want && order_key(*want) >= 0) {
                EXPECT_GE(*cut.best.upper_bound, check::image_magnitude_of(*want));
            }
            if (cut.best.found) {
                EXPECT_LE(order_key(cut.best.value), order_key(*want));
                EXPECT_EQ(worth(f, cut), cut.best.value) << "not a simple route of the file";
            }
        }
        if (HasFailure()) return;
    }
    std::printf("%u files: decided over the acyclic network %u, every coefficient in [0, 1] %u, "
                "by the search %u; not decided within a small budget %u\n",
                count, by[int(Decided::ACYCLIC)], by[int(Decided::UNIT_COEFFICIENTS)],
                by[int(Decided::SEARCH)], undecided);
    // every way of deciding, the bound of an undecided search, and routes in every shape,
    // many times
    for (const uint32_t n : {by[1], by[2], by[3], undecided}) EXPECT_GT(n, count / 40);
    for (const uint32_t n : shapes_with_route) EXPECT_GT(n, count / shapes().size() / 4);
}

}  // namespace
}  // namespace net::test
