// Seeded random networks.  Two kinds of check:
//  - properties every run must have, on inputs that include malformed
//    numbers and stray blanks, made in-process and (for a part of them) with
//    the built program;
//  - the tests' model of a run (search_model.h), compared label by label
//    with the program's marking and search, and byte by byte with whole
//    runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input/convert.h"
#include "input/parse.h"
#include "run/run.h"
#include "search_model.h"
#include "support.h"

namespace net::test {
namespace {

using Rng = std::mt19937;

// Both ends are included, and lo must not exceed hi. Each call advances the generator, so adding,
// dropping or reordering draws changes everything later made from the same seed.
int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Returns a reference into `from`, so a temporary vector passed here must still be alive when the
// result is copied. An empty vector breaks the rule above, as the range would be 0 to -1.
template <typename T>
const T& pick(Rng& rng, const std::vector<T>& from) {
    return from[size_t(pick(rng, 0, int(from.size()) - 1))];
}

// Draws 1..100, so 10 is true for the draws 1 to 10, 0 is never true and 100 always is.
bool chance(Rng& rng, int percent) { return pick(rng, 1, 100) <= percent; }

using model::Edge;
using model::Model;
using model::Network;

// How the random networks of one kind are made.
struct Flavour {
    const char* name;
    int max_nodes;
    int max_edges;
    std::vector<int> capacities;  // empty: uniform 0..30, sometimes 65535
    // Must not be empty, unlike the capacities. The text is kept rather than a value because it
    // goes both into the input and through the parser.
    std::vector<std::string> coefficients;
};

const std::vector<Flavour>& flavours() {
    static const std::vector<Flavour> f = {
        // few distinct values: ties everywhere, so the order decides
        {"ties", 6, 14, {5, 10, 20}, {"1", "0.5", "2"}},
        // coefficients up to 1: every search ends by itself
        {"damped", 9, 24, {}, {"1", "0.5", "0.25", "0.9", "0.1", "0.3", "0.75", "1E-20"}},
        // everything: signs, zero, growth, overflow, long cycles
        {"mixed",
         7,
         16,
         {0, 1, 2, 3, 7, 10, 100, 65535},
         {"1", "-1", "0", "0.5", "-0.5", "2", "1.5", "-2", "0.1", "3", "1e30", "-1e-30", "1.7E38"}},
        // larger and sparser, capacities the only difference between routes
        {"capacities", 16, 30, {}, {"1"}},
        // slow growth around cycles: deep nesting before any overflow
        {"growth", 6, 12, {3, 10, 65535}, {"1", "1.1", "0.9", "-1.1", "1.01"}},
    };
    return f;
}

// All node numbers lie in 1..node_count. The two ends of an edge are drawn independently, so
// self-loops, parallel edges and cycles come up, and a network may have no edge at all.
Network random_network(Rng& rng, const Flavour& fl) {
    Network net;
    net.node_count = int16_t(pick(rng, 1, fl.max_nodes));
    const int m = pick(rng, 0, fl.max_edges);
    for (int i = 0; i < m; ++i) {
        Edge e;
        e.tail = int16_t(pick(rng, 1, net.node_count));
        e.head = int16_t(pick(rng, 1, net.node_count));
        if (fl.capacities.empty()) {
            e.capacity = chance(rng, 10) ? 65535 : uint16_t(pick(rng, 0, 30));
        } else {
            e.capacity = uint16_t(pick(rng, fl.capacities));
        }
        e.coefficient_text = pick(rng, fl.coefficients);
        const std::optional<Real> k =
            parse_real(e.coefficient_text.data(), e.coefficient_text.size());
        // A text the parser rejects counts as zero for the model, while the program still gets the
        // text itself.
        e.coefficient = k.value_or(REAL_ZERO);
        net.edges.push_back(e);
    }
    net.start = int16_t(pick(rng, 1, net.node_count));
    // Start equal to end is forced in 8 of 100 cases and also comes up by chance; with one node it
    // is certain.
    net.end = chance(rng, 8) ? net.start : int16_t(pick(rng, 1, net.node_count));
    return net;
}

// Twelve digits and the terminator fit the buffer. Labels are compared through this text, so a
// difference in the last bit of a product counts.
std::string hex(Real x) {
    char s[20];
    std::snprintf(s, sizeof s, "%02X%02X%02X%02X%02X%02X", x.b[0], x.b[1], x.b[2], x.b[3], x.b[4],
                  x.b[5]);
    return s;
}

// No terminator is copied, only the characters and their number. Nothing here checks the length,
// so the line must fit the buffer.
LineText line_text(const std::string& line) {
    LineText t;
    t.len = line.size();
    line.copy(t.s, line.size());
    return t;
}

// The program's marking and search on the network, the main block's steps
// between reading and writing made here so the labels can be looked at.
// Empty when they agree with the model; otherwise what differs.
std::string compare_labels(const Network& net, const Model& model) {
    auto store = std::make_unique<EdgeStore>();
    for (const Edge& e : net.edges) {
        // Each edge goes through its text form, so reading and converting are compared along with
        // the search. Edges are stored in network order, which matters where routes tie.
        EdgeLine line{};
        read_edge_line(line_text(std::to_string(e.tail) + " " + std::to_string(e.head) + " " +
                                 std::to_string(e.capacity) + " " + e.coefficient_text),
                       line);
        store_edge(*store, line);
    }
    // Set once all edges are stored and before the marking. The matching step for the end node
    // waits until the marking is done.
    store->in_head[net.start] = NO_RECORD;
    auto reach = std::make_unique<Reach>();
    mark_nodes_reaching_end(*store, net.end, *reach);
    // The arrays are indexed by node number, so the comparison starts at 1 and entry 0 is left
    // out.
    for (int i = 1; i <= net.node_count; ++i) {
        if (reach->reaches_end[i] != model.reaches_end[size_t(i)])
            return "mark of node " + std::to_string(i);
    }
    // The marks already agree here. What is left to check is the model's decision not to search,
    // which is right only when the start is unmarked.
    if (!model.searched) return reach->reaches_end[net.start] ? "start marked" : "";

    store->out_head[net.end] = NO_RECORD;
    auto labels = std::make_unique<Labels>();
    Progress progress;
    MemoryPlatform quiet;
    std::optional<Stop> stopped;
    // A runtime stop leaves the search as an exception. It is kept rather than reported at once,
    // because the model may expect the very same stop.
    try {
        search_routes(*store, *reach, net.start, *labels, progress, quiet);
    } catch (const Stop& s) {
        stopped = s;
    }
    // a stop of the model after the search (value, route) is no stop of it
    const bool model_in_search = model.stop && !model::after_the_search(*model.stop);
    if (stopped.has_value() != model_in_search) {
        return stopped ? "search stopped with " + std::to_string(stopped->status)
                       : "search did not stop";
    }
    // Two stops agree when status and place are equal. The labels reached by then are not
    // compared.
    if (stopped) {
        if (stopped->status != model.stop->status || stopped->site != model.stop->site) {
            return "search stop " + std::to_string(stopped->status) + " at " +
                   std::to_string(unsigned(stopped->site)) + ", model " +
                   std::to_string(model.stop->status) + " at " +
                   std::to_string(unsigned(model.stop->site));
        }
        return "";
    }
    for (int i = 1; i <= net.node_count; ++i) {
        const size_t v = size_t(i);
        const int16_t p = labels->predecessor[i];
        const uint16_t q = labels->bottleneck[i];
        const Real k = labels->product[i];
        // Nodes the search never reached are compared too, so the model must give them the same
        // initial label as the program.
        if (p != model.predecessor[v] || q != model.bottleneck[v] ||
            hex(k) != hex(model.product[v])) {
            return "label of node " + std::to_string(i) + ": (" + std::to_string(p) + ", " +
                   std::to_string(q) + ", " + hex(k) + "), model (" +
                   std::to_string(model.predecessor[v]) + ", " +
                   std::to_string(model.bottleneck[v]) + ", " + hex(model.product[v]) + ")";
        }
    }
    return "";
}

// Compares what a whole run leaves behind: status, console text and output file. Status comes
// first, since a wrong one makes the other two differ as well.
std::string compare_run(const Network& net, const Model& model) {
    const Outcome o = run_in_process(net.text());
    const int status = model.stop ? model.stop->status : 0;
    const std::string console =
        model.stop ? stop_message(model.stop->status, model.stop->site) : "";
    // After a stop the output file must be empty, whatever text the model had built by then.
    const std::string out = model.stop ? "" : model.out;
    if (o.status != status)
        return "status " + std::to_string(o.status) + ", model " + std::to_string(status);
    if (o.console != console) return "console " + o.console + ", model " + console;
    if (o.out != out) return "network.out \"" + o.out + "\", model \"" + out + "\"";
    return "";
}

TEST(ReferenceModel, LabelsAndWholeRunsAgree) {
    constexpr int PER_FLAVOUR = 4000;
    for (const Flavour& fl : flavours()) {
        int routes = 0, unreachable = 0;
        std::map<int, int> stops;
        for (int i = 0; i < PER_FLAVOUR; ++i) {
            // Every network has its own generator, seeded from its number alone, so a reported
            // number can be rebuilt without running those before it. The largest seed, for 3999,
            // is 3999012014 and still fits 32 bits, so no two numbers share one.
            Rng rng(1000003u * uint32_t(i) + 17u);
            const Network net = random_network(rng, fl);
            Model model(net);
            model.run();
            std::string diff = compare_labels(net, model);
            // The whole run is compared only when the labels agree, so the message names the
            // earliest difference found.
            if (diff.empty()) diff = compare_run(net, model);
            if (!diff.empty()) {
                ADD_FAILURE() << fl.name << " network " << i << ": " << diff << "\ninput:\n"
                              << net.text();
                // Ends this flavour only; the next ones still run. The route count below may then
                // fall short as well, as a consequence of this failure.
                break;
            }
            // A stop after the search counts as a stop here, not as a route.
            if (model.stop) {
                ++stops[model.stop->status];
            } else if (model.searched) {
                ++routes;
            } else {
                ++unreachable;
            }
        }
        // the mix must exercise the search, not only the "0 0" outcome
        EXPECT_GT(routes, PER_FLAVOUR / 4) << fl.name;
        std::printf("%-10s %d networks: %d routes, %d unreachable, stops:", fl.name, PER_FLAVOUR,
                    routes, unreachable);
        for (const auto& [status, count] : stops) std::printf(" %d x %d", count, status);
        std::printf("\n");
    }
}

// ---------------------------------------------------------------------------
// Properties of every run, on inputs with malformed numbers

struct Token {
    std::string text;
    int32_t value;  // what the integer conversion gives
};

// A generated input and what its numbers convert to.
struct Input {
    std::string text;
    bool sound = true;  // every node number a valid index, no line shifted
    // Set when a non-zero edge count is written so that it reads as 0; a normal end is then a
    // failure.
    bool m_lost = false;
    int32_t C = 0, D = 0;
    // The converted node values in input order, bad ones included.
    std::vector<std::pair<int32_t, int32_t>> edges;
};

// About 4 in 100 tokens come from the list of odd texts, whose values all lie outside 1..1000. The
// others are valid nodes in several spellings, and `value` must stay what the program's conversion
// makes of `text`.
Token node_token(Rng& rng, int n) {
    const int v = pick(rng, 1, n);
    if (chance(rng, 4))
        return pick(rng, std::vector<Token>{
                             {"0", 0}, {"x", 0}, {"1001", 1001}, {"-1", -1}, {"", 0}, {"1.", 0}});
    switch (pick(rng, 0, 9)) {
        case 0: {
            char s[16];
            std::snprintf(s, sizeof s, "$%X", unsigned(v));
            return {s, v};
        }
        case 1: return {"+" + std::to_string(v), v};
        // With n at most 8 this is at most 9. It stays a valid node because the properties test
        // against 1000, not against N.
        case 2: return {std::to_string(n + 1), n + 1};  // above N, still an index
        default: return {std::to_string(v), v};
    }
}

// No expected value is returned, because the properties never look at capacities. An empty text
// shifts only what follows the two nodes, so the input stays sound.
std::string capacity_text(Rng& rng) {
    if (chance(rng, 3)) return pick(rng, std::vector<std::string>{"65536", "-1", "99999"});
    return pick(rng, std::vector<std::string>{"0", "1", "5", "10", "10", "20", "65535", "$ff",
                                              "1.5", "", "007"});
}

// Well-formed and malformed texts mixed. A repeated entry is drawn more often: "1" has 2 chances
// in 22.
const std::vector<std::string> COEFFICIENT_TEXTS = {
    "1",  "1",    "0.5", "0.25", "2",     "-1",   "0",      "-0.5", "1.5",  "0.1",   ".5",
    "5.", "1e$A", "1,5", ".",    "3E-39", "1E38", "-2.5E3", "x",    "1E-5", "0.999", "1e20"};

// The bounds are fixed and do not depend on N; 1001 among the odd tokens is the first value above
// them.
bool valid_node(int32_t v) { return v >= 1 && v <= 1000; }

// Writes the text and notes alongside what its numbers convert to, so the checks need no parser of
// their own. Any new malformed form must also update `sound` or `m_lost`.
Input random_input(Rng& rng) {
    Input in;
    const int n = pick(rng, 1, 8);
    const int m = pick(rng, 0, 14);
    std::string first;
    switch (pick(rng, 0, 9)) {
        // The input stays sound, since no property depends on N.
        case 0: first = "x " + std::to_string(m); break;  // N reads as 0
        case 1: {
            char s[16];
            std::snprintf(s, sizeof s, "%d $%X", n, unsigned(m));
            first = s;
            break;
        }
        case 2:  // the count is malformed and reads as 0
            first = std::to_string(n) + " " + std::to_string(m) + "x";
            // With m = 0 the text "0x" still reads as the true count, so nothing is lost.
            in.m_lost = m > 0;
            break;
        default: first = std::to_string(n) + " " + std::to_string(m); break;
    }
    in.text = first + "\r\n";
    // An empty node token inside an edge line is no missing number: the
    // blanks around it run together and the later numbers move up.
    auto edge_node = [&rng, n] {
        Token t = node_token(rng, n);
        while (t.text.empty()) t = node_token(rng, n);
        return t;
    };
    for (int i = 0; i < m; ++i) {
        const Token a = edge_node();
        const Token b = edge_node();
        if (!valid_node(a.value) || !valid_node(b.value)) in.sound = false;
        // Recorded even if the line is shifted below; `sound` is then false and the edges are not
        // consulted.
        in.edges.emplace_back(a.value, b.value);
        auto gap = [&rng] { return chance(rng, 15) ? std::string("  ") : std::string(" "); };
        std::string line = a.text + gap() + b.text + gap() + capacity_text(rng) + gap() +
                           pick(rng, COEFFICIENT_TEXTS);
        if (chance(rng, 5)) line += " ";  // the coefficient reads as 0
        if (chance(rng, 3)) {
            line = " " + line;  // every number moves one place on
            in.sound = false;
        }
        in.text += line + "\r\n";
    }
    const Token c = node_token(rng, n);
    // Copying the first token makes start equal to end more often than chance would. Empty tokens
    // are allowed on this line: they count as 0, which makes the input unsound.
    const Token d = chance(rng, 10) ? c : node_token(rng, n);
    in.C = c.value;
    in.D = d.value;
    if (!valid_node(c.value) || !valid_node(d.value)) in.sound = false;
    in.text += c.text + " " + d.text + "\r\n";
    return in;
}

// Walks the edges from `from` with a stack. A node is pushed only when first seen, so cycles end,
// and a node reaches itself without any edge.
bool reaches(const Input& in, int32_t from, int32_t to) {
    std::set<int32_t> seen{from};
    std::vector<int32_t> work{from};
    while (!work.empty()) {
        const int32_t x = work.back();
        work.pop_back();
        if (x == to) return true;
        for (const auto& [a, b] : in.edges) {
            if (a == x && seen.insert(b).second) work.push_back(b);
        }
    }
    return false;
}

// Empty when the outcome of a run of `in` has every property it must have.
std::string check_properties(const Input& in, const Outcome& o) {
    static const std::set<int> legal = {0, 201, 202, 205};
    if (!legal.count(o.status)) return "status " + std::to_string(o.status);
    // The output file must exist even after a stop, when it has to be empty.
    if (!o.out_exists) return "no network.out";
    if (o.status != 0) {
        // The address is checked for its form only; its value is compared where a model of the run
        // is at hand.
        static const std::regex form("Runtime error ([0-9]{3}) at 0000:[0-9A-F]{4}\\.\r\n");
        std::smatch mt;
        if (!std::regex_match(o.console, mt, form)) return "message " + o.console;
        if (std::stoi(mt[1].str()) != o.status) return "message digits " + o.console;
        if (!o.out.empty()) return "network.out not empty after a stop";
        return "";
    }
    if (!o.console.empty()) return "console text on a normal end";
    if (in.m_lost && !in.edges.empty()) return "normal end with the edge count lost";
    // This works one way only: an unsound input must stop, but a sound one may stop too.
    if (!in.sound) return "normal end with a bad node number";
    // Allowed only when the end cannot be reached. Start equal to end must give a route or a stop
    // instead.
    if (o.out == "0 0\r\n") {
        if (in.C != in.D && reaches(in, in.C, in.D)) return "\"0 0\" but the end is reachable";
        if (in.C == in.D) return "\"0 0\" with start equal to end";
        return "";
    }
    // Each node is followed by a blank and nothing comes after the last one, as in "1.500000
    // 3\r\n1 4 2 ". The value is checked for its form only.
    static const std::regex form("-?[0-9]+\\.[0-9]{6} ([0-9]+)\r\n((?:[0-9]+ )+)");
    std::smatch mt;
    if (!std::regex_match(o.out, mt, form)) return "network.out form";
    std::vector<int32_t> route;
    const std::string nodes = mt[2].str();
    // The form guarantees a blank after each number, so the search for it cannot fail. For "1 4 2
    // " the cuts start at 0, 2 and 4, and the loop ends at 6.
    for (size_t at = 0; at < nodes.size();) {
        const size_t blank = nodes.find(' ', at);
        route.push_back(std::stoi(nodes.substr(at, blank - at)));
        at = blank + 1;
    }
    if (std::to_string(route.size()) != mt[1].str()) return "count differs from the route";
    if (route.front() != in.C || route.back() != in.D) return "route does not run from C to D";
    // A route of one node has no step to check. Parallel edges are not told apart, as only the two
    // node numbers are compared.
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        const std::pair<int32_t, int32_t> step{route[i], route[i + 1]};
        if (std::find(in.edges.begin(), in.edges.end(), step) == in.edges.end())
            return "route step " + std::to_string(step.first) + " " + std::to_string(step.second) +
                   " is no edge";
    }
    return "";
}

bool same(const Outcome& a, const Outcome& b) {
    return a.status == b.status && a.console == b.console && a.out_exists == b.out_exists &&
           a.out == b.out;
}

TEST(Properties, EveryRunKeepsTheRules) {
    constexpr int RUNS = 3000;
    constexpr int BINARY_RUNS = 200;
    std::map<int, int> statuses;
    for (int i = 0; i < RUNS; ++i) {
        // One generator per input, as in the model test, so a failing number can be rebuilt alone.
        Rng rng(7919u * uint32_t(i) + 3u);
        const Input in = random_input(rng);
        const Outcome o = run_in_process(in.text);
        ++statuses[o.status];
        std::string problem = check_properties(in, o);
        if (problem.empty()) {
            // The input ends with a line break, so the added text starts on a new line and cannot
            // alter the last one.
            const Outcome more = run_in_process(in.text + "1 2 3 4\r\n\r\n9 9\r\n" + in.text);
            if (!same(o, more)) problem = "lines after the last line change the outcome";
        }
        // Only the first 200 inputs are also given to the built program, and only when the
        // in-process run showed no problem.
        if (problem.empty() && i < BINARY_RUNS) {
            const Outcome bin = run_binary(in.text);
            if (!same(o, bin)) problem = "the built program gives another outcome";
        }
        if (!problem.empty()) {
            ADD_FAILURE() << "input " << i << ": " << problem << "\ninput:\n" << in.text;
            break;
        }
    }
    // every kind of outcome occurs
    EXPECT_GT(statuses[0], RUNS / 10);
    // Reading a status that never came up inserts it with count 0, so the check fails as it should
    // and the status is still printed below. An early break above can also leave these counts
    // short.
    EXPECT_GT(statuses[201], RUNS / 10);
    EXPECT_GT(statuses[205], 0);
    for (const auto& [status, count] : statuses) std::printf("status %d: %d runs\n", status, count);
}

}  // namespace
}  // namespace net::test
