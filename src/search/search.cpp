// NAPRED: the depth-first label-correcting search from C.  A node is
// expanded at once whenever it gets a better label, before the cursor of the
// expanding node moves on.  The nesting is kept on an explicit stack in
// exactly the order of the recursive search, and its depth is counted
// against the room the fixed stack has: 709 nested expansions, NAPRED(C)
// the first.
#include "run/run.h"

namespace net {

namespace {

struct SearchFrame {
    int16_t I;  // the node being expanded
    PL TEK;     // cursor into its out-list
};

// The value of a node's current label, Q1 times K1, computed at most once
// per label: the product depends on the label alone, so a kept value is the
// one a fresh multiplication would give, and an overflow would already have
// stopped the run when the value was first formed.
struct ValueCache {
    REAL value[MAX_NODES + 1];
    bool known[MAX_NODES + 1] = {};
};

REAL label_value(uint16_t q, REAL k, Site site) {
    const auto v = real_mul(int_to_real(q), k);
    if (!v) fail(ERR_REAL_OVERFLOW, site);
    return *v;
}

class Search {
public:
    explicit Search(Run& r) : r_(r) {}

    void run(int16_t start) {
        enter(start);
        while (depth_ > 0) step();
    }

private:
    // A call of NAPRED: the stack check comes before anything of it runs;
    // a node with an empty out-list returns at once.
    void enter(int16_t I) {
        stack_check(depth_ + 1, SEARCH_DEPTH_LIMIT, Site::SEARCH_STACK);
        index_check(I, Site::SEARCH_A1);
        const PL first = r_.A1[I];
        if (first == NO_RECORD) return;
        frames_[depth_++] = SearchFrame{I, first};
    }

    // Looks at the record under the cursor of the innermost expansion.
    void step() {
        SearchFrame& f = frames_[depth_ - 1];
        if (f.TEK == NO_RECORD) {
            --depth_;  // the caller's cursor moves past the record that led here
            if (depth_ > 0) advance(frames_[depth_ - 1]);
            return;
        }
        const LINE& rec = r_.pool[f.TEK];
        const int16_t v = rec.B;
        index_check(v, Site::SEARCH_T1_HEAD);
        if (r_.T1[v] && offer(f.I, rec)) {
            const int before = depth_;
            enter(v);
            if (depth_ > before) return;  // v's expansion runs first
        }
        advance(f);
    }

    void advance(SearchFrame& f) { f.TEK = r_.pool[f.TEK].NEXT; }

    // The candidate label that the record of I's out-list offers its head;
    // true when the head was relabelled and is to be expanded.  I's label is
    // read afresh for every record.
    bool offer(int16_t I, const LINE& rec) {
        const int16_t v = rec.B;
        index_check(I, Site::SEARCH_LABEL_I);
        const int16_t PP = I;
        const uint16_t QQ = r_.Q1[I] < rec.Q ? r_.Q1[I] : rec.Q;
        const auto kk = real_mul(r_.K1[I], rec.K);
        if (!kk) fail(ERR_REAL_OVERFLOW, Site::SEARCH_KK_MUL);
        const REAL KK = *kk;
        if (v == r_.C) return false;  // the start node keeps its label

        index_check(v, Site::SEARCH_P1_HEAD);
        if (r_.P1[v] == NO_PREDECESSOR) {
            // not yet reached: the first candidate is taken unvalued
            relabel(v, PP, QQ, KK);
            cache_.known[v] = false;
            return true;
        }
        const REAL candidate = label_value(QQ, KK, Site::SEARCH_CAND_MUL);
        if (!cache_.known[v]) {
            cache_.value[v] = label_value(r_.Q1[v], r_.K1[v], Site::SEARCH_CUR_MUL);
            cache_.known[v] = true;
        }
        if (real_cmp(candidate, cache_.value[v]) <= 0) return false;
        relabel(v, PP, QQ, KK);
        cache_.value[v] = candidate;
        return true;
    }

    void relabel(int16_t v, int16_t PP, uint16_t QQ, REAL KK) {
        r_.P1[v] = PP;
        r_.Q1[v] = QQ;
        r_.K1[v] = KK;
    }

    Run& r_;
    int depth_ = 0;
    SearchFrame frames_[SEARCH_DEPTH_LIMIT];
    ValueCache cache_;
};

}  // namespace

void NAPRED(Run& r, int16_t I) {
    Search search(r);
    search.run(I);
}

}  // namespace net
