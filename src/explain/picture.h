// The network as a Graphviz DOT graph: every node and edge line, the
// printed route in one colour and a better route in another, the line that
// broke the printed route or closed a cycle of predecessors in a third, the
// nodes the search never visits set apart, and a legend that says it all;
// above a size limit only the routes' nodes and the edges among them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bestroute/best_route.h"
#include "explain/answer.h"
#include "report/answer_options.h"
#include "run/run.h"

namespace net::check {

// The line a run stops at while it reads: its number and the column of the
// place as the run counts them, its text as the run reads it (up to its
// carriage return), and the finding that says why.
struct StopLine {
    int line = 0;
    int column = 0;
    std::string text;
    std::string cause;
};

// What the picture needs of a run as it ended, kept in the report so that
// the picture is drawn from the report alone: the nodes the last line
// names, the edge lines read (none when the run stopped while reading),
// which nodes reach the end node, the label the run left on each node, and
// how the run ended.
struct DrawnNetwork {
    struct Edge {
        int16_t tail;
        int16_t head;
        uint16_t capacity;
        uint64_t coefficient;  // as an image
    };
    struct NodeLabel {
        bool given = false;
        uint16_t bottleneck = 0;
        uint64_t product = 0;  // as an image
    };
    int16_t start = 0;
    int16_t end = 0;
    int16_t node_count = 0;
    int32_t edge_line_count = 0;
    std::vector<Edge> edges;        // edge line k at k - 1
    std::vector<bool> reaches_end;  // by node, 0..MAX_NODES
    std::vector<NodeLabel> labels;  // by node, 0..MAX_NODES
    int status = 0;
    Site site = Site::START_ALLOC;
    bool read_whole = false;  // the run read its network whole
};

DrawnNetwork drawn_network(const Run& run, int status, Site site);

// The graph of the network, the answer and the best route marked; for a
// stop while reading, the line and the place instead of a network.
std::string draw(const DrawnNetwork& network, const Answer& answer, const BestSearch& best,
                 const AnswerOptions& options, const StopLine* stop = nullptr);

// Text as a DOT quoted string that shows it with its bytes escaped
// (report/escape.h), so no text can end the string or break its line.
std::string dot_quoted(std::string_view text);

}  // namespace net::check
