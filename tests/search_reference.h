// The search as it was before its fast paths: a verbatim copy of the
// depth-first label-correcting search that formed every value as an exact
// order key, kept here as the reference the fast search is compared with
// (tests/search_fast_test.cpp).  Nothing of the program uses it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

#include "base/allocate.h"
#include "base/checks.h"
#include "real/order.h"
#include "real/real.h"
#include "search/search.h"

namespace net::test::reference {

// What a node is to the search, in one number: one of the standings below,
// or the order key of the value of its label (bottleneck times product).
// The value is formed at most once per label: it depends on the label
// alone, so a kept value is the one a fresh multiplication would give, and
// an overflow of it would already have stopped the run when it was first
// formed.  Order keys lie within +-2^47, far from these standings.
constexpr int64_t SKIP = INT64_MIN + 1;           // cannot reach the end: never followed
constexpr int64_t START = INT64_MIN + 2;          // the start node: its label never changes
constexpr int64_t UNREACHED = INT64_MIN + 3;      // no predecessor yet: any candidate wins
constexpr int64_t UNVALUED = INT64_MIN + 4;       // reached, value not yet formed
constexpr int64_t LAST_STANDING = INT64_MIN + 4;  // every value key lies above it

// An expansion waiting for a nested one to return: its node and the record
// that led to the nested expansion (its address: records never move while
// the search runs).
struct Frame {
    const EdgeRecord* record;
    int16_t node;
};

// A node as the search works on it: its label (the product as a 48-bit
// image), its standing, and the head of its out-list, together so that one
// look at a node touches one place.
struct Node {
    uint64_t product;
    int64_t standing;
    RecordRef out_head;
    uint16_t bottleneck;
    int16_t predecessor;
};

struct SearchState {
    Node node[MAX_NODES + 1];
    Frame frames[SEARCH_DEPTH_LIMIT];
};

[[gnu::always_inline]] inline int64_t value_key(uint16_t bottleneck, uint64_t product, Site site) {
    const int64_t key = capacity_mul_key(bottleneck, product);
    if (key == KEY_OVERFLOW) fail(ERR_REAL_OVERFLOW, site);
    return key;
}

// The coefficient of a record as its image: one 8-byte load of it and the
// two bytes after it, which are cut off.
[[gnu::always_inline]] inline uint64_t coefficient_image(const EdgeRecord& rec) {
    uint64_t v;
    std::memcpy(
        &v, reinterpret_cast<const unsigned char*>(&rec) + offsetof(EdgeRecord, coefficient), 8);
    if constexpr (std::endian::native == std::endian::little) {
        return v & ((uint64_t{1} << 48) - 1);
    } else {
        return bits48(rec.coefficient);
    }
}

// The search itself.  The label of the expanding node is held in
// `bottleneck` and `product`: it can change only through a relabel, and
// every relabel opens a nested expansion, so it is read afresh whenever an
// expansion begins or resumes.
template <class Records>
void search(SearchState& s, const Records pool, int16_t start) {
    Node* const node = s.node;
    int depth = 1;  // the start node's expansion
    stack_check(depth, SEARCH_DEPTH_LIMIT, Site::SEARCH_DEPTH);
    int16_t expanding = start;
    RecordRef cursor = node[expanding].out_head;
    uint16_t bottleneck = node[expanding].bottleneck;
    uint64_t product = node[expanding].product;
    for (;;) {
        while (cursor != NO_RECORD) {
            const EdgeRecord& rec = pool[cursor];
            const int16_t head = rec.head;
            Node& n = node[head];
            int64_t current = n.standing;
            // a valued node is the common case: it is tested first
            const bool valued = current > LAST_STANDING;
            if (!valued && current == SKIP) {
                cursor = rec.next;
                continue;
            }
            // the candidate label: predecessor `expanding`, and these two
            const uint16_t offered_bottleneck =
                bottleneck < rec.capacity ? bottleneck : rec.capacity;
            const uint64_t offered_product = mul_image(product, coefficient_image(rec));
            if (offered_product == IMAGE_OVERFLOW)
                fail(ERR_REAL_OVERFLOW, Site::SEARCH_PRODUCT_OVERFLOW);
            int64_t next_standing = UNVALUED;  // not yet reached: taken unvalued
            if (valued || current == UNVALUED) {
                const int64_t candidate =
                    value_key(offered_bottleneck, offered_product, Site::SEARCH_CANDIDATE_OVERFLOW);
                if (!valued) {
                    current = value_key(n.bottleneck, n.product, Site::SEARCH_CURRENT_OVERFLOW);
                    n.standing = current;
                }
                if (candidate <= current) {  // only a strictly better value wins
                    cursor = rec.next;
                    continue;
                }
                next_standing = candidate;
            } else if (current == START) {  // the start node keeps its label
                cursor = rec.next;
                continue;
            }
            n.predecessor = expanding;
            n.bottleneck = offered_bottleneck;
            n.product = offered_product;
            n.standing = next_standing;
            // the nested expansion of `head`: checked before anything of it runs
            stack_check(depth + 1, SEARCH_DEPTH_LIMIT, Site::SEARCH_DEPTH);
            s.frames[depth++] = Frame{&rec, expanding};
            expanding = head;
            cursor = n.out_head;
            bottleneck = offered_bottleneck;
            product = offered_product;
        }
        if (--depth == 0) return;
        // back in the caller, whose cursor moves past the record that led here
        expanding = s.frames[depth].node;
        cursor = s.frames[depth].record->next;
        bottleneck = node[expanding].bottleneck;
        product = node[expanding].product;
    }
}

inline void search_routes(const EdgeStore& store, const Reach& reach, int16_t start,
                          Labels& labels) {
    // the search's own tables are the run's too: no memory for them is the
    // stop of a run whose tables cannot be had
    const Owned<SearchState> s = try_make<SearchState>();
    if (!s) fail(ERR_HEAP, Site::START_ALLOC);
    for (int v = 0; v <= MAX_NODES; ++v) {
        Node& n = s->node[v];
        n.product = bits48(labels.product[v]);
        n.standing = !reach.reaches_end[v]
                         ? SKIP
                         : (labels.predecessor[v] == NO_PREDECESSOR ? UNREACHED : UNVALUED);
        n.out_head = store.out_head[v];
        n.bottleneck = labels.bottleneck[v];
        n.predecessor = labels.predecessor[v];
    }
    s->node[start].standing = START;
    if (store.pool.flat()) {
        search(*s, RecordPool::FlatReader(store.pool), start);
    } else {
        search(*s, RecordPool::Reader(store.pool), start);
    }
    for (int v = 0; v <= MAX_NODES; ++v) {
        labels.product[v] = from_bits48(s->node[v].product);
        labels.bottleneck[v] = s->node[v].bottleneck;
        labels.predecessor[v] = s->node[v].predecessor;
    }
}

}  // namespace net::test::reference
