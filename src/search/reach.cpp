// The reach marking walks the tails of the in-lists rather than the records
// themselves: the edge store keeps, beside each in-list, the set of tail
// nodes of its records.  Which nodes end up marked does not depend on the
// order in which an in-list is walked, every node is entered at most once,
// and a record's tail passed its index check when the record was linked, so
// the walk over the sets marks exactly the nodes a walk over the records
// marks, with no check that could fail differently.  It touches 16 words per
// node instead of every record of the network.
#include <bit>

#include "base/checks.h"
#include "search/search.h"

namespace net {

void mark_nodes_reaching_end(const EdgeStore& store, int16_t end, Reach& reach) {
    // the first step: the only one whose node comes from outside the store
    stack_check(1, REACH_DEPTH_LIMIT, Site::REACH_DEPTH);
    index_check(end, Site::REACH_END_INDEX);

    NodeSet entered{};
    int16_t work[MAX_NODES];
    int open = 0;
    add_node(entered, end);
    work[open++] = end;
    while (open > 0) {
        const int16_t x = work[--open];
        reach.reaches_end[x] = true;
        if (store.in_head[x] == NO_RECORD) continue;  // an empty (or cut) in-list
        for (size_t w = 0; w < NODE_SET_WORDS; ++w) {
            uint64_t fresh = store.in_tails[x][w] & ~entered[w];
            entered[w] |= fresh;
            while (fresh != 0) {
                const int bit = std::countr_zero(fresh);
                fresh &= fresh - 1;
                work[open++] = int16_t(w * 64 + size_t(bit));
            }
        }
    }
}

}  // namespace net
