// network-check's explanation of the answer: the printed route, whether it
// earned its value, the best simple route, the trace and the picture, on a
// table of networks worked by hand; then the same against whole runs and a
// plain enumeration of every simple route of generated files; then the
// command's conveniences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "check/check.h"
#include "fault_job_files.h"
#include "input/convert.h"
#include "real/order.h"
#include "real/real.h"
#include "render/picture.h"
#include "support.h"

namespace net::test {
namespace {

using check::Report;

// ---------------------------------------------------------------------------
// Networks worked by hand.

// The two orderings of the README: the same four edges, start 1, end 3.
const std::string ORDER_1 =
    crlf_lines({"4 4", "1 2 10 1", "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"});
const std::string ORDER_2 =
    crlf_lines({"4 4", "1 4 100 0.2", "4 2 100 1", "1 2 10 1", "2 3 5 1", "1 3"});

const std::string BEHIND_TWO =
    crlf_lines({"6 8", "2 5 100 1", "5 6 100 2", "6 5 100 0.4", "5 3 1 1", "1 2 10 1",
                "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"});

struct Hand {
    const char* label;
    std::string input;
    uint64_t budget;
    std::string route;  // the summary's nodes
    std::string value;  // the printed value
    // the disagreement: "relabelled node / edge line / taken by / worth", "" for none
    std::string disagreement;
    // the better route: "nodes / edge lines / value / differing node / its label's line", ""
    std::string better;
    bool decided;
    int exit;
};

std::string lines_of(const std::vector<int32_t>& lines) {
    std::string s;
    for (const int32_t k : lines) s.append(s.empty() ? "" : ",").append(std::to_string(k));
    return s;
}

std::string nodes_of(const std::vector<int16_t>& nodes) {
    std::string s;
    for (const int16_t v : nodes) s.append(s.empty() ? "" : " ").append(std::to_string(v));
    return s;
}

const std::vector<Hand>& hand_cases() {
    constexpr uint64_t FULL = check::DEFAULT_ROUTE_BUDGET;
    static const std::vector<Hand> all = {
        // 1->4 is tried first: node 2 keeps 1 4 2 (20) over 1 2 (10); 1 2 3 is worth 5
        {"README, first ordering", ORDER_1, FULL, "1 4 2 3", "1.000000", "",
         "1 2 3 / 1,4 / 5.000000 / 2 / 3", true, 0},
        // 1->2 first: 3 takes 5 through 1 2, then 2 is relabelled from 4 (edge line 2)
        {"README, second ordering", ORDER_2, FULL, "1 4 2 3", "5.000000", "2 / 2 / 3 / 1.000000",
         "", true, 1},
        // node 2 keeps 1 4 2 (0.1 x 10 = 1) over 1 2 (-10); through 2 -> 3 (-1) the
        // kept label gives -1, the other +10
        {"negative coefficient",
         crlf_lines({"4 4", "1 2 10 -1", "1 4 10 0.1", "4 2 10 1", "2 3 10 -1", "1 3"}), FULL,
         "1 4 2 3", "-1.000000", "", "1 2 3 / 1,4 / 10.000000 / 2 / 3", true, 0},
        // the same nodes by the other parallel line: 1 2 by line 2 (20) beats line 1 (10)
        {"parallel edge lines", crlf_lines({"3 3", "1 2 10 1", "1 2 100 0.2", "2 3 5 1", "1 3"}),
         FULL, "1 2 3 over edge lines 2, 3", "1.000000", "", "1 2 3 / 1,3 / 5.000000 / 2 / 2", true,
         0},
        // node 3 keeps 1 2 3 (1000 x 0.1 = 100) over 1 3 (10); the last line's capacity 5
        // and coefficient 1E10 make the kept label worth 5E9, the other 5E10: a partial
        // route worth 10 must not be cut against 5E9
        {"a coefficient above 1 after the cut",
         crlf_lines({"4 4", "1 3 10 1", "1 2 1000 0.1", "2 3 1000 1", "3 4 5 1E10", "1 4"}), FULL,
         "1 2 3 4", "5000000000.000000", "", "1 3 4 / 1,4 / 50000000000.000000 / 3 / 3", true, 0},
        // 2 -> 3 -> 2 -> ... : every simple route is searched, none beats 10
        {"a cycle, nothing better",
         crlf_lines({"3 4", "1 2 10 1", "2 3 10 0.5", "3 2 10 0.5", "2 3 10 1", "1 3"}), FULL,
         "1 2 3 over edge lines 1, 4", "10.000000", "", "", true, 0},
        {"route of one node", crlf_lines({"2 1", "1 2 5 1", "2 2"}), FULL, "2", "65535.000000", "",
         "", true, 0},
        // README's first ordering with a cycle behind node 2 whose coefficient 2 keeps its
        // bound above 5: looked at are 1-2, 1-4, 2-3 (5, better), 2-5, 5-6, 6-5 (back onto the
        // route, a step all the same), and 5-3 would be the seventh
        {"budget runs out after the better route", BEHIND_TWO, 6, "1 4 2 3", "1.000000", "",
         "1 2 3 / 5,8 / 5.000000 / 2 / 7", false, 0},
        {"budget of seven is enough", BEHIND_TWO, 7, "1 4 2 3", "1.000000", "",
         "1 2 3 / 5,8 / 5.000000 / 2 / 7", true, 0},
        {"budget runs out before it", ORDER_1, 2, "1 4 2 3", "1.000000", "", "", false, 0},
        // 1E38 x 1E38 overflows on 1 2 3: the only better route has no value
        {"a route whose product overflows has no value",
         crlf_lines({"3 3", "1 2 1 1E38", "2 3 1 1E-38", "1 3 1 0.5", "1 3"}), FULL, "1 2 3",
         "1.000000", "", "", true, 0},
    };
    return all;
}

std::string disagreement_of(const Report& r) {
    if (!r.explanation.disagreement) return "";
    const check::Disagreement& d = *r.explanation.disagreement;
    return std::to_string(d.relabelled) + " / " + std::to_string(d.line) + " / " +
           std::to_string(d.taken_by) + " / " + (d.worth ? check::value_text(*d.worth) : "none");
}

std::string better_of(const Report& r) {
    if (!r.explanation.best.better) return "";
    const check::BetterRoute& b = *r.explanation.best.better;
    return nodes_of(b.route.nodes) + " / " + lines_of(b.route.lines) + " / " +
           check::value_text(b.value) + " / " + std::to_string(b.differs) + " / " +
           std::to_string(b.label.line);
}

TEST(ExplainTable, RouteDisagreementAndBetterRoute) {
    for (const Hand& h : hand_cases()) {
        SCOPED_TRACE(h.label);
        check::AnswerOptions options;
        options.route_budget = h.budget;
        const Report r = check::check_input(h.input, options);
        EXPECT_EQ(r.summary.text.substr(r.summary.text.rfind(": ") + 2), h.route);
        EXPECT_NE(r.summary.text.find("value " + h.value + ":"), std::string::npos)
            << r.summary.text;
        EXPECT_EQ(disagreement_of(r), h.disagreement);
        EXPECT_EQ(better_of(r), h.better);
        EXPECT_EQ(r.explanation.best.decided, h.decided);
        EXPECT_EQ(check::exit_status(r), h.exit);
    }
}

TEST(ExplainTable, TheWordsOfTheWarningAndTheNotes) {
    const std::string second = check::format_report(check::check_input(ORDER_2), "f");
    EXPECT_NE(second.find("f:3:1: warning: the printed route 1 4 2 3 did not earn the value "
                          "5.000000: node 2 took a new label from edge line 2 (4 -> 2) after "
                          "node 3 had taken its label from it; along edge lines 1, 2, 4, those "
                          "of the final labels, the printed route is worth 1.000000 "
                          "[route-not-earned]\n"),
              std::string::npos)
        << second;
    const std::string first = check::format_report(check::check_input(ORDER_1), "f");
    EXPECT_NE(first.find("f:6:1: note: the best route 1 2 3 over edge lines 1, 4, value "
                         "5.000000, beats the answer 1.000000; node 2 keeps the label edge line "
                         "3 (4 -> 2) gave it (bottleneck 100, product 0.2, value 20.000000), "
                         "not the route's own there (bottleneck 10, product 1.0, value "
                         "10.000000): worth at least what the route had earned there"),
              std::string::npos)
        << first;
    check::AnswerOptions small;
    small.route_budget = 2;
    const std::string undecided = check::format_report(check::check_input(ORDER_1, small), "f");
    EXPECT_NE(undecided.find(
                  "note: the best route was not decided: the search over the simple "
                  "routes ran out of its budget of 2 steps (--route-budget); no simple route is "
                  "worth more than "),
              std::string::npos)
        << undecided;
    EXPECT_EQ(undecided.find("the best route 1"), std::string::npos) << undecided;
    // a budget of no routes: no search, and no word of one
    check::AnswerOptions none;
    none.route_budget = 0;
    const Report unsearched = check::check_input(ORDER_1, none);
    EXPECT_FALSE(unsearched.explanation.best.done);
    EXPECT_EQ(check::format_report(unsearched, "f").find("best route"), std::string::npos);
    // the first ordering with 1 -> 2 worth a little more: two values that print alike
    const std::string close = check::format_report(
        check::check_input(
            crlf_lines({"4 4", "1 2 10 0.20000001", "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"})),
        "f");
    EXPECT_NE(close.find("value 1.000000, beats the answer 1.000000 by less than the printed "
                         "digits show (1.00000005 against 1.0); node 2"),
              std::string::npos)
        << close;
}

// ---------------------------------------------------------------------------
// The trace.

TEST(ExplainTrace, EveryNewLabelInOrderAndTheLimit) {
    check::AnswerOptions options;
    options.trace = true;
    const Report r = check::check_input(ORDER_2, options);
    // line 3 (1->2), line 4 (2->3), line 1 (1->4), line 2 (4->2); 4->2 relabels 2
    const std::string want =
        "f: trace: node 2 takes a new label from edge line 3: value 10.000000, depth 2\n"
        "f: trace: node 3 takes a new label from edge line 4: value 5.000000, depth 3\n"
        "f: trace: node 4 takes a new label from edge line 1: value 20.000000, depth 2\n"
        "f: trace: node 2 takes a new label from edge line 2: value 20.000000, depth 3\n";
    EXPECT_NE(check::format_report(r, "f", {true}).find(want), std::string::npos)
        << check::format_report(r, "f", {true});
    EXPECT_EQ(check::format_report(r, "f", {false}).find("trace:"), std::string::npos);

    options.trace_limit = 1;
    const std::string cut = check::format_report(check::check_input(ORDER_2, options), "f", {true});
    EXPECT_NE(cut.find("f: trace: node 2 takes a new label from edge line 3: value 10.000000, "
                       "depth 2\nf: trace: 3 more new labels left out (--trace-limit)\n"),
              std::string::npos)
        << cut;
    options.trace_limit = 3;
    const std::string one = check::format_report(check::check_input(ORDER_2, options), "f", {true});
    EXPECT_NE(one.find("\nf: trace: 1 more new label left out (--trace-limit)\n"),
              std::string::npos)
        << one;
}

// ---------------------------------------------------------------------------
// The picture.

struct Drawn {
    int status = -1;
    std::string svg;
    std::string err;
};

// The DOT text rendered by Graphviz's dot into SVG.
Drawn render(const std::string& dot) {
    TempDir dir;
    write_file(dir.file("g.dot"), dot);
    Drawn d;
    d.status = wait_exit(spawn(dir.path(), "/bin/sh", "sh", {"-c", "dot -Tsvg g.dot"},
                               dir.file("svg"), dir.file("err")))
                   .status;
    d.svg = read_file(dir.file("svg"));
    d.err = read_file(dir.file("err"));
    return d;
}

// The drawn pieces of an SVG: each edge's title and the rest of its
// group, then the nodes', in the order they are drawn.
struct SvgGroup {
    bool edge;
    std::string title;
    std::string body;
};

std::vector<SvgGroup> svg_groups(const std::string& svg) {
    std::vector<SvgGroup> groups;
    const std::regex group(
        "<g id=\"(edge|node)[0-9]+\" class=\"(edge|node)\">\n<title>([^<]*)</title>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), group), end; it != end; ++it) {
        const size_t from = size_t(it->position() + it->length());
        const size_t to = svg.find("</g>", from);
        groups.push_back(SvgGroup{(*it)[2] == "edge", (*it)[3], svg.substr(from, to - from)});
    }
    return groups;
}

// The edge lines of an SVG drawn in this colour, as "tail->head", in the
// order of their lines.  Each line is drawn as two edges through its label,
// "tail->line K" and "line K->head" (an edge of two colours as one path of
// each); `dashed` asks for the dashed ones only.
std::vector<std::string> svg_edges(const std::string& svg, const std::string& colour,
                                   bool dashed = false) {
    std::map<int, std::string> tail;
    std::map<int, std::string> head;
    std::set<int> coloured;
    const std::regex half("(.+)&#45;&gt;(.+)");
    const std::string stroke = "<path fill=\"none\" stroke=\"" + colour + "\"";
    for (const SvgGroup& g : svg_groups(svg)) {
        std::smatch m;
        if (!g.edge || !std::regex_match(g.title, m, half)) continue;
        const bool into_label = m[2].str().rfind("line ", 0) == 0;
        const int line = std::stoi((into_label ? m[2] : m[1]).str().substr(5));
        (into_label ? tail : head)[line] = (into_label ? m[1] : m[2]).str();
        const size_t at = g.body.find(stroke);
        if (at != std::string::npos &&
            (!dashed || g.body.find("stroke-dasharray", at) < g.body.find("/>", at)))
            coloured.insert(line);
    }
    std::vector<std::string> found;
    for (const int line : coloured) found.push_back(tail[line] + "->" + head[line]);
    return found;
}

using Edges = std::vector<std::string>;

check::AnswerOptions drawing(const std::string& name) {
    check::AnswerOptions options;
    options.dot = true;
    options.name = name;
    return options;
}

// The file checked with `options`, and its picture drawn from the report.
std::string picture_of(std::string_view input, const check::AnswerOptions& options) {
    return check::draw_picture(check::check_input(input, options), options);
}

// What each colour of the picture marks, and the legend's words for it.
struct Picture {
    const char* label;
    std::string input;
    std::vector<std::pair<std::string, Edges>> colours;  // "blue dashed": the dashed ones
    std::vector<std::string> legend;
};

TEST(ExplainDot, EachColourMarksWhatItsLegendSays) {
    const std::vector<Picture> pictures = {
        {"a better route",
         ORDER_1,
         {{"blue", {"1->4", "4->2", "2->3"}}, {"red", {"1->2", "2->3"}}, {"black", {}}},
         {"the printed route 1 4 2 3, value 1.000000", "the best route 1 2 3, value 5.000000"}},
        {"a printed route that did not earn its value",
         ORDER_2,
         {{"blue dashed", {"1->4"}},
          {"blue", {"1->4", "2->3"}},
          {"darkorange", {"4->2"}},
          {"forestgreen", {"1->2", "2->3"}},
          {"black", {}}},
         {"the printed route 1 4 2 3, value 5.000000, which it did not earn: along the edge "
          "lines of its nodes' final labels it is worth 1.000000",
          "edge line 2, on the printed route, gave node 2 a new label after node 3 had taken "
          "its label from it",
          "the route 1 2 3 over edge lines 3, 4, which earned the printed value"}},
        {"a chain of predecessors that never comes back",
         crlf_lines({"4 4", "1 2 10 -1", "2 4 10 1", "2 3 10 -1", "3 2 10 1", "1 4"}),
         {{"purple", {"2->4", "2->3"}},
          {"darkorange", {"3->2"}},
          {"blue", {}},
          {"red", {"1->2", "2->4"}}},
         {"the run stops with 201 (Runtime error 201 at 0000:0295.)",
          "the chain of predecessors from the end node, into the cycle 2 3 2",
          "edge line 4, in the chain, gave node 2 its last label, which closed the cycle",
          "the best route, where network prints none, 1 2 4, value -10.000000"}},
        {"nodes the search never visits",
         crlf_lines({"5 4", "1 2 10 1", "2 3 10 1", "1 4 10 1", "5 2 10 1", "1 3"}),
         {{"blue", {"1->2", "2->3"}}},
         {"where the search never goes"}},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.label);
        const std::string dot = picture_of(p.input, drawing(p.label));
        const Drawn d = render(dot);
        ASSERT_EQ(d.status, 0) << "dot (Debian package graphviz) must be installed: " << d.err;
        for (const auto& [colour, edges] : p.colours) {
            const size_t blank = colour.find(' ');
            EXPECT_EQ(svg_edges(d.svg, colour.substr(0, blank), blank != std::string::npos), edges)
                << colour;
        }
        for (const std::string& words : p.legend)
            EXPECT_NE(dot.find(">" + words + "<"), std::string::npos) << words << "\n" << dot;
        // every colour drawn on an edge has its row in the legend, and so has a dashed line
        for (const char* colour :
             {"blue", "red", "purple", "darkorange", "gray50", "forestgreen"}) {
            const bool drawn = dot.find(std::string("color=") + colour) != std::string::npos ||
                               dot.find(std::string("color=\"") + colour) != std::string::npos ||
                               dot.find(std::string(":") + colour) != std::string::npos;
            const bool told =
                dot.find(std::string("COLOR=\"") + colour + "\"><B>") != std::string::npos;
            EXPECT_EQ(told, drawn) << colour << "\n" << dot;
        }
        EXPECT_EQ(dot.find("style=dashed];") != std::string::npos ||
                      dot.find("style=dashed]") != std::string::npos,
                  dot.find(", dashed</B>") != std::string::npos)
            << dot;
    }
}

TEST(ExplainDot, TheValuesAndTheProgramsDigits) {
    const std::string dot = picture_of(ORDER_1, drawing("order 1"));
    // an edge line's capacity and coefficient in the program's digits, never the file's text
    EXPECT_NE(dot.find("[label=\"100 x 0.2\\nedge line 2\""), std::string::npos) << dot;
    // each node the search labelled with the value it was left with; the start has none
    EXPECT_NE(dot.find("\"4\" [label=\"4\\n20.000000\"]"), std::string::npos) << dot;
    EXPECT_NE(dot.find("\"3\" [label=\"end 3\\n1.000000\", peripheries=2]"), std::string::npos);
    EXPECT_NE(dot.find("\"1\" [label=\"start 1\", shape=box]"), std::string::npos);
}

// A network of crossing edges: the start node on top, and nothing drawn
// over a label: every edge is drawn before the first node, and every label
// is a node filled white.
TEST(ExplainDot, TheStartOnTopAndNoLabelDrawnOver) {
    std::string input = "9 16\r\n";
    for (const char* edge :
         {"9 1 5 1", "2 9 5 1", "1 3 5 1", "1 4 5 1", "3 5 5 1", "4 5 5 1", "5 6 5 1", "6 2 5 1",
          "2 7 5 1", "7 8 5 1", "3 8 5 1", "8 4 5 1", "6 3 5 1", "4 7 5 1", "7 9 5 1", "5 9 5 1"})
        input += std::string(edge) + "\r\n";
    input += "2 8\r\n";
    const Drawn d = render(picture_of(input, drawing("crossing")));
    ASSERT_EQ(d.status, 0) << d.err;
    const std::vector<SvgGroup> groups = svg_groups(d.svg);
    const auto first_node =
        std::find_if(groups.begin(), groups.end(), [](const SvgGroup& g) { return !g.edge; });
    EXPECT_TRUE(std::none_of(first_node, groups.end(), [](const SvgGroup& g) { return g.edge; }));
    const std::regex baseline("\\by=\"(-?[0-9.]+)\"");
    std::map<std::string, double> y;
    int labels = 0;
    for (auto g = first_node; g != groups.end(); ++g) {
        if (g->title.rfind("line ", 0) == 0) {
            ++labels;
            EXPECT_EQ(g->body.rfind("\n<polygon fill=\"white\"", 0), 0u) << g->body;
        }
        // the height of the node's first line of text; SVG's y grows downwards
        std::smatch m;
        if (std::regex_search(g->body, m, baseline)) y[g->title] = std::stod(m[1]);
    }
    EXPECT_EQ(labels, 16);
    ASSERT_EQ(y.count("2"), 1u);
    const double start = y.at("2");
    for (const auto& [node, at] : y) {
        if (node != "2" && node.rfind("line ", 0) != 0) {
            EXPECT_GT(at, start) << node;
        }
    }
}

TEST(ExplainDot, NodesTheSearchNeverVisitsStandApart) {
    // 4 cannot reach the end node 3; 5 reaches it but no route from 1 reaches 5
    const std::string dot =
        picture_of(crlf_lines({"5 4", "1 2 10 1", "2 3 10 1", "1 4 10 1", "5 2 10 1", "1 3"}),
                   drawing("apart"));
    const size_t unreaching = dot.find("subgraph cluster_unreaching");
    const size_t unreached = dot.find("subgraph cluster_unreached");
    ASSERT_NE(unreaching, std::string::npos) << dot;
    ASSERT_NE(unreached, std::string::npos) << dot;
    EXPECT_LT(dot.find("\"2\" [label=\"2\\n10.000000\"]"), unreaching);
    const std::string grey = ", color=gray50, fontcolor=gray50]";
    EXPECT_GT(dot.find("\"4\" [label=\"4\"" + grey), unreaching);
    EXPECT_LT(dot.find("\"4\" [label=\"4\"" + grey), unreached);
    EXPECT_GT(dot.find("\"5\" [label=\"5\"" + grey), unreached);
    const Drawn d = render(dot);
    ASSERT_EQ(d.status, 0) << d.err;
    // gray50, as SVG writes it
    EXPECT_EQ(svg_edges(d.svg, "#7f7f7f"), (Edges{"1->4", "5->2"}));
    EXPECT_EQ(svg_edges(d.svg, "blue"), (Edges{"1->2", "2->3"}));
}

TEST(ExplainDot, AHostileFileNameAddsNothing) {
    const std::string hostile = "a\"];\n  \"1\" -> \"3\" [color=red];\n  x [label=<\\\"\xC3\xA9&";
    const std::string dot = picture_of(TYPICAL, drawing(hostile));
    const Drawn d = render(dot);
    ASSERT_EQ(d.status, 0) << d.err << dot;
    EXPECT_EQ(svg_edges(d.svg, "red").size(), 0u) << d.svg;
    EXPECT_EQ(svg_edges(d.svg, "blue").size(), 2u) << d.svg;
    // the name is the legend's first line, its bytes escaped as in the findings
    EXPECT_NE(d.svg.find(">a&quot;];\\n &#160;&quot;1&quot; &#45;&gt; &quot;3&quot; "
                         "[color=red];\\n &#160;x [label=&lt;\\\\&quot;\\xC3\\xA9&amp;</text>"),
              std::string::npos)
        << d.svg;
}

// A last line may name any number: one that is no node stops the run, and
// the picture is its title alone.
TEST(ExplainDot, ALastLineNamingNoNodeDrawsNoNode) {
    for (const char* last : {"1 -38", "-30000 2", "0 0"}) {
        SCOPED_TRACE(last);
        const check::AnswerOptions options = drawing("no node");
        const Report r = check::check_input(crlf_lines({"3 0", last}), options);
        EXPECT_EQ(r.summary.outcome, check::Outcome::STOP);
        const std::string dot = check::draw_picture(r, options);
        EXPECT_NE(dot.find("no node: the run stops while reading"), std::string::npos) << dot;
        EXPECT_EQ(dot.find("[label"), std::string::npos) << dot;
        EXPECT_EQ(render(dot).status, 0);
    }
}

// A run the budget cuts short leaves no network to draw: the picture is
// empty, not one of a network half searched.
TEST(ExplainDot, ARunNotDecidedDrawsNothing) {
    check::AnswerOptions options = drawing("cut");
    options.run_budget.expansions = PROGRESS_EVERY;
    const Report r = check::check_input(doubling_input(22), options);
    ASSERT_EQ(r.summary.outcome, check::Outcome::NOT_DECIDED);
    EXPECT_EQ(check::draw_picture(r, options), "");
}

// A stop while reading draws the line it stops at, its bytes escaped, the
// place marked in the colour of the cause, and why.
TEST(ExplainDot, AStopWhileReadingDrawsTheLineAndThePlace) {
    struct Row {
        const char* label;
        std::string input;
        std::string cell;  // the line's text as the picture's label holds it
    };
    const std::vector<Row> rows = {
        {"a tab in a number", crlf_lines({"3 2", "1 2\t10 1", "2 3 5 1", "1 3"}),
         "1 2<FONT COLOR=\"darkorange\"><B>\\\\t</B></FONT>10 1"},
        {"markup in the line", crlf_lines({"3 1", "1 <&\"> 5 1", "1 3"}),
         "1 <FONT COLOR=\"darkorange\"><B>&lt;</B></FONT>&amp;&quot;&gt; 5 1"},
        {"a place past the end of the line", crlf_lines({"3 1", "1 2 5 1", "1 "}),
         "1 <FONT COLOR=\"darkorange\"><B>&lt;end of line&gt;</B></FONT>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Report r = check::check_input(row.input, drawing("stop"));
        ASSERT_EQ(r.summary.outcome, check::Outcome::STOP);
        const std::string dot = check::draw_picture(r, drawing("stop"));
        EXPECT_NE(dot.find("stop: the run stops while reading, at the line below"),
                  std::string::npos)
            << dot;
        EXPECT_NE(dot.find("<FONT FACE=\"monospace\">" + row.cell + "</FONT>"), std::string::npos)
            << dot;
        EXPECT_NE(dot.find("<B>orange</B></FONT></TD><TD ALIGN=\"LEFT\">where the run stops: "),
                  std::string::npos)
            << dot;
        EXPECT_EQ(render(dot).status, 0) << dot;
    }
    // a line the text ends before has no text to show
    const std::string missing = picture_of(crlf_lines({"3 2", "1 2 5 1"}), drawing("stop"));
    EXPECT_NE(missing.find(": the text ends before this line"), std::string::npos) << missing;
}

// Above the limit: the routes and the edge lines that touch them while
// those are within the limit, else the routes alone; the title says what
// was left out, and names the limit.
TEST(ExplainDot, AboveTheLimitTheRoutesAndWhatTouchesThem) {
    // a chain 1..30 and, beside it, edges among nodes 40..60 that reach the end
    std::vector<std::string> lines;
    for (int i = 1; i < 30; ++i)
        lines.push_back(std::to_string(i) + " " + std::to_string(i + 1) + " 5 1");
    for (int i = 40; i < 60; ++i)
        lines.push_back(std::to_string(i) + " " + std::to_string(i + 1) + " 5 1");
    lines.push_back("60 30 5 1");
    std::string input = std::to_string(60) + " " + std::to_string(lines.size()) + "\r\n";
    for (const std::string& l : lines) input += l + "\r\n";
    input += "1 30\r\n";
    struct Row {
        uint64_t limit;
        std::string title;
        bool draws_60;  // the node at the other end of the one edge line that touches the route
    };
    const std::vector<Row> rows = {
        {29,
         "50 edge lines, more than 29 (--dot-limit); drawn are only the nodes of the routes and "
         "the 29 edge lines among them; 21 edge lines left out",
         false},
        {30,
         "50 edge lines, more than 30 (--dot-limit); drawn are the routes and the 30 edge lines "
         "that touch them, with their nodes; 20 edge lines left out",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        check::AnswerOptions options = drawing("big");
        options.dot_limit = row.limit;
        const std::string dot = picture_of(input, options);
        EXPECT_NE(dot.find(row.title), std::string::npos) << dot;
        EXPECT_EQ(dot.find("\"45\""), std::string::npos);
        EXPECT_EQ(dot.find("\"60\" [label") != std::string::npos, row.draws_60) << dot;
        EXPECT_EQ(render(dot).status, 0);
    }
}

// ---------------------------------------------------------------------------
// Against whole runs and a plain enumeration of every simple route.

struct EdgeLineOf {
    int tail;
    int head;
    int capacity;
    std::string coefficient;
    uint64_t image;
};

struct Generated {
    std::string text;
    int nodes;
    int start;
    int end;
    std::vector<EdgeLineOf> edges;
};

Generated generate(uint32_t seed) {
    std::mt19937 g(seed);
    const auto pick = [&g](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(g);
    };
    static const std::vector<std::string> COEFFICIENTS = {
        "1", "0.5",       "0.75", "1.25", "2",    "-1",    "-0.5", "0.1",
        "3", "0.3333333", "-2",   "0.9",  "1E10", "1E-10", "0"};
    Generated f;
    f.nodes = pick(1, 12);
    const int m = pick(0, 4 * f.nodes + 2);
    f.text = std::to_string(f.nodes) + " " + std::to_string(m) + "\r\n";
    for (int i = 0; i < m; ++i) {
        EdgeLineOf e{pick(1, f.nodes), pick(1, f.nodes), pick(0, 9) == 0 ? 65535 : pick(0, 100),
                     COEFFICIENTS[size_t(pick(0, int(COEFFICIENTS.size()) - 1))], 0};
        e.image = parse_real_image(e.coefficient.data(), e.coefficient.size());
        f.text += std::to_string(e.tail) + " " + std::to_string(e.head) + " " +
                  std::to_string(e.capacity) + " " + e.coefficient + "\r\n";
        f.edges.push_back(e);
    }
    f.start = pick(1, f.nodes);
    f.end = pick(1, f.nodes);
    if (f.end == f.start && pick(0, 9) != 0) f.end = f.nodes + 1 - f.start;  // mostly two nodes
    f.text += std::to_string(f.start) + " " + std::to_string(f.end) + "\r\n";
    return f;
}

// A route's value worked again along its edge lines (1-based), with the
// real type's operations: nullopt when a product overflows or the lines do
// not make the route.
std::optional<Real> worked(const Generated& f, const std::vector<int16_t>& nodes,
                           const std::vector<int32_t>& lines) {
    if (nodes.empty() || nodes.front() != f.start || nodes.back() != f.end ||
        lines.size() + 1 != nodes.size())
        return std::nullopt;
    int bottleneck = 65535;
    Real product = from_bits48(0x81);  // 1.0
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] < 1 || size_t(lines[i]) > f.edges.size()) return std::nullopt;
        const EdgeLineOf& e = f.edges[size_t(lines[i]) - 1];
        if (e.tail != nodes[i] || e.head != nodes[i + 1]) return std::nullopt;
        bottleneck = std::min(bottleneck, e.capacity);
        const auto p = real_mul(product, from_bits48(e.image));
        if (!p) return std::nullopt;
        product = *p;
    }
    return real_mul(int_to_real(bottleneck), product);
}

// The best value of every simple route from the start to the end.
struct Enumeration {
    const Generated& f;
    std::optional<Real> best;
    std::vector<bool> on;
    uint64_t extensions = 0;

    void from(int v, int bottleneck, Real product) {
        if (v == f.end) {
            const auto value = real_mul(int_to_real(bottleneck), product);
            if (value && (!best || real_cmp(*value, *best) > 0)) best = value;
            return;
        }
        on[size_t(v)] = true;
        for (const EdgeLineOf& e : f.edges) {
            if (e.tail != v || on[size_t(e.head)]) continue;
            ++extensions;
            const auto p = real_mul(product, from_bits48(e.image));
            if (p) from(e.head, std::min(bottleneck, e.capacity), *p);
        }
        on[size_t(v)] = false;
    }
};

Enumeration enumerate(const Generated& f) {
    Enumeration e{f, std::nullopt, std::vector<bool>(size_t(f.nodes) + 1, false)};
    e.from(f.start, 65535, from_bits48(0x81));
    return e;
}

// Whether some choice of edge lines along the nodes is worth exactly `value`.
bool some_lines_worth(const Generated& f, const std::vector<int16_t>& nodes, Real value,
                      std::vector<int32_t>& lines) {
    if (lines.size() + 1 == nodes.size()) {
        const auto w = worked(f, nodes, lines);
        return w && real_cmp(*w, value) == 0;
    }
    for (size_t k = 0; k < f.edges.size(); ++k) {
        const EdgeLineOf& e = f.edges[k];
        if (e.tail != nodes[lines.size()] || e.head != nodes[lines.size() + 1]) continue;
        lines.push_back(int32_t(k + 1));
        if (some_lines_worth(f, nodes, value, lines)) return true;
        lines.pop_back();
    }
    return false;
}

std::vector<int16_t> route_nodes(const std::string& out) {
    std::vector<int16_t> nodes;
    const std::string line = out.substr(out.find('\n') + 1);
    size_t at = 0;
    while (at < line.size()) {
        const size_t blank = line.find(' ', at);
        nodes.push_back(int16_t(std::stoi(line.substr(at, blank - at))));
        at = blank + 1;
    }
    return nodes;
}

// How many files had a route, a disagreement, a better route.
struct Seen {
    uint32_t routes = 0;
    uint32_t disagreements = 0;
    uint32_t better = 0;
    uint32_t undecided = 0;   // with a budget of UNDECIDED_BUDGET
    uint64_t extended = 0;    // routes the check extended, the cut ones too
    uint64_t enumerated = 0;  // routes the enumeration extended
};

constexpr uint64_t UNDECIDED_BUDGET = 3;

// With a budget too small to decide: a better route, if one is told, is a
// route of the file worth what is said, and beats the answer.
void expect_undecided_holds(const Generated& f, Real answer, Seen& seen) {
    check::AnswerOptions small;
    small.route_budget = UNDECIDED_BUDGET;
    const Report r = check::check_input(f.text, small);
    if (r.explanation.best.decided) return;
    ++seen.undecided;
    EXPECT_EQ(r.explanation.best.extensions, UNDECIDED_BUDGET);
    if (!r.explanation.best.better) return;
    const check::BetterRoute& b = *r.explanation.best.better;
    const auto w = worked(f, b.route.nodes, b.route.lines);
    ASSERT_TRUE(w.has_value()) << "not a route of the file";
    EXPECT_EQ(real_cmp(*w, from_bits48(b.value)), 0);
    EXPECT_GT(real_cmp(*w, answer), 0);
}

// One generated file: the report against the run and the enumeration.
void expect_agrees(const Generated& f, Seen& seen) {
    const Report r = check::check_input(f.text);
    const Outcome run = run_in_process(f.text);
    ASSERT_EQ(r.summary.status, run.status);
    if (run.status != 0 || run.out == "0 0\r\n") {
        EXPECT_FALSE(r.explanation.has_route);
        return;
    }
    const std::vector<int16_t> printed = route_nodes(run.out);
    const std::string value_line = run.out.substr(0, run.out.find(' '));
    ASSERT_TRUE(r.explanation.has_route);
    EXPECT_EQ(r.explanation.printed.nodes, printed);
    EXPECT_EQ(check::value_text(r.explanation.value), value_line);
    const Real answer = from_bits48(r.explanation.value);
    ++seen.routes;
    seen.disagreements += r.explanation.disagreement ? 1 : 0;
    seen.better += r.explanation.best.better ? 1 : 0;

    if (r.explanation.disagreement) {
        const check::Disagreement& d = *r.explanation.disagreement;
        const auto w = worked(f, d.printed.nodes, d.printed.lines);
        EXPECT_EQ(d.printed.nodes, printed);
        EXPECT_EQ(w.has_value(), d.worth.has_value());
        if (w && d.worth) {
            EXPECT_EQ(real_cmp(*w, from_bits48(*d.worth)), 0);
            EXPECT_NE(real_cmp(*w, answer), 0);
        }
    } else {
        std::vector<int32_t> lines;
        EXPECT_TRUE(some_lines_worth(f, printed, answer, lines)) << "no lines earn the value";
    }

    ASSERT_TRUE(r.explanation.best.decided);  // small files are always decided
    const Enumeration all = enumerate(f);
    const auto& best = all.best;
    seen.extended += r.explanation.best.extensions;
    seen.enumerated += all.extensions;
    expect_undecided_holds(f, answer, seen);
    const bool beats = best && real_cmp(*best, answer) > 0;
    ASSERT_EQ(r.explanation.best.better.has_value(), beats);
    if (beats) {
        const check::BetterRoute& b = *r.explanation.best.better;
        EXPECT_EQ(real_cmp(from_bits48(b.value), *best), 0);
        const auto w = worked(f, b.route.nodes, b.route.lines);
        ASSERT_TRUE(w.has_value()) << "not a route of the file";
        EXPECT_EQ(real_cmp(*w, from_bits48(b.value)), 0);
    }
}

// NETWORK_EXPLAIN_FILES sets how many (the CI run takes a few thousand).
uint32_t generated_count() {
    constexpr uint32_t IN_CI = 3000;
    const char* n = std::getenv("NETWORK_EXPLAIN_FILES");
    return n != nullptr ? uint32_t(std::strtoul(n, nullptr, 10)) : IN_CI;
}

TEST(ExplainAgainstEnumeration, GeneratedSmallFiles) {
    const uint32_t count = generated_count();
    Seen seen;
    for (uint32_t seed = 1; seed <= count; ++seed) {
        const Generated f = generate(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + f.text);
        expect_agrees(f, seen);
        if (HasFatalFailure() || HasFailure()) return;
    }
    // the files hold every kind of answer, each many times
    std::printf("%u files: %u routes, %u disagreements, %u better routes, %u undecided with a "
                "budget of %u; %llu routes extended, %llu enumerated\n",
                count, seen.routes, seen.disagreements, seen.better, seen.undecided,
                unsigned(UNDECIDED_BUDGET), (unsigned long long)seen.extended,
                (unsigned long long)seen.enumerated);
    // the reach marks and the bound cut routes, and the results are the enumeration's all the same
    EXPECT_LT(seen.extended, seen.enumerated);
    EXPECT_GT(seen.undecided, count / 20);
    EXPECT_GT(seen.routes, count / 4);
    EXPECT_GT(seen.disagreements, count / 200);
    EXPECT_GT(seen.better, count / 100);
}

// ---------------------------------------------------------------------------
// The command.

CommandRun shell(const std::string& command, const std::string& dir) {
    return run_to_end(dir, "/bin/sh", "sh", {"-c", command});
}

std::string command() { return std::string("'") + NETWORK_CHECK_BINARY + "'"; }

// A file read through its window tells what the same bytes held in memory
// tell, however short the reads; a read that fails is the report's error.
TEST(ExplainFromAFile, TheWindowReadsAsTheBytesHeld) {
    TempDir dir;
    // findings on several lines, a line cut at its capacity among them
    const std::string text = ORDER_2 + std::string(300, '7') + "\r\n1 x\r\n";
    write_file(dir.file("f"), text);
    const std::string held = check::format_report(check::check_input(text), "f");
    for (const size_t limit : {size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE("reads of at most " + std::to_string(limit));
        FaultJobFiles files;
        files.read_limit = limit;
        int root = -1;
        int fd = -1;
        ASSERT_EQ(files.open_root(dir.path(), root), 0);
        ASSERT_EQ(files.open_file(root, "f", false, fd), 0);
        const check::Report r = check::check_file(files, fd, text.size());
        EXPECT_EQ(r.read_error, 0);
        EXPECT_EQ(check::format_report(r, "f"), held);
        files.close(fd);
        files.close(root);
    }
    for (const int nth : {1, 2, 5}) {
        SCOPED_TRACE("read " + std::to_string(nth) + " fails");
        FaultJobFiles files;
        files.read_limit = 7;
        files.faults = {{JobCall::READ, nth, EIO, 0}};
        int root = -1;
        int fd = -1;
        ASSERT_EQ(files.open_root(dir.path(), root), 0);
        ASSERT_EQ(files.open_file(root, "f", false, fd), 0);
        EXPECT_EQ(check::check_file(files, fd, text.size()).read_error, EIO);
        files.close(fd);
        files.close(root);
    }
}

TEST(ExplainCommand, StandardInputSeveralFilesAndTheVersion) {
    TempDir dir;
    write_file(dir.file("one"), ORDER_1);
    write_file(dir.file("two"), ORDER_2);
    const CommandRun in = shell(command() + " - < one", dir.path());
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.out, check::format_report(check::check_input(ORDER_1), "<stdin>"));
    // from a pipe, which is copied to a temporary file first
    const CommandRun piped = shell("cat one | " + command() + " -", dir.path());
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, in.out);

    // each under its name, the summary line too; the status is the highest
    const CommandRun both = shell(command() + " one two", dir.path());
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out,
              check::format_report(check::check_input(ORDER_1), "one", {false, true}) +
                  check::format_report(check::check_input(ORDER_2), "two", {false, true}));
    EXPECT_NE(both.out.find("\ntwo: the run ends normally: route of 4 nodes"), std::string::npos);
    const CommandRun with_missing = shell(command() + " one missing", dir.path());
    EXPECT_EQ(with_missing.status, 2);
    EXPECT_NE(with_missing.err.find("cannot read 'missing'"), std::string::npos);

    const CommandRun version = shell(command() + " --version", dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("network-check ") + NETWORK_VERSION + "\n");
}

TEST(ExplainCommand, DotToAFileAndToStandardOutput) {
    TempDir dir;
    write_file(dir.file("one"), ORDER_1);
    const CommandRun to_file = shell(command() + " --dot g.dot one", dir.path());
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out, check::format_report(check::check_input(ORDER_1), "one"));
    EXPECT_EQ(read_file(dir.file("g.dot")), picture_of(ORDER_1, drawing("one")));

    // a graph that cannot be written is status 2, after the report
    const CommandRun nowhere = shell(command() + " --dot no/such/dir/g.dot one", dir.path());
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_NE(nowhere.err.find("cannot write 'no/such/dir/g.dot'"), std::string::npos)
        << nowhere.err;

    // on standard output nothing else: the report goes to standard error
    const CommandRun to_out = shell(command() + " --dot - one", dir.path());
    EXPECT_EQ(to_out.status, 0);
    EXPECT_EQ(to_out.out, picture_of(ORDER_1, drawing("one")));
    EXPECT_EQ(to_out.err, check::format_report(check::check_input(ORDER_1), "one"));
}

TEST(ExplainCommand, UsageListsTheExitStatusesInOrder) {
    TempDir dir;
    const CommandRun help = shell(command() + " --help", dir.path());
    const size_t table = help.out.find("Exit status:\n");
    ASSERT_NE(table, std::string::npos) << help.out;
    size_t at = table;
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "}) {
        const size_t next = help.out.find(status, at);
        ASSERT_NE(next, std::string::npos) << status;
        at = next;
    }
}

}  // namespace
}  // namespace net::test
