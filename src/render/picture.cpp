#include "render/picture.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <map>
#include <vector>

#include "base/stop.h"
#include "report/escape.h"
#include "report/sentences.h"
#include "run/check_order.h"

namespace net::check {

namespace {

// The colours of the picture, each named in its legend.
constexpr char PRINTED_COLOUR[] = "blue";
constexpr char BETTER_COLOUR[] = "red";
constexpr char CHAIN_COLOUR[] = "purple";
constexpr char EARNED_COLOUR[] = "forestgreen";
constexpr char CAUSE_COLOUR[] = "darkorange";
constexpr char APART_COLOUR[] = "gray50";
constexpr char HIGHLIGHT_WIDTH[] = "3";

using NodeBits = std::bitset<MAX_NODES + 1>;

// What an edge line is drawn as: the routes it is on, and whether it is the
// line that explains what went wrong.
struct EdgeMarks {
    bool printed = false;
    bool better = false;
    bool chain = false;
    bool cause = false;
    bool earned = false;
};

// The edge lines to highlight and the nodes of the routes.
struct Marked {
    std::map<int32_t, EdgeMarks> lines;
    NodeBits on_route;
    bool printed_earned = true;  // the printed route earned its value
};

Marked marks_of(const Answer& e, const BestSearch& best) {
    Marked m;
    for (const int32_t line : e.printed.lines) m.lines[line].printed = true;
    for (const int16_t v : e.printed.nodes) m.on_route[size_t(v)] = true;
    if (best.better) {
        for (const int32_t line : best.better->route.lines) m.lines[line].better = true;
        for (const int16_t v : best.better->route.nodes) m.on_route[size_t(v)] = true;
    }
    if (e.disagreement) {
        m.printed_earned = false;
        m.lines[e.disagreement->line].cause = true;
    }
    if (e.earned) {
        for (const int32_t line : e.earned->lines) m.lines[line].earned = true;
        for (const int16_t v : e.earned->nodes) m.on_route[size_t(v)] = true;
    }
    if (e.cycle) {
        for (const int32_t line : e.cycle->lines) m.lines[line].chain = true;
        for (const int16_t v : e.cycle->chain) m.on_route[size_t(v)] = true;
        m.lines[e.cycle->closing_line()].cause = true;
    }
    return m;
}

// Text for an HTML-like label: its bytes escaped (report/escape.h), the
// escapes' backslashes doubled, which the label would take for escapes of
// its own, and the characters its markup gives a meaning to as entities.
// html_shown takes text whose bytes are shown already (a finding's words,
// which show every byte of the file they quote escaped).
std::string html_shown(std::string_view shown) {
    std::string s;
    for (const char c : shown) {
        if (c == '\\') {
            s += "\\\\";
        } else if (c == '&') {
            s += "&amp;";
        } else if (c == '<') {
            s += "&lt;";
        } else if (c == '>') {
            s += "&gt;";
        } else if (c == '"') {
            s += "&quot;";
        } else {
            s += c;
        }
    }
    return s;
}

std::string html_text(std::string_view text) { return html_shown(escape_bytes(text)); }

// Where a node stands: on the search's ground (reached from the start node
// through nodes that reach the end node), or set apart, as one that cannot
// reach the end node or one that cannot be reached from the start node.
enum Group { SEARCHED, UNREACHING, UNREACHED, GROUPS };

struct Ground {
    NodeBits reaches_end;
    NodeBits from_start;
    int16_t start = 0;
    int16_t end = 0;
    bool start_reaches_end = false;

    Group of(int v) const {
        if (!reaches_end[size_t(v)]) return UNREACHING;
        return from_start[size_t(v)] ? SEARCHED : UNREACHED;
    }
    // Where it is drawn: in the box of its group, but for the start node,
    // which stays on top, outside any box, and but for the nodes that reach
    // the end node when the start node does not: the search never runs,
    // and they are only greyed.
    Group place(int v) const {
        if (v == start || (of(v) == UNREACHED && !start_reaches_end)) return SEARCHED;
        return of(v);
    }
    // Whether the search can follow the edge: both nodes on its ground, and
    // not out of the end node, whose out-list the run empties.
    bool used(const DrawnNetwork::Edge& rec) const {
        return rec.tail != end && of(rec.tail) == SEARCHED && of(rec.head) == SEARCHED;
    }
};

Ground ground_of(const DrawnNetwork& net, uint64_t lines) {
    Ground ground;
    ground.start = net.start;
    ground.end = net.end;
    for (int v = 1; v <= MAX_NODES; ++v) ground.reaches_end[size_t(v)] = net.reaches_end[size_t(v)];
    const int16_t start = net.start;
    // the last line may name any number
    if (start < 1 || start > MAX_NODES || !ground.reaches_end[size_t(start)]) return ground;
    ground.start_reaches_end = true;
    ground.from_start[size_t(start)] = true;
    std::vector<std::vector<int16_t>> out(MAX_NODES + 1);
    for (uint64_t k = 1; k <= lines; ++k) {
        const DrawnNetwork::Edge& rec = net.edges[k - 1];
        if (rec.tail != ground.end && ground.reaches_end[size_t(rec.head)])
            out[size_t(rec.tail)].push_back(rec.head);
    }
    std::vector<int16_t> todo{start};
    while (!todo.empty()) {
        const int16_t v = todo.back();
        todo.pop_back();
        for (const int16_t w : out[size_t(v)]) {
            if (ground.from_start[size_t(w)]) continue;
            ground.from_start[size_t(w)] = true;
            todo.push_back(w);
        }
    }
    return ground;
}

std::string node_name(int v) { return dot_quoted(std::to_string(v)); }

// An edge line's label is a node of its own, on the way from the tail to
// the head: dot then keeps every edge off it, and, drawn after the edges
// and filled, it is never crossed.
std::string label_name(int32_t line) { return dot_quoted("line " + std::to_string(line)); }

// Two texts as one quoted string of two lines.
std::string two_lines(const std::string& first, const std::string& second) {
    std::string s = dot_quoted(first);
    s.back() = '\\';
    s += 'n';
    s.append(dot_quoted(second), 1);
    return s;
}

// A node: its number, the start boxed and the end with a double border,
// and the value of the label the run left on it when the search gave it
// one.
std::string node_line(const DrawnNetwork& net, int v, bool valued, bool apart) {
    std::string label = std::to_string(v);
    std::string shape;
    std::string value;
    if (v == net.start) {
        label = "start " + label;
        shape = ", shape=box";
    }
    if (v == net.end) {
        label = "end " + label;
        shape = ", peripheries=2";
    }
    if (valued && net.labels[size_t(v)].given) {
        const auto worth =
            value_of(Label{0, net.labels[size_t(v)].bottleneck, net.labels[size_t(v)].product});
        value = worth ? value_text(*worth) : std::string("overflows");
    }
    const std::string text = value.empty() ? dot_quoted(label) : two_lines(label, value);
    const std::string grey =
        apart ? std::string(", color=") + APART_COLOUR + ", fontcolor=" + APART_COLOUR : "";
    return "  " + node_name(v) + " [label=" + text + shape + grey + "];\n";
}

std::string colour_list(const EdgeMarks& k) {
    std::vector<std::string> colours;
    // the line that explains what went wrong stands out alone but for a
    // better route
    if (k.cause) colours.emplace_back(CAUSE_COLOUR);
    if (k.chain && !k.cause) colours.emplace_back(CHAIN_COLOUR);
    if (k.printed && !k.cause) colours.emplace_back(PRINTED_COLOUR);
    if (k.better) colours.emplace_back(BETTER_COLOUR);
    if (k.earned) colours.emplace_back(EARNED_COLOUR);
    std::string s;
    for (const std::string& c : colours) {
        if (!s.empty()) s += ':';
        s += c;
    }
    return s;
}

// How an edge line is drawn: in the colours of the routes it is on, dashed
// on a printed route that did not earn its value, grey where the search
// never goes.  The attributes, and the colour of its label.
struct EdgeLook {
    std::string attributes;
    std::string font;
};

EdgeLook look_of(int32_t line, bool used, const Marked& m) {
    const auto it = m.lines.find(line);
    if (it == m.lines.end())
        return used ? EdgeLook{} : EdgeLook{std::string(", color=") + APART_COLOUR, APART_COLOUR};
    const EdgeMarks& k = it->second;
    const std::string colours = colour_list(k);
    EdgeLook look{", color=\"" + colours + "\", penwidth=" + HIGHLIGHT_WIDTH, ""};
    if (colours.find(':') == std::string::npos) look.font = colours;
    if (k.printed && !m.printed_earned && !k.cause && !k.better && !k.chain && !k.earned)
        look.attributes += ", style=dashed";
    return look;
}

// The nodes and the labels of each group, and the edges.
struct Drawing {
    std::string group[GROUPS];
    std::string edges;
};

// An edge line: its label node (in the group of its two nodes when they
// share one) and the two edges through it.
void draw_edge(const DrawnNetwork::Edge& rec, int32_t line, const Marked& m, const Ground& ground,
               Drawing& d) {
    const EdgeLook look = look_of(line, ground.used(rec), m);
    const Group tail = ground.place(rec.tail);
    const Group where = tail == ground.place(rec.head) ? tail : SEARCHED;
    d.group[where] += "  " + label_name(line) + " [label=" +
                      two_lines(std::to_string(rec.capacity) + " x " + real_text(rec.coefficient),
                                "edge line " + std::to_string(line)) +
                      (look.font.empty() ? "" : ", fontcolor=\"" + look.font + "\"") +
                      ", shape=plaintext, margin=\"0.04,0.02\"];\n";
    d.edges += "  " + node_name(rec.tail) + " -> " + label_name(line) + " [arrowhead=none" +
               look.attributes + "];\n";
    d.edges += "  " + label_name(line) + " -> " + node_name(rec.head) + " [" +
               look.attributes.substr(look.attributes.empty() ? 0 : 2) + "];\n";
}

// What is drawn of a network above the limit: the routes, and when the
// edge lines that touch a node of them are no more than the limit, those
// edge lines and the nodes at their other ends; else the routes alone.
enum class Cut { NONE, NEIGHBOURS, ROUTES };

Cut cut_of(const DrawnNetwork& net, uint64_t lines, uint64_t limit, const Marked& m) {
    if (lines <= limit) return Cut::NONE;
    uint64_t touching = 0;
    for (uint64_t k = 1; k <= lines && touching <= limit; ++k) {
        const DrawnNetwork::Edge& rec = net.edges[k - 1];
        if (m.on_route[size_t(rec.tail)] || m.on_route[size_t(rec.head)]) ++touching;
    }
    return touching <= limit ? Cut::NEIGHBOURS : Cut::ROUTES;
}

// Whether an edge line is drawn, above the limit.
bool edge_drawn(const DrawnNetwork::Edge& rec, Cut cut, const Marked& m) {
    const bool tail = m.on_route[size_t(rec.tail)];
    const bool head = m.on_route[size_t(rec.head)];
    return cut == Cut::NEIGHBOURS ? tail || head : tail && head;
}

// The nodes drawn: 1..N, and any other node an edge line or the last line
// names; above the limit, those of the routes and of the edge lines drawn.
NodeBits nodes_drawn(const DrawnNetwork& net, uint64_t lines, Cut cut, const Marked& m) {
    if (cut == Cut::ROUTES) return m.on_route;
    if (cut == Cut::NEIGHBOURS) {
        NodeBits drawn = m.on_route;
        for (uint64_t k = 1; k <= lines; ++k) {
            const DrawnNetwork::Edge& rec = net.edges[k - 1];
            if (!edge_drawn(rec, cut, m)) continue;
            drawn[size_t(rec.tail)] = true;
            drawn[size_t(rec.head)] = true;
        }
        return drawn;
    }
    NodeBits drawn;
    for (int v = 1; v <= std::min<int>(net.node_count, MAX_NODES); ++v) drawn[size_t(v)] = true;
    for (uint64_t k = 1; k <= lines; ++k) {
        const DrawnNetwork::Edge& rec = net.edges[k - 1];
        drawn[size_t(rec.tail)] = true;
        drawn[size_t(rec.head)] = true;
    }
    // the last line may name any number, and a run it stops holds it as read
    for (const int16_t v : {net.start, net.end}) {
        if (v >= 1 && v <= MAX_NODES) drawn[size_t(v)] = true;
    }
    return drawn;
}

std::string apart_cluster(const std::string& name, const std::string& words,
                          const std::string& nodes) {
    if (nodes.empty()) return "";
    return "  subgraph cluster_" + name + " {\n    label=" + dot_quoted(words) +
           ";\n    style=dashed; color=" + APART_COLOUR + "; fontcolor=" + APART_COLOUR + ";\n  " +
           nodes + "  }\n";
}

// The groups, those the search never visits set apart in a box each, and
// the start node on the top rank.
std::string groups_text(const DrawnNetwork& net, const Drawing& d) {
    return d.group[SEARCHED] +
           apart_cluster("unreaching", "cannot reach the end node", d.group[UNREACHING]) +
           apart_cluster("unreached", "cannot be reached from the start node", d.group[UNREACHED]) +
           "  { rank=source; " + node_name(net.start) + "; }\n";
}

// A colour as the legend names it.
std::string colour_word(std::string_view colour) {
    if (colour == CAUSE_COLOUR) return "orange";
    if (colour == APART_COLOUR) return "grey";
    if (colour == EARNED_COLOUR) return "green";
    return std::string(colour);
}

// One row of the legend: a colour's name in that colour (and the line's
// style, if any), and what it stands for.
std::string marked_row(const std::string& colour, const std::string& markup,
                       const std::string& style = "") {
    return "<TR><TD ALIGN=\"LEFT\"><FONT COLOR=\"" + colour + "\"><B>" + colour_word(colour) +
           style + "</B></FONT></TD><TD ALIGN=\"LEFT\">" + markup + "</TD></TR>";
}

std::string legend_row(const std::string& colour, const std::string& words,
                       const std::string& style = "") {
    return marked_row(colour, html_text(words), style);
}

std::string plain_row(const std::string& words) {
    return "<TR><TD ALIGN=\"LEFT\" COLSPAN=\"2\">" + html_text(words) + "</TD></TR>";
}

// Why the run stopped, as far as the picture shows it.
std::string stop_words(int status, Site site) {
    return "the run stops with " + std::to_string(status & 0xFF) + " (" +
           stop_message(status, site) + ")";
}

// How the run ends, when no route says it.
std::string outcome_words(const DrawnNetwork& net, const Answer& e, int status, Site site) {
    if (status != 0) return stop_words(status, site);
    if (e.has_route) return "";
    return "end node " + std::to_string(net.end) + " cannot be reached from start node " +
           std::to_string(net.start) + ": the run writes 0 0";
}

// The better route, drawn whether or not the run prints a route.
std::string better_row(const Answer& e, const BestSearch& best) {
    if (!best.better) return "";
    const char* what = !e.has_route   ? "the best route, where network prints none, "
                       : best.decided ? "the best route "
                                      : "a better route ";
    return legend_row(BETTER_COLOUR, what + nodes_text(best.better->route.nodes) + ", value " +
                                         value_text(best.better->value) +
                                         (best.decided ? "" : " (the best was not decided)"));
}

std::string route_rows(const Answer& e, const BestSearch& best) {
    std::string rows;
    if (!e.has_route) return better_row(e, best);
    const std::string printed =
        "the printed route " + nodes_text(e.printed.nodes) + ", value " + value_text(e.value);
    if (!e.disagreement) {
        rows += legend_row(PRINTED_COLOUR, printed);
    } else {
        const Disagreement& d = *e.disagreement;
        rows += legend_row(PRINTED_COLOUR,
                           printed +
                               ", which it did not earn: along the edge lines of its nodes' "
                               "final labels it is worth " +
                               (d.worth ? value_text(*d.worth) : std::string("no value")),
                           ", dashed");
        rows += legend_row(CAUSE_COLOUR,
                           "edge line " + std::to_string(d.line) +
                               ", on the printed route, gave node " + std::to_string(d.relabelled) +
                               " a new label after node " + std::to_string(d.taken_by) +
                               " had taken its label from it");
        rows += e.earned ? legend_row(EARNED_COLOUR, "the route " + nodes_text(e.earned->nodes) +
                                                         " over " + lines_text(e.earned->lines) +
                                                         ", which earned the printed value")
                         : plain_row("the route that earned the printed value is not drawn: "
                                     "the run gives more than " +
                                     std::to_string(EARNED_TRACE_LIMIT) + " new labels");
    }
    return rows + better_row(e, best);
}

std::string cycle_rows(const PredecessorCycle& c) {
    return legend_row(CHAIN_COLOUR, "the chain of predecessors from the end node, into the cycle " +
                                        nodes_text(c.cycle())) +
           legend_row(CAUSE_COLOUR, "edge line " + std::to_string(c.closing_line()) +
                                        ", in the chain, gave node " + std::to_string(c.closing) +
                                        " its last label, which closed the cycle");
}

// Bytes of the stopping line shown on each side of the place.
constexpr size_t SHOWN_AROUND = 40;

// The line a run stopped at while reading, in a box: its text escaped, the
// place marked in the colour of the cause, and why it stops there.
std::string stop_rows(const StopLine& stop) {
    const std::string_view text = stop.text;
    const size_t place = size_t(std::max(stop.column, 1) - 1);
    std::string rows = plain_row("line " + std::to_string(stop.line) + ", column " +
                                 std::to_string(stop.column) + " as network counts them" +
                                 (text.empty() ? ": the text ends before this line" : ":"));
    if (!text.empty()) {
        const size_t from = place > SHOWN_AROUND ? place - SHOWN_AROUND : 0;
        const size_t mark = std::min(place, text.size());
        const std::string_view after = place < text.size() ? text.substr(place + 1) : "";
        const std::string marked = place < text.size() ? html_text(text.substr(place, 1))
                                                       : std::string("&lt;end of line&gt;");
        rows += "<TR><TD ALIGN=\"LEFT\" COLSPAN=\"2\" BORDER=\"1\"><FONT FACE=\"monospace\">" +
                std::string(from > 0 ? "..." : "") + html_text(text.substr(from, mark - from)) +
                "<FONT COLOR=\"" + CAUSE_COLOUR + "\"><B>" + marked + "</B></FONT>" +
                html_text(after.substr(0, SHOWN_AROUND)) +
                (after.size() > SHOWN_AROUND ? "..." : "") + "</FONT></TD></TR>";
    }
    return rows + marked_row(CAUSE_COLOUR, "where the run stops: " + html_shown(stop.cause));
}

// The title and the legend, as the graph's label: an HTML-like table.
std::string legend(const std::string& title, const Answer& e, const BestSearch& best,
                   const std::string& outcome, bool valued, bool apart, const StopLine* stop) {
    std::string rows =
        "<TR><TD ALIGN=\"LEFT\" COLSPAN=\"2\"><B>" + html_text(title) + "</B></TD></TR>";
    if (!outcome.empty()) rows += plain_row(outcome);
    if (stop) rows += stop_rows(*stop);
    rows += route_rows(e, best);
    if (e.cycle) rows += cycle_rows(*e.cycle);
    if (apart) rows += legend_row(APART_COLOUR, "where the search never goes");
    if (valued) rows += plain_row("in a node: the value of the label the run left on it");
    // a stop while reading draws no edge
    if (!stop)
        rows += plain_row("on an edge: capacity x coefficient, and its edge line (edge line 1 is "
                          "line 2 of the file)");
    return "<<TABLE BORDER=\"0\" CELLSPACING=\"2\">" + rows + "</TABLE>>";
}

// What the title says of a network cut at the limit: what is drawn, and
// how much is left out.
std::string cut_words(uint64_t lines, uint64_t drawn, uint64_t limit, Cut cut) {
    return ": " + std::to_string(lines) + " edge lines, more than " + std::to_string(limit) +
           " (--dot-limit); drawn are " +
           (cut == Cut::NEIGHBOURS ? "the routes and the " + std::to_string(drawn) +
                                         " edge lines that touch them, with their nodes"
                                   : "only the nodes of the routes and the " +
                                         std::to_string(drawn) + " edge lines among them") +
           "; " + std::to_string(lines - drawn) + " edge lines left out";
}

// Whether the search ran: a normal end with a route, or a stop in the
// search or after it.
bool searched(const DrawnNetwork& net, int status, Site site) {
    if (status == 0) return net.reaches_end[size_t(net.start)];
    return after_the_marks(site);
}

}  // namespace

std::string dot_quoted(std::string_view text) {
    std::string q = "\"";
    // the escapes' backslashes doubled too, so that DOT shows them as they are
    for (const char c : escape_bytes(text)) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

namespace {

// The graph of the network, the answer and the best route marked; for a
// stop while reading, the line and the place instead of a network.
std::string draw(const DrawnNetwork& net, const Answer& answer, const BestSearch& best,
                 const AnswerOptions& options, const StopLine* stop) {
    std::string title = options.name;
    const int status = net.status;
    const Site site = net.site;
    const bool read_whole = net.read_whole;
    const uint64_t lines = net.edges.size();
    const Marked m = marks_of(answer, best);
    const Cut cut = cut_of(net, lines, options.dot_limit, m);
    const NodeBits drawn = nodes_drawn(net, lines, cut, m);
    const bool valued = read_whole && searched(net, status, site);
    const Ground ground = ground_of(net, lines);

    Drawing d;
    for (int v = 1; v <= MAX_NODES; ++v)
        if (drawn[size_t(v)])
            d.group[ground.place(v)] += node_line(net, v, valued, ground.of(v) != SEARCHED);
    uint64_t edges_drawn = 0;
    // a network only partly read is not drawn, so nothing stands apart
    bool apart = read_whole && (!d.group[UNREACHING].empty() || !d.group[UNREACHED].empty());
    for (uint64_t k = 1; k <= lines; ++k) {
        const DrawnNetwork::Edge& rec = net.edges[k - 1];
        if (cut != Cut::NONE && !edge_drawn(rec, cut, m)) continue;
        draw_edge(rec, int32_t(k), m, ground, d);
        apart = apart || !ground.used(rec);
        ++edges_drawn;
    }
    if (!read_whole) title += ": the run stops while reading, at the line below";
    if (cut != Cut::NONE) title += cut_words(lines, edges_drawn, options.dot_limit, cut);
    std::string s = "digraph network {\n  label=" +
                    legend(title, answer, best, outcome_words(net, answer, status, site), valued,
                           apart, read_whole ? nullptr : stop) +
                    ";\n  labelloc=t;\n  labeljust=l;\n"
                    "  outputorder=edgesfirst;\n"
                    "  node [shape=ellipse, style=filled, fillcolor=white];\n";
    if (read_whole) s += groups_text(net, d);
    return s + d.edges + "}\n";
}

}  // namespace

std::string draw_picture(const Report& report, const AnswerOptions& options) {
    const Explanation& e = report.explanation;
    if (e.network.labels.empty()) return "";
    return draw(e.network, e, e.best, options, e.stop_line ? &*e.stop_line : nullptr);
}

}  // namespace net::check
