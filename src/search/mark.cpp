// VHODIASHTIV: marks every node from which D can be reached, walking the
// in-lists backwards from D.
//
// The walk is made over the tails of the in-lists rather than the records
// themselves: the edge store keeps, beside each in-list, the set of tail
// nodes of its records (TAILS).  Which nodes end up marked does not depend
// on the order in which an in-list is walked, every node is entered at most
// once, and a record's tail passed its index check when the record was
// linked, so the walk over the sets marks exactly the nodes the record walk
// marks, with no check that could fail differently.  It touches 16 words per
// node instead of every record of the network.
#include <bit>

#include "run/run.h"

namespace net {

void VHODIASHTIV(Run& r, int16_t I) {
    // the first step: the only one whose node comes from outside the store
    stack_check(1, MARK_DEPTH_LIMIT, Site::MARK_STACK);
    index_check(I, Site::MARK_T1);

    TailSet marked{};
    int16_t work[MAX_NODES];
    int open = 0;
    marked[size_t(I) / 64] |= uint64_t{1} << (I % 64);
    work[open++] = I;
    while (open > 0) {
        const int16_t x = work[--open];
        r.T1[x] = true;
        if (r.B1[x] == NO_RECORD) continue;  // an empty (or cut) in-list
        for (size_t w = 0; w < TAIL_WORDS; ++w) {
            uint64_t fresh = r.TAILS[x][w] & ~marked[w];
            marked[w] |= fresh;
            while (fresh != 0) {
                const int bit = std::countr_zero(fresh);
                fresh &= fresh - 1;
                work[open++] = int16_t(w * 64 + size_t(bit));
            }
        }
    }
}

}  // namespace net
