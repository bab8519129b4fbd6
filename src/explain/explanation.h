// The network's answer explained: the route it prints and whether it
// earned its value (explain/answer.h), whether a simple route is worth more
// (bestroute/best_route.h), the search's story label by label (explain/trace.h)
// and what the picture needs of the run (render/picture.h draws it).  Each
// part is worked after the run has ended, on the run the watcher kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/sites.h"
#include "bestroute/best_route.h"
#include "explain/answer.h"
#include "explain/trace.h"
#include "report/answer_options.h"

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

struct Explanation : Answer {
    BestSearch best;
    std::vector<TraceEntry> trace;
    uint64_t labels_given = 0;  // every new label, the traced ones and the rest
    // With --dot: what the picture needs of the run, and the line of a stop
    // while reading.
    DrawnNetwork network;
    std::optional<StopLine> stop_line;
};

// Makes the run again traced whole, for the route that earned the printed
// value: the picture of a printed route that did not earn it asks for it.
using TraceAgain = std::function<Watched()>;

// The explanation of a watched run; the run it kept is let go, what the
// picture needs of it kept when it is asked for.  For a run the budget
// ended in its search there is no answer to explain: only the best route
// of its network, read and marked whole, and its note.
Explanation explain(Watched&& watched, const AnswerOptions& options,
                    const TraceAgain& trace_again = nullptr);

}  // namespace net::check
