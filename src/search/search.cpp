// NAPRED: the depth-first label-correcting search from C.  A node is
// expanded at once whenever it gets a better label, before the cursor of the
// expanding node moves on.  The nesting is kept on an explicit stack, in the
// order of the recursive search, and its depth is counted against the room
// the fixed stack has: 709 nested expansions, NAPRED(C) the first.
//
// Node numbers met here need no index check of their own: C passed one in
// the main block, and every record's head passed one when the record was
// linked, so none of the search's table accesses can leave 1..1000.
#include <memory>

#include "run/run.h"

namespace net {

namespace {

// What a node is to the search, in one number: one of the marks below, or
// the order key of the value of its label (Q1 times K1).  The value is
// formed at most once per label: it depends on the label alone, so a kept
// value is the one a fresh multiplication would give, and an overflow of it
// would already have stopped the run when it was first formed.  Order keys
// lie within +-2^47, far from these marks.
constexpr int64_t SKIP = INT64_MIN + 1;       // unmarked: never followed
constexpr int64_t START = INT64_MIN + 2;      // C: its label never changes
constexpr int64_t UNREACHED = INT64_MIN + 3;  // P1 = -1: any candidate wins
constexpr int64_t UNVALUED = INT64_MIN + 4;   // reached, value not yet formed

// An expansion waiting for a nested one to return: its node and the record
// that led to the nested expansion.
struct Frame {
    int16_t I;
    PL TEK;
};

struct SearchState {
    uint64_t K[MAX_NODES + 1];  // K1 as 48-bit images while the search runs
    int64_t mark[MAX_NODES + 1];
    Frame frames[SEARCH_DEPTH_LIMIT];
};

[[gnu::always_inline]] inline int64_t value_key(uint16_t Q, uint64_t K, Site site) {
    const int64_t key = capacity_mul_key(Q, K);
    if (key == KEY_OVERFLOW) fail(ERR_REAL_OVERFLOW, site);
    return key;
}

// The search itself.  The label of the expanding node I is held in QI and
// KI: it can change only through a relabel, and every relabel opens a nested
// expansion, so it is read afresh whenever an expansion begins or resumes.
void search(Run& r, SearchState& s, int16_t start) {
    const EdgePool::Reader pool(r.pool);
    int64_t* const mark = s.mark;
    uint64_t* const K = s.K;
    int depth = 1;  // NAPRED(C)
    stack_check(depth, SEARCH_DEPTH_LIMIT, Site::SEARCH_STACK);
    int16_t I = start;
    PL TEK = r.A1[I];
    uint16_t QI = r.Q1[I];
    uint64_t KI = K[I];
    for (;;) {
        while (TEK != NO_RECORD) {
            const LINE& rec = pool[TEK];
            const int16_t v = rec.B;
            int64_t current = mark[v];
            if (current == SKIP) {
                TEK = rec.NEXT;
                continue;
            }
            // the candidate: PP = I, QQ, KK
            const uint16_t QQ = QI < rec.Q ? QI : rec.Q;
            const uint64_t KK = mul_image(KI, bits48(rec.K));
            if (KK == IMAGE_OVERFLOW) fail(ERR_REAL_OVERFLOW, Site::SEARCH_KK_MUL);
            if (current == START) {  // the start node keeps its label
                TEK = rec.NEXT;
                continue;
            }
            int64_t next_mark = UNVALUED;  // not yet reached: taken unvalued
            if (current != UNREACHED) {
                const int64_t candidate = value_key(QQ, KK, Site::SEARCH_CAND_MUL);
                if (current == UNVALUED) {
                    current = value_key(r.Q1[v], K[v], Site::SEARCH_CUR_MUL);
                    mark[v] = current;
                }
                if (candidate <= current) {  // only a strictly better value wins
                    TEK = rec.NEXT;
                    continue;
                }
                next_mark = candidate;
            }
            r.P1[v] = I;
            r.Q1[v] = QQ;
            K[v] = KK;
            mark[v] = next_mark;
            // the nested call NAPRED(v): checked before anything of it runs
            stack_check(depth + 1, SEARCH_DEPTH_LIMIT, Site::SEARCH_STACK);
            s.frames[depth++] = Frame{I, TEK};
            I = v;
            TEK = r.A1[I];
            QI = QQ;
            KI = KK;
        }
        if (--depth == 0) return;
        // back in the caller, whose cursor moves past the record that led here
        I = s.frames[depth].I;
        TEK = pool[s.frames[depth].TEK].NEXT;
        QI = r.Q1[I];
        KI = K[I];
    }
}

}  // namespace

void NAPRED(Run& r, int16_t I) {
    const auto s = std::make_unique<SearchState>();
    for (int v = 0; v <= MAX_NODES; ++v) {
        s->K[v] = bits48(r.K1[v]);
        s->mark[v] = !r.T1[v] ? SKIP : (r.P1[v] == NO_PREDECESSOR ? UNREACHED : UNVALUED);
    }
    s->mark[r.C] = START;
    search(r, *s, I);
    for (int v = 0; v <= MAX_NODES; ++v) r.K1[v] = from_bits48(s->K[v]);
}

}  // namespace net
