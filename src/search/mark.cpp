// VHODIASHTIV: marks every node from which D can be reached, walking the
// in-lists backwards from D.  The nesting is kept on an explicit stack in
// the order the recursive walk would take, and its depth is counted against
// the room the fixed stack has.
#include "run/run.h"

namespace net {

namespace {

struct MarkFrame {
    PL TEKUSHT;  // cursor into the in-list
};

// Entering one marking step: the node is marked before its in-list is
// walked, so each node is entered at most once.
PL enter_mark(Run& r, int16_t I, int depth) {
    stack_check(depth, MARK_DEPTH_LIMIT, Site::MARK_STACK);
    index_check(I, Site::MARK_T1);
    r.T1[I] = true;
    return r.B1[I];
}

}  // namespace

void VHODIASHTIV(Run& r, int16_t I) {
    MarkFrame stack[MARK_DEPTH_LIMIT];
    stack[0].TEKUSHT = enter_mark(r, I, 1);
    int depth = 1;
    while (depth > 0) {
        PL& TEKUSHT = stack[depth - 1].TEKUSHT;
        if (TEKUSHT == NO_RECORD) {
            --depth;  // return to the caller, which moves on to its NEXT
            if (depth > 0) stack[depth - 1].TEKUSHT = r.pool[stack[depth - 1].TEKUSHT].NEXT;
            continue;
        }
        const LINE& rec = r.pool[TEKUSHT];
        index_check(rec.A, Site::MARK_T1_TAIL);
        if (!r.T1[rec.A]) {
            const PL first = enter_mark(r, rec.A, depth + 1);
            stack[depth++].TEKUSHT = first;
            continue;
        }
        TEKUSHT = rec.NEXT;
    }
}

}  // namespace net
