// One prediction run watched through the search's observer hook: every new
// label the search gives, in order, and the run itself as it ended, kept
// for the explanation that follows the run.  The watcher only collects;
// nothing is explained while the run is on.
#pragma once

#include <cstdint>
#include <vector>

#include "base/allocate.h"
#include "base/sites.h"
#include "bestroute/label.h"
#include "run/run.h"

namespace net::check {

// One new label, in the order the search gave them.
struct TraceEntry {
    int16_t node;
    int32_t line;
    int depth;
    Label label;
};

// What a watched run leaves.  `run` is null only when no memory was left
// for it.  A run the prediction's budget ended (`ended` false) is kept as
// its search left it, its network read and marked whole; the labels traced
// until then are there as for any other.  Without a trace, `when` and
// `line` are filled at the end of the search (Watch::last_labels), and stay
// empty when it stops.
struct Watched {
    Owned<Run> run;
    bool ended = true;  // false: the budget ended the run in its search
    int status = 0;     // as the observer is told it
    Site site = Site::START_ALLOC;
    std::vector<TraceEntry> trace;      // the first ones, up to the limit asked for
    std::vector<TraceEntry> recent;     // the last ones, oldest first, when asked for
    uint64_t labels_given = 0;          // every new label, the traced ones and the rest
    uint64_t when[MAX_NODES + 1] = {};  // the number of each node's last new label
    int32_t line[MAX_NODES + 1] = {};   // the edge line of each node's last new label

    // The final label of a node: the labels the search handed back, with
    // the edge line of the last new label it was given.  Only for an ended
    // run.
    Label final_label(int16_t node) const;
};

class Watch final : public RunObserver {
public:
    // `recent`, when not 0: the last so many new labels are kept as well.
    Watch(bool trace, uint64_t trace_limit, size_t recent = 0)
        : trace_(trace), trace_limit_(trace_limit), recent_(recent) {}
    void relabel(int16_t node, RecordRef record, int depth, uint16_t bottleneck,
                 uint64_t product) override;
    // Without a trace only each node's last new label is kept, which the
    // search hands over at its end.
    bool each_label() const override { return trace_ || recent_ > 0; }
    void last_labels(const LastLabels& last) override;
    void finished(Owned<Run>& run, const Stop& ending) override;

    Watched watched;

private:
    bool trace_;
    uint64_t trace_limit_;
    size_t recent_;
    size_t next_ = 0;  // where the next of the recent labels goes, once they are `recent_`
};

}  // namespace net::check
