/*
 * Turns a finished or stopped run into DOT text. The routes are first reduced to sets of edge-line
 * numbers and node bits, and from these and the size limit comes the set of nodes to draw. That
 * one set decides both which node statements appear and, in a cut graph, which edges are kept.
 * Edges are built before the title is finished, because the title tells how many were drawn.
 */
#include "check/picture.h"

#include <algorithm>
#include <bitset>
#include <set>

#include "base/escape.h"

namespace net::check {

namespace {

constexpr char PRINTED_COLOUR[] = "blue";
constexpr char BETTER_COLOUR[] = "red";
constexpr char UNREACHING_COLOUR[] = "gray50";

using NodeBits = std::bitset<MAX_NODES + 1>;

// Lookup form of the two routes, asked once per edge line drawn. An empty printed route and a null
// better route simply leave their parts empty.
struct Marked {
    std::set<int32_t> printed;  // edge lines of the printed route
    std::set<int32_t> better;   // edge lines of the better route
    NodeBits on_route;          // nodes of either route
};

Marked routes_of(const Routes& routes) {
    Marked m;
    for (const int32_t line : routes.printed.lines) m.printed.insert(line);
    for (const int16_t v : routes.printed.nodes) m.on_route[size_t(v)] = true;
    if (routes.better) {
        for (const int32_t line : routes.better->lines) m.better.insert(line);
        for (const int16_t v : routes.better->nodes) m.on_route[size_t(v)] = true;
    }
    return m;
}

std::string node_name(int v) { return dot_quoted(std::to_string(v)); }

// When start and end are the same node, both branches apply: node 5 gets the label "end start 5",
// and the double circle replaces the box.
std::string node_line(const Run& run, int v) {
    std::string label = std::to_string(v);
    std::string shape;
    if (v == run.network.start) {
        label = "start " + label;
        shape = ", shape=box";
    }
    if (v == run.network.end) {
        label = "end " + label;
        shape = ", shape=doublecircle";
    }
    return "  " + node_name(v) + " [label=" + dot_quoted(label) + shape + "];\n";
}

// The line number counts edge lines from 1 and is the key looked up in both sets of m.
std::string edge_line_text(const EdgeRecord& rec, int32_t line, const Marked& m) {
    const std::string label = std::to_string(rec.capacity) + " x " +
                              real_text(bits48(rec.coefficient)) + " (line " +
                              std::to_string(line) + ")";
    std::string s =
        "  " + node_name(rec.tail) + " -> " + node_name(rec.head) + " [label=" + dot_quoted(label);
    const bool printed = m.printed.count(line) != 0;
    const bool better = m.better.count(line) != 0;
    if (printed && better) {
        // A colour list such as blue:red makes Graphviz draw parallel strokes, and its colon needs
        // the quotes. The label keeps its default font colour, since that attribute takes a single
        // colour.
        s += std::string(", color=\"") + PRINTED_COLOUR + ":" + BETTER_COLOUR + "\", penwidth=3";
    } else if (printed || better) {
        s += std::string(", color=") + (printed ? PRINTED_COLOUR : BETTER_COLOUR) +
             ", fontcolor=" + (printed ? PRINTED_COLOUR : BETTER_COLOUR) + ", penwidth=3";
    }
    return s + "];\n";
}

// The nodes drawn: 1..N, and any other node an edge line or the last line
// names; when cut, only those of the routes.
NodeBits nodes_drawn(const Run& run, uint64_t lines, bool cut, const Marked& m) {
    if (cut) return m.on_route;
    NodeBits drawn;
    // The count is held to MAX_NODES because a stopped run may keep a larger one, which would
    // index past the bits.
    for (int v = 1; v <= std::min<int>(run.network.node_count, MAX_NODES); ++v)
        drawn[size_t(v)] = true;
    // Tail and head index the bits unchecked. This relies on draw passing 0 lines unless the
    // reading got through, with its index checks on both nodes.
    for (uint64_t k = 1; k <= lines; ++k) {
        const EdgeRecord& rec = run.network.edges.pool[out_record_of(int32_t(k))];
        drawn[size_t(rec.tail)] = true;
        drawn[size_t(rec.head)] = true;
    }
    // the last line may name any number, and a run it stops holds it as read
    for (const int16_t v : {run.network.start, run.network.end}) {
        if (v >= 1 && v <= MAX_NODES) drawn[size_t(v)] = true;
    }
    return drawn;
}

std::string nodes_text(const Run& run, const NodeBits& drawn) {
    std::string s;
    std::string apart;
    for (int v = 1; v <= MAX_NODES; ++v) {
        if (!drawn[size_t(v)]) continue;
        (run.reach.reaches_end[v] ? s : apart) += node_line(run, v);
    }
    if (!apart.empty())
        s += "  subgraph cluster_unreaching {\n    label=" +
             dot_quoted("cannot reach the end node") +
             ";\n    style=dashed; color=" + UNREACHING_COLOUR +
             "; fontcolor=" + UNREACHING_COLOUR + ";\n  " + apart + "  }\n";
    return s;
}

}  // namespace

// The result carries its own surrounding quotes, so callers add none. Escaping runs first, on the
// raw bytes; quoting afterwards also covers the characters that escaping put in.
std::string dot_quoted(std::string_view text) {
    std::string q = "\"";
    // the escapes' backslashes doubled too, so that DOT shows them as they are
    for (const char c : escape_bytes(text)) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string draw(const Run& run, const Routes& routes, int status, const AnswerOptions& options) {
    std::string title = options.name;
    // a stop while reading leaves a network only partly stored: nothing to draw
    const int16_t end = run.network.end;
    // A run that failed later still has its network. It is recognised by the end node being marked
    // as reaching itself, as the marking follows the last line read. The range test must come
    // first, since the end may be any number read from the file.
    const bool read_whole =
        status == 0 || (end >= 1 && end <= MAX_NODES && run.reach.reaches_end[end]);
    // A negative count means no edge lines; cast without the clamp, -1 would become a huge
    // unsigned count.
    const uint64_t lines = read_whole ? uint64_t(std::max(0, run.network.edge_line_count)) : 0;
    // The limit itself still fits: with a limit of 500, 500 lines are drawn whole and 501 are cut.
    const bool cut = lines > options.dot_limit;
    const Marked m = routes_of(routes);
    const NodeBits drawn = nodes_drawn(run, lines, cut, m);

    std::string edges;
    uint64_t edges_drawn = 0;
    for (uint64_t k = 1; k <= lines; ++k) {
        const EdgeRecord& rec = run.network.edges.pool[out_record_of(int32_t(k))];
        // An edge between two route nodes stays even if neither route uses it; it is then drawn
        // without colour.
        if (cut && !(drawn[size_t(rec.tail)] && drawn[size_t(rec.head)])) continue;
        edges += edge_line_text(rec, int32_t(k), m);
        ++edges_drawn;
    }
    if (!read_whole) title += ": the run stops while reading, no network to draw";
    if (cut)
        title += ": " + std::to_string(lines) + " edge lines, more than " +
                 std::to_string(options.dot_limit) +
                 "; drawn are only the nodes of the routes and the " + std::to_string(edges_drawn) +
                 " edge lines among them";
    std::string s = "digraph network {\n  label=" + dot_quoted(title) +
                    ";\n  labelloc=t;\n  node [shape=circle];\n";
    s += "  // " + std::string(PRINTED_COLOUR) + ": the printed route; " + BETTER_COLOUR +
         ": a better route\n";
    // Without a whole reading the edge text is empty too, so what remains is a valid graph holding
    // just the title and defaults.
    if (read_whole) s += nodes_text(run, drawn);
    return s + edges + "}\n";
}

}  // namespace net::check
