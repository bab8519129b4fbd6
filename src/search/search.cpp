// NAPRED: the depth-first label-correcting search from C.  A node is
// expanded at once whenever it gets a better label, before the cursor of the
// expanding node moves on.  The nesting is kept on an explicit stack, in the
// order of the recursive search, and its depth is counted against the room
// the fixed stack has: 709 nested expansions, NAPRED(C) the first.
//
// Node numbers met here need no index check of their own: C passed one in
// the main block, and every record's head passed one when the record was
// linked, so none of the search's table accesses can leave 1..1000.
#include <bit>
#include <cstddef>
#include <cstring>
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
constexpr int64_t SKIP = INT64_MIN + 1;        // unmarked: never followed
constexpr int64_t START = INT64_MIN + 2;       // C: its label never changes
constexpr int64_t UNREACHED = INT64_MIN + 3;   // P1 = -1: any candidate wins
constexpr int64_t UNVALUED = INT64_MIN + 4;    // reached, value not yet formed
constexpr int64_t MARK_LIMIT = INT64_MIN + 4;  // every value key lies above it

// An expansion waiting for a nested one to return: its node and the record
// that led to the nested expansion (its address: records never move while
// the search runs).
struct Frame {
    const LINE* rec;
    int16_t I;
};

// A node as the search works on it: its label (P1, Q1, K1 as a 48-bit
// image), what it is to the search, and the head of its out-list, together
// so that one look at a node touches one place.
struct Node {
    uint64_t K;
    int64_t mark;
    PL A;
    uint16_t Q;
    int16_t P;
};

struct SearchState {
    Node node[MAX_NODES + 1];
    Frame frames[SEARCH_DEPTH_LIMIT];
};

[[gnu::always_inline]] inline int64_t value_key(uint16_t Q, uint64_t K, Site site) {
    const int64_t key = capacity_mul_key(Q, K);
    if (key == KEY_OVERFLOW) fail(ERR_REAL_OVERFLOW, site);
    return key;
}

// The coefficient of a record as its image: one 8-byte load of K and the two
// bytes after it, which are cut off.
[[gnu::always_inline]] inline uint64_t coefficient_image(const LINE& rec) {
    uint64_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&rec) + offsetof(LINE, K), 8);
    if constexpr (std::endian::native == std::endian::little) {
        return v & ((uint64_t{1} << 48) - 1);
    } else {
        return bits48(rec.K);
    }
}

// The search itself.  The label of the expanding node I is held in QI and
// KI: it can change only through a relabel, and every relabel opens a nested
// expansion, so it is read afresh whenever an expansion begins or resumes.
template <class Records>
void search(SearchState& s, const Records pool, int16_t start) {
    Node* const node = s.node;
    int depth = 1;  // NAPRED(C)
    stack_check(depth, SEARCH_DEPTH_LIMIT, Site::SEARCH_STACK);
    int16_t I = start;
    PL TEK = node[I].A;
    uint16_t QI = node[I].Q;
    uint64_t KI = node[I].K;
    for (;;) {
        while (TEK != NO_RECORD) {
            const LINE& rec = pool[TEK];
            const int16_t v = rec.B;
            Node& n = node[v];
            int64_t current = n.mark;
            // a valued node is the common case: it is tested first
            const bool valued = current > MARK_LIMIT;
            if (!valued && current == SKIP) {
                TEK = rec.NEXT;
                continue;
            }
            // the candidate: PP = I, QQ, KK
            const uint16_t QQ = QI < rec.Q ? QI : rec.Q;
            const uint64_t KK = mul_image(KI, coefficient_image(rec));
            if (KK == IMAGE_OVERFLOW) fail(ERR_REAL_OVERFLOW, Site::SEARCH_KK_MUL);
            int64_t next_mark = UNVALUED;  // not yet reached: taken unvalued
            if (valued || current == UNVALUED) {
                const int64_t candidate = value_key(QQ, KK, Site::SEARCH_CAND_MUL);
                if (!valued) {
                    current = value_key(n.Q, n.K, Site::SEARCH_CUR_MUL);
                    n.mark = current;
                }
                if (candidate <= current) {  // only a strictly better value wins
                    TEK = rec.NEXT;
                    continue;
                }
                next_mark = candidate;
            } else if (current == START) {  // the start node keeps its label
                TEK = rec.NEXT;
                continue;
            }
            n.P = I;
            n.Q = QQ;
            n.K = KK;
            n.mark = next_mark;
            // the nested call NAPRED(v): checked before anything of it runs
            stack_check(depth + 1, SEARCH_DEPTH_LIMIT, Site::SEARCH_STACK);
            s.frames[depth++] = Frame{&rec, I};
            I = v;
            TEK = n.A;
            QI = QQ;
            KI = KK;
        }
        if (--depth == 0) return;
        // back in the caller, whose cursor moves past the record that led here
        I = s.frames[depth].I;
        TEK = s.frames[depth].rec->NEXT;
        QI = node[I].Q;
        KI = node[I].K;
    }
}

}  // namespace

void NAPRED(Run& r, int16_t I) {
    const auto s = std::make_unique<SearchState>();
    for (int v = 0; v <= MAX_NODES; ++v) {
        Node& n = s->node[v];
        n.K = bits48(r.K1[v]);
        n.mark = !r.T1[v] ? SKIP : (r.P1[v] == NO_PREDECESSOR ? UNREACHED : UNVALUED);
        n.A = r.A1[v];
        n.Q = r.Q1[v];
        n.P = r.P1[v];
    }
    s->node[r.C].mark = START;
    if (r.pool.flat()) {
        search(*s, EdgePool::FlatReader(r.pool), I);
    } else {
        search(*s, EdgePool::Reader(r.pool), I);
    }
    for (int v = 0; v <= MAX_NODES; ++v) {
        r.K1[v] = from_bits48(s->node[v].K);
        r.Q1[v] = s->node[v].Q;
        r.P1[v] = s->node[v].P;
    }
}

}  // namespace net
