// The best simple route: networks whose best value is known by hand, each
// decided the way its shape allows; then the windowed pass and the search,
// each on its own, against a plain enumeration of every simple route on
// generated small files of every shape, near ties included.
#include <gtest/gtest.h>

#include <cstdlib>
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
#include "report/options.h"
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
    void finished(Owned<Run>& owned, int status, Site) override {
        const Run& run = *owned;
        found.status = status;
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

const std::vector<Hand>& hand_cases() {
    static const std::vector<Hand> all = {
        // keeping only the larger product at node 2 (line 2) loses: line 1's product is one
        // unit lower and comes out one unit higher after line 3
        {"the multiply is not monotone",
         crlf_lines({"3 3", "1 2 100 0.999984741210", "1 2 100 0.999984741211",
                     "2 3 100 0.500000000232", "1 3"}),
         "49.999237", "1,3", Decided::ACYCLIC},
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

// The windowed pass alone on the run's network, with room for 2 labels and
// for 100.
struct PassWatch final : RunObserver {
    void relabel(int16_t, RecordRef, int, uint16_t, uint64_t) override {}
    void finished(Owned<Run>& owned, int, Site) override {
        const check::SearchedNetwork net(*owned);
        const check::RouteBounds bounds(net, 1000);
        small = check::windowed_pass(net, bounds, check::DEFAULT_ROUTE_BUDGET, 2);
        roomy = check::windowed_pass(net, bounds, check::DEFAULT_ROUTE_BUDGET, 100);
    }
    check::PassOutcome small, roomy;
};

// A window that outgrows the memory it may take ends the pass undecided.
TEST(BestRouteTable, APassOutOfMemoryDecidesNothing) {
    PassWatch watch;
    FaultPlatform os;
    // node 2 keeps two labels (bottleneck 10 and 100), node 3 two more
    os.put_file("network.inp",
                crlf_lines({"4 4", "1 2 10 1", "1 2 100 0.2", "2 3 50 1", "3 4 50 1", "1 4"}));
    run_program(os, watch);
    EXPECT_TRUE(watch.small.ran);
    EXPECT_TRUE(watch.small.out_of_memory);
    EXPECT_FALSE(watch.small.decided);
    EXPECT_TRUE(watch.roomy.decided);
    EXPECT_EQ(check::value_text(watch.roomy.value), "10.000000");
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
                         "prints no route here\n"),
              std::string::npos)
        << stops;
    const std::string better = check::format_report(
        check::check_input(
            crlf_lines({"4 4", "1 2 10 1", "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"})),
        "f");
    EXPECT_NE(better.find("since a label is judged by its value alone (decided over the acyclic "
                          "network)\n"),
              std::string::npos)
        << better;
    // with no route beating the answer the best route is kept all the same, for the tools
    const check::Report plain =
        check::check_input(crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"}));
    EXPECT_FALSE(plain.answer.best.better.has_value());
    ASSERT_TRUE(plain.answer.best.best.has_value());
    EXPECT_EQ(plain.answer.best.best->nodes, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(plain.answer.best.how, Decided::ACYCLIC);
    EXPECT_EQ(check::value_text(plain.answer.best.best_value), "6.250000");
}

// A run the prediction does not decide gets the best route of its network
// all the same, read again.
TEST(BestRouteTable, ANoteWhenTheRunIsNotDecided) {
    check::AnswerOptions small;
    small.run_budget = 1;
    const check::Report r = check::check_input(doubling_input(22), small);
    ASSERT_EQ(check::exit_status(r), 4);
    ASSERT_EQ(r.answer.best.how, Decided::ACYCLIC);
    ASSERT_TRUE(r.answer.best.better.has_value());
    EXPECT_NE(check::format_report(r, "f").find("(decided over the acyclic network); the run was "
                                                "not decided, so what network prints is not known"),
              std::string::npos)
        << check::format_report(r, "f");
    EXPECT_EQ(r.answer.best.better->value, best_of(doubling_input(22)).best.value);
}

// ---------------------------------------------------------------------------
// Against a plain enumeration of every simple route.

enum class Shape { ACYCLIC, ACYCLIC_SIGNED, UNIT_CYCLES, ANY_CYCLES, NEAR_TIES };
constexpr int SHAPES = 5;

struct EdgeOf {
    int tail, head, capacity;
    uint64_t image;
};

struct Generated {
    std::string text;
    int start = 1, end = 1;
    std::vector<EdgeOf> edges;
};

Generated generate(uint32_t seed) {
    std::mt19937 g(seed);
    const auto pick = [&g](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(g);
    };
    const Shape shape = Shape(seed % SHAPES);
    static const std::vector<std::string> POSITIVE = {
        "1", "0.5", "0.75", "1.25", "2", "0.9", "3", "0.3333333", "1.9", "0.999999999999"};
    static const std::vector<std::string> SIGNED = {"1",  "-1", "0.5",   "-0.5",   "2",
                                                    "-2", "0",  "1E-30", "-1E-30", "0.75"};
    static const std::vector<std::string> UNIT = {"1",   "0.5",       "0.75",           "0",
                                                  "0.9", "0.3333333", "0.999999999999", "0.1"};
    static const std::vector<std::string> ANY = {"1", "0.5", "2",    "-1",   "1.9",
                                                 "0", "0.3", "-0.5", "1E10", "1E-10"};
    // products one unit apart, and their continuations
    static const std::vector<std::string> TIES = {"0.999984741210",
                                                  "0.999984741211",
                                                  "0.500000000232",
                                                  "0.500000000233",
                                                  "1",
                                                  "0.999999999999",
                                                  "0.75"};
    const std::vector<std::string>& pool = shape == Shape::ACYCLIC          ? POSITIVE
                                           : shape == Shape::ACYCLIC_SIGNED ? SIGNED
                                           : shape == Shape::UNIT_CYCLES    ? UNIT
                                           : shape == Shape::ANY_CYCLES     ? ANY
                                                                            : TIES;
    const bool acyclic = shape == Shape::ACYCLIC || shape == Shape::ACYCLIC_SIGNED ||
                         (shape == Shape::NEAR_TIES && seed % 2 == 0);
    static const int CAPACITIES[] = {1, 5, 10, 100, 65535};
    Generated f;
    const bool cycles = shape == Shape::UNIT_CYCLES || shape == Shape::ANY_CYCLES;
    const int n = pick(cycles ? 4 : 2, 8);
    const int m = cycles ? pick(2 * n, 4 * n) : pick(3, 3 * n);
    f.text = std::to_string(n) + " " + std::to_string(m) + "\r\n";
    // near ties: two parallel lines whose products lie one unit apart, the
    // lower one coming out higher after a line of 0.500000000232
    const auto add = [&f](int a, int b, int q, const std::string& c) {
        f.edges.push_back(EdgeOf{a, b, q, parse_real_image(c.data(), c.size())});
        f.text += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(q) + " " + c +
                  "\r\n";
    };
    if (shape == Shape::NEAR_TIES && n >= 3) {
        const int b = pick(2, n - 1);
        add(1, b, 100, TIES[0]);
        add(1, b, 100, TIES[1]);
        add(b, pick(b + 1, n), 100, TIES[2]);
    }
    for (int i = int(f.edges.size()); i < m; ++i) {
        int a = pick(1, n), b = pick(1, n);
        if (acyclic && a > b) std::swap(a, b);
        add(a, b, shape == Shape::NEAR_TIES ? CAPACITIES[pick(0, 4)] : pick(0, 20) * 5,
            pool[size_t(pick(0, int(pool.size()) - 1))]);
    }
    f.start = acyclic ? 1 : pick(1, n);
    f.end = acyclic ? n : pick(1, n);
    if (f.start == f.end && pick(0, 9) != 0) f.end = f.start % n + 1;
    f.text += std::to_string(f.start) + " " + std::to_string(f.end) + "\r\n";
    return f;
}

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
    Enumeration e{f, std::vector<bool>(10, false), std::nullopt};
    e.from(f.start, START_BOTTLENECK, ONE_IMAGE);
    return e.best;
}

// The route's worth along its edge lines, when they make a simple route.
std::optional<uint64_t> worth(const Generated& f, const Found& found) {
    std::vector<bool> met(10, false);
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

// BEST_ROUTE_FILES sets how many (the CI run takes a few thousand).
uint32_t generated_count() {
    constexpr uint32_t IN_CI = 4000;
    const char* n = std::getenv("BEST_ROUTE_FILES");
    return n != nullptr ? uint32_t(std::strtoul(n, nullptr, 10)) : IN_CI;
}

TEST(BestRouteAgainstEnumeration, EachMethodOnGeneratedSmallFiles) {
    const uint32_t count = generated_count();
    uint32_t by[4] = {};  // files decided each way, by the first method
    uint32_t shapes_with_route[SHAPES] = {};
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
            shapes_with_route[seed % SHAPES] += methods == Methods::SEARCH_ONLY;
        }
        if (HasFailure()) return;
    }
    std::printf("%u files: decided over the acyclic network %u, every coefficient in [0, 1] %u, "
                "by the search %u\n",
                count, by[int(Decided::ACYCLIC)], by[int(Decided::UNIT_COEFFICIENTS)],
                by[int(Decided::SEARCH)]);
    // every way of deciding, and routes in every shape, many times
    for (const uint32_t n : {by[1], by[2], by[3]}) EXPECT_GT(n, count / 20);
    for (const uint32_t n : shapes_with_route) EXPECT_GT(n, count / SHAPES / 4);
}

}  // namespace
}  // namespace net::test
