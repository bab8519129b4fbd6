// The path search: marking the nodes from which the end node can be
// reached, then the depth-first label-correcting search from the start node
// over the marked nodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/limits.h"
#include "base/platform.h"
#include "base/progress.h"
#include "input/edge_store.h"
#include "real/format.h"

namespace net {

// Whether each node (1..MAX_NODES) can reach the end node.
struct Reach {
    bool reaches_end[MAX_NODES + 1] = {};
};

// The label of every node (1..MAX_NODES): the best route offered to it so
// far, as its predecessor, its bottleneck and its coefficient product.
struct Labels {
    Labels();

    int16_t predecessor[MAX_NODES + 1];
    uint16_t bottleneck[MAX_NODES + 1];
    Real product[MAX_NODES + 1];
};

// The start label: no predecessor, the largest bottleneck, product 1.0.
constexpr int16_t NO_PREDECESSOR = -1;
constexpr uint16_t START_BOTTLENECK = 65535;
constexpr Real START_PRODUCT{{0x81, 0, 0, 0, 0, 0}};

// Marks every node from which `end` can be reached, walking the in-lists
// backwards from `end`; `end` itself is marked.  Marks are only ever set.
void mark_nodes_reaching_end(const EdgeStore& store, int16_t end, Reach& reach);

// The search from `start`: every marked node that is offered a route of
// strictly better value takes it as its label and is expanded at once; the
// start node keeps its label.  Stops with 202 past SEARCH_DEPTH_LIMIT nested
// expansions and with 205 when a product overflows.  Every expansion is
// counted in `progress`, which is handed to the platform every
// PROGRESS_EVERY expansions; the platform may stop the search there.
void search_routes(const EdgeStore& store, const Reach& reach, int16_t start, Labels& labels,
                   Progress& progress, Platform& os);

// The last new label of every node, as a search that ended leaves it: the
// out-record that offered it and its number in the order of all new labels
// (1 for the first; 0 for a node given none), and how many were given.
struct LastLabels {
    RecordRef record[MAX_NODES + 1];
    uint64_t number[MAX_NODES + 1] = {};
    uint64_t given = 0;
};

// Told of every new label the search gives a node, in the order given: the
// node, the out-record that offered it, the depth of the node's expansion
// (the start node's is 1) and the label's bottleneck and product image.
// An observer that needs no more than each node's last new label says so
// (each_label false): it is then told nothing during the search, which
// keeps those labels itself, and is handed them once it ends (a search that
// stops hands over nothing).
class SearchObserver {
public:
    virtual ~SearchObserver() = default;
    virtual void relabel(int16_t node, RecordRef record, int depth, uint16_t bottleneck,
                         uint64_t product) = 0;
    virtual bool each_label() const { return true; }
    virtual void last_labels(const LastLabels&) {}
};

// The bytes of the search's own tables, taken for the search's length.
size_t search_table_bytes();

// The same search, telling `observer` of each new label.
void search_routes(const EdgeStore& store, const Reach& reach, int16_t start, Labels& labels,
                   Progress& progress, Platform& os, SearchObserver& observer);

}  // namespace net
