/*
 * Records the labels a search gives, singly or as final totals, then takes over the run so final
 * labels can be read from it.
 */
#include "explain/trace.h"

#include <algorithm>
#include <utility>

#include "real/real.h"

namespace net::check {

// Dereferences `run`, so it needs finished() to have handed one over.
Label Watched::final_label(int16_t node) const {
    return Label{line[node], run->labels.bottleneck[node], bits48(run->labels.product[node])};
}

void Watch::relabel(int16_t node, RecordRef record, int depth, uint16_t bottleneck,
                    uint64_t product) {
    const int32_t line = edge_line_of(record);
    // Counts labels the full trace drops too, so earned_route can tell a cut trace by its size.
    watched.when[node] = ++watched.labels_given;
    watched.line[node] = line;
    const TraceEntry entry{node, line, depth, Label{line, bottleneck, product}};
    if (trace_ && watched.trace.size() < trace_limit_) watched.trace.push_back(entry);
    if (recent_ == 0) return;
    // a ring of the last labels, put in order when the run ends
    if (watched.recent.size() < recent_) {
        watched.recent.push_back(entry);
    } else {
        watched.recent[next_] = entry;
        next_ = (next_ + 1) % recent_;
    }
}

void Watch::last_labels(const LastLabels& last) {
    watched.labels_given = last.given;
    for (int v = 0; v <= MAX_NODES; ++v) {
        watched.when[v] = last.number[v];
        // Number 0 marks a node never labelled; its record is not read.
        if (last.number[v] != 0) watched.line[v] = edge_line_of(last.record[v]);
    }
}

void Watch::finished(Owned<Run>& run, const Stop& ending) {
    // With recent_ 4 and six labels, the ring holds 5, 6, 3, 4 and next_ is 2, the oldest;
    // rotating gives 3, 4, 5, 6.
    std::rotate(watched.recent.begin(), watched.recent.begin() + long(next_), watched.recent.end());
    next_ = 0;
    watched.run = std::move(run);
    watched.ended = ending.kind != StopKind::BUDGET;
    watched.status = ending.status;
    watched.site = ending.site;
}

}  // namespace net::check
