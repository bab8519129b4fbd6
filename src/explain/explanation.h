// The network's answer explained: the route it prints and whether it
// earned its value (explain/answer.h), whether a simple route is worth more
// (bestroute/best_route.h), the search's story label by label (explain/trace.h)
// and the picture (explain/picture.h).  Each part is worked after the run has
// ended, on the run the watcher kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bestroute/best_route.h"
#include "explain/answer.h"
#include "explain/picture.h"
#include "explain/trace.h"
#include "report/answer_options.h"

namespace net::check {

struct Explanation : Answer {
    BestSearch best;
    std::vector<TraceEntry> trace;
    uint64_t labels_given = 0;  // every new label, the traced ones and the rest
    // With --dot: what the picture needs of the run, the line of a stop
    // while reading, and the picture drawn from them.
    DrawnNetwork network;
    std::optional<StopLine> stop_line;
    std::string dot;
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

// The picture, drawn from the explanation alone.
std::string draw_picture(const Explanation& e, const AnswerOptions& options);

}  // namespace net::check
