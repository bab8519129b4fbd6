// The depth-first label-correcting search from the start node.  A node is
// expanded at once whenever it gets a better label, before the cursor of the
// expanding node moves on.  The nesting is kept on an explicit stack, in the
// order of the recursive search, and its depth is counted against the room
// the fixed stack has: SEARCH_DEPTH_LIMIT nested expansions, the start
// node's the first.
//
// Node numbers met here need no index check of their own: the start node
// passed one in the main block, and every record's head passed one when the
// record was linked, so none of the search's table accesses can leave
// 1..MAX_NODES.
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "base/allocate.h"
#include "base/checks.h"
#include "real/approx.h"
#include "real/order.h"
#include "real/real.h"
#include "search/search.h"

namespace net {

Labels::Labels() {
    for (int i = 0; i <= MAX_NODES; ++i) {
        predecessor[i] = NO_PREDECESSOR;
        bottleneck[i] = START_BOTTLENECK;
        product[i] = START_PRODUCT;
    }
}

namespace {

// What a node is to the search, in one number: one of the standings below,
// or the approximate key (real/approx.h) of the value of its label
// (bottleneck times product): within APPROX_ERROR of the exact value's, and
// exact where the value lies near the ends of the format's range.  The value
// is formed at most once per label: it depends on the label alone, so a kept
// value is the one a fresh multiplication would give, and an overflow of it
// would already have stopped the run when it was first formed.  Approximate
// keys lie within +-2^62.2, far from these standings.
using Standing = int64_t;
constexpr Standing SKIP = INT64_MIN + 1;           // cannot reach the end: never followed
constexpr Standing START = INT64_MIN + 2;          // the start node: its label never changes
constexpr Standing UNREACHED = INT64_MIN + 3;      // no predecessor yet: any candidate wins
constexpr Standing UNVALUED = INT64_MIN + 4;       // reached, value not yet formed
constexpr Standing LAST_STANDING = INT64_MIN + 4;  // every value key lies above it

// An expansion waiting for a nested one to return: its node, the depth of
// its expansion, and the record after the one that led to the nested
// expansion (records never change while the search runs, so it is read when
// the frame is pushed).  An expansion whose last record led to the nested
// one has no frame: coming back to it, the search would find no record
// left and go back further at once, with no decision, no look at a label
// and no store, so going back past it straight away changes nothing.  The
// frames of the expansions that have records left are kept, in order; the
// depth, which counts every open expansion, is taken back from the frame
// the search resumes.
// A frame is one 64-bit word, written by one store and read by one load:
// a pop soon after its push then takes the word straight from the store
// (parts written by separate stores could not be read back as one word
// before they reached the cache).
struct Frame {
    uint64_t word;  // next in bits 0..31, node in 32..47, depth in 48..63

    static Frame of(RecordRef next, int16_t node, int depth) {
        return Frame{uint64_t(next) | (uint64_t(uint16_t(node)) << 32) |
                     (uint64_t(uint16_t(depth)) << 48)};
    }
    RecordRef next() const { return RecordRef(word); }  // never NO_RECORD
    int16_t node() const { return int16_t(uint16_t(word >> 32)); }
    int depth() const { return int(word >> 48); }
};
static_assert(SEARCH_DEPTH_LIMIT <= INT16_MAX);

// The search's tables, one array per field of a node, each indexed by the
// node number straight from a record (the address of a node's entry is
// then one step from the number, and the way from one expansion to the
// next, record to head to the head's first out-record, is two loads), and
// where it goes on after a pause for a report: the nested expansions open
// and the frames kept of them, the node whose expansion begins, and the
// expansions left until the next report.  A node's label is its
// predecessor, bottleneck and product (as a 48-bit image); `first` is the
// address of its first out-record (null for none) and `out_head` its
// number.  The search counts the expansions down in windows (window_size):
// `to_report` is the count when the window began, `window` its size.
struct SearchState {
    const EdgeRecord* first[MAX_NODES + 1];
    Standing standing[MAX_NODES + 1];
    uint64_t product[MAX_NODES + 1];
    RecordRef out_head[MAX_NODES + 1];
    uint16_t bottleneck[MAX_NODES + 1];
    int16_t predecessor[MAX_NODES + 1];
    Frame frames[SEARCH_DEPTH_LIMIT];
    int depth;
    int frames_kept;
    int16_t expanding;
    uint32_t to_report;
    uint32_t window;
};

// How many relabels the search makes before it next looks at the depth and
// at the count of expansions.  A window begins in the expansion at `depth`,
// or with a relabel made there, which may open one nested expansion more;
// each relabel opens at most one, so at the window's j-th relabel the
// expanding node is at most depth + j deep, and every relabel before the
// (SEARCH_DEPTH_LIMIT - depth)-th finds room for its own.  The window also
// ends with the relabel on which the next report falls, and holds one
// relabel at least: its last one is always looked at.
uint32_t window_size(uint32_t to_report, int depth) {
    const auto room = uint32_t(SEARCH_DEPTH_LIMIT > depth ? SEARCH_DEPTH_LIMIT - depth : 1);
    return to_report < room ? to_report : room;
}

[[gnu::always_inline]] inline int64_t value_key(uint16_t bottleneck, uint64_t product, Site site) {
    const int64_t key = capacity_mul_key(bottleneck, product);
    if (key == KEY_OVERFLOW) fail(ERR_REAL_OVERFLOW, site);
    return key;
}

// The standing of a label's value, stopping at `site` on an overflow.  Fast
// path: the approximate key, which exists only where the value lies safely
// inside the format's range, so no overflow; exact path, near the ends of
// the range: the exact key, which tells an overflow, as an approximate key
// with no distance at all.
[[gnu::always_inline]] inline Standing value_standing(uint16_t bottleneck, uint64_t product,
                                                      Site site) {
    if (approximable(product)) [[likely]]
        return approx_value_key(bottleneck, product);
    return exact_approx_key(value_key(bottleneck, product, site));
}

// Whether the offered value beats the head's present one, strictly: the
// decision of the exact keys.  Fast path: standings farther apart than both
// their distances; exact path: the two exact keys, neither of which can
// overflow, since both standings were formed from them or within range.
[[gnu::always_inline]] inline bool beats(Standing candidate, Standing current,
                                         uint16_t offered_bottleneck, uint64_t offered_product,
                                         const SearchState& s, int16_t head) {
    const Closeness c = approx_compare(candidate, current);
    if (c != Closeness::CLOSE) [[likely]]
        return c == Closeness::ABOVE;
    return capacity_mul_key(offered_bottleneck, offered_product) >
           capacity_mul_key(s.bottleneck[head], s.product[head]);
}

// The capacity and the coefficient of a record (its image): one 8-byte load
// of both, the capacity in its low 16 bits.
struct Offer {
    uint16_t capacity;
    uint64_t coefficient;
};

[[gnu::always_inline]] inline Offer offer(const EdgeRecord& rec) {
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(offsetof(EdgeRecord, coefficient) == offsetof(EdgeRecord, capacity) + 2);
        uint64_t v;
        std::memcpy(
            &v, reinterpret_cast<const unsigned char*>(&rec) + offsetof(EdgeRecord, capacity), 8);
        return Offer{uint16_t(v), v >> 16};
    } else {
        return Offer{rec.capacity, bits48(rec.coefficient)};
    }
}

// The product of a label times an edge's coefficient, stopping on an
// overflow, with the parts of its value's approximate key where the
// multiply gives them (mul_keyed).  A coefficient of 1 (a plain edge) gives
// the product itself, bit for bit (ONE_IMAGE in real/real.h; every product
// the search holds is a result of the arithmetic or the start product, so
// its zero is six zero bytes): no multiply, and no overflow to test, since
// a held product is never IMAGE_OVERFLOW (the multiply that made it passed
// this test); its parts are formed from the image when they are wanted.  An
// approximable product is no overflow.
[[gnu::always_inline]] inline KeyedProduct times_coefficient(uint64_t product,
                                                             uint64_t coefficient) {
    if (coefficient == ONE_IMAGE) return KeyedProduct{product, 0, 0, false};
    const KeyedProduct offered = mul_keyed(product, coefficient);
    if (!offered.approximable && offered.image == IMAGE_OVERFLOW)
        fail(ERR_REAL_OVERFLOW, Site::SEARCH_PRODUCT_OVERFLOW);
    return offered;
}

// The standing of an offered label's value: value_standing, with the
// approximate key from the multiply's parts where it gave them.
[[gnu::always_inline]] inline Standing offered_standing(uint16_t bottleneck,
                                                        const KeyedProduct& offered, Site site) {
    if (offered.approximable) [[likely]]
        return offered_key(bottleneck, offered);
    return value_standing(bottleneck, offered.image, site);
}

// Whether an edge offers the expanding node's own label, with a value
// whose standing is held: a coefficient of 1 gives the product itself, bit
// for bit (times_coefficient), and a capacity no smaller than the
// bottleneck leaves it.  A value's standing depends on the label alone, and
// a node's standing is formed for its present label (it changes with the
// label, and otherwise only from UNVALUED to the label's value), so the held
// one is what value_standing would give again, with no overflow, since
// forming it had none.
[[gnu::always_inline]] inline bool offers_own_label(const Offer& edge, uint16_t bottleneck,
                                                    Standing standing) {
    return edge.coefficient == ONE_IMAGE && edge.capacity >= bottleneck && standing > LAST_STANDING;
}

// The hook of a search told nothing: it compiles to nothing.
struct NoHook {
    static void relabel(SearchState&, int16_t, RecordRef, const EdgeRecord*, int, uint16_t,
                        uint64_t) {}
};

// The search's tables with each node's last new label beside them, kept by
// the search itself: the out-record that offered it, by the address the
// search holds at hand (its number is found once the search ends, see
// hand_over), and its number in the order of all new labels.  Kept beside
// the tables, they are reached from the same address as the tables.
struct KeptState : SearchState {
    const EdgeRecord* record_at[MAX_NODES + 1];
    LastLabels last;
};

// The hook of a search that keeps each node's last new label, in the
// KeptState it runs on.  The count of new labels is the hook's own, which
// the search holds in a copy of the hook while it runs (see search), so
// that the count can stay in a register.
struct Kept {
    uint64_t given = 0;
    void relabel(SearchState& s, int16_t node, RecordRef, const EdgeRecord* record, int, uint16_t,
                 uint64_t) {
        auto& kept = static_cast<KeptState&>(s);
        kept.record_at[node] = record;
        kept.last.number[node] = ++given;
    }
};

// The hook of a search that tells an observer.
struct ObserverHook {
    SearchObserver* to;
    void relabel(SearchState&, int16_t node, RecordRef record, const EdgeRecord*, int depth,
                 uint16_t bottleneck, uint64_t product) const {
        to->relabel(node, record, depth, bottleneck, product);
    }
};

// The search itself, from the expansion of s.expanding, the s.depth-th
// nested one, on; answers true at its end and false when it pauses for a
// report, just before an expansion begins.  The report is made by the
// caller, and this function is kept out of it, so that its loop holds no
// call that comes back into it.  The label of the expanding node is held in
// `bottleneck` and `product`, and its standing in `standing`: the label can
// change only through a relabel, and every relabel opens a nested
// expansion, so they are read afresh whenever an expansion begins or
// resumes.  A nested expansion of a node without out-records does nothing
// but take its place on the stack: it is checked against the stack's room,
// counted, and made without going in (but when a report falls on it, the
// search pauses before it as before any other); it changes no label, so the
// expanding one's stays as it is held.  The room and the count cost a
// relabel one decrement and one test of `left`, the relabels left in the
// window; its last one looks at both and opens the next window.  The hook
// is a copy while the loop runs, put back when it ends or pauses, so that
// what the hook counts need not go to memory at every relabel.
template <class Records, class Observer>
[[gnu::noinline]] bool search(SearchState& s, const Records pool, Observer& hook) {
    Observer observer = hook;
    int depth = s.depth;
    int kept = s.frames_kept;
    int16_t expanding = s.expanding;
    uint32_t left = s.window;
    // the record at hand, by address and by number (the number only for a
    // hook that tells an observer: otherwise it is never formed)
    const EdgeRecord* rec = s.first[expanding];
    RecordRef cursor = s.out_head[expanding];
    uint16_t bottleneck = s.bottleneck[expanding];
    uint64_t product = s.product[expanding];
    Standing standing = s.standing[expanding];
    // back in the innermost caller with a record left (the others have no
    // frame); false at the end of the search
    const auto back = [&] {
        if (kept == 0) return false;
        const Frame frame = s.frames[--kept];
        cursor = frame.next();
        rec = &pool[cursor];
        expanding = frame.node();
        depth = frame.depth();
        bottleneck = s.bottleneck[expanding];
        product = s.product[expanding];
        standing = s.standing[expanding];
        return true;
    };
    // the frame of the expanding node, unless `next` says it has no record
    // left
    const auto keep_frame = [&](RecordRef next) {
        if (next != NO_RECORD) s.frames[kept++] = Frame::of(next, expanding, depth);
    };
    // on with the record `next` of the expanding node, or back when it has
    // none; false at the end of the search
    const auto go_on = [&](RecordRef next) {
        if (next == NO_RECORD) return back();
        cursor = next;
        rec = &pool[next];
        return true;
    };
    bool going = rec != nullptr || back();
    while (going) {  // a record of the expanding node at `rec`
        const int16_t head = rec->head;
        Standing current = s.standing[head];
        // a valued node is the common case: it is tested first
        const bool valued = current > LAST_STANDING;
        if (!valued && current == SKIP) {
            going = go_on(rec->next);
            continue;
        }
        // the candidate label: predecessor `expanding`, and these two
        const Offer edge = offer(*rec);
        const uint16_t offered_bottleneck = bottleneck < edge.capacity ? bottleneck : edge.capacity;
        const KeyedProduct offered = times_coefficient(product, edge.coefficient);
        const uint64_t offered_product = offered.image;
        Standing next_standing = UNVALUED;  // not yet reached: taken unvalued
        if (valued || current == UNVALUED) {
            const Standing candidate = offers_own_label(edge, bottleneck, standing)
                                           ? standing
                                           : offered_standing(offered_bottleneck, offered,
                                                              Site::SEARCH_CANDIDATE_OVERFLOW);
            if (!valued) {
                current = value_standing(s.bottleneck[head], s.product[head],
                                         Site::SEARCH_CURRENT_OVERFLOW);
                s.standing[head] = current;
            }
            // only a strictly better value wins
            if (!beats(candidate, current, offered_bottleneck, offered_product, s, head)) {
                going = go_on(rec->next);
                continue;
            }
            next_standing = candidate;
        } else if (current == START) {  // the start node keeps its label
            going = go_on(rec->next);
            continue;
        }
        s.predecessor[head] = expanding;
        s.bottleneck[head] = offered_bottleneck;
        s.product[head] = offered_product;
        s.standing[head] = next_standing;
        observer.relabel(s, head, cursor, rec, depth + 1, offered_bottleneck, offered_product);
        if (--left == 0) [[unlikely]] {  // the window's last relabel: looked at
            // the nested expansion of `head`: checked before anything of it runs
            stack_check(depth + 1, SEARCH_DEPTH_LIMIT, Site::SEARCH_DEPTH);
            s.to_report -= s.window;
            if (s.to_report == 0) {  // the expansion of `head` begins after the report
                keep_frame(rec->next);
                s.depth = depth + 1;
                s.frames_kept = kept;
                s.expanding = head;
                hook = observer;
                return false;
            }
            s.window = window_size(s.to_report, depth);
            left = s.window;
        }
        if (s.first[head] == nullptr) {  // nothing to expand: back at once
            going = go_on(rec->next);
            continue;
        }
        keep_frame(rec->next);
        ++depth;
        expanding = head;
        rec = s.first[head];
        cursor = s.out_head[head];
        bottleneck = offered_bottleneck;
        product = offered_product;
        standing = next_standing;
    }
    s.to_report -= s.window - left;
    hook = observer;
    return true;
}

// The search from `start` with a report to the platform every
// PROGRESS_EVERY expansions, which may stop it; answers the expansions made
// since the last report.
template <class Records, class Observer>
uint32_t search_reporting(SearchState& s, const Records pool, int16_t start, Progress& progress,
                          Platform& os, Observer& observer) {
    s.depth = 1;  // the start node's expansion
    stack_check(s.depth, SEARCH_DEPTH_LIMIT, Site::SEARCH_DEPTH);
    s.frames_kept = 0;
    s.expanding = start;
    s.to_report = PROGRESS_EVERY - 1;  // the start node's expansion is made
    s.window = window_size(s.to_report, s.depth);
    while (!search(s, pool, observer)) {
        progress.expansions += PROGRESS_EVERY;
        progress.depth = s.depth;
        os.progress(progress);
        s.to_report = PROGRESS_EVERY;
        s.window = window_size(s.to_report, s.depth);
    }
    return PROGRESS_EVERY - s.to_report;
}

}  // namespace

size_t search_table_bytes() { return sizeof(SearchState); }

namespace {

// The search's tables made from the labels and the marks, and the labels
// given back afterwards.
void prepare(SearchState& s, const EdgeStore& store, const Reach& reach, int16_t start,
             const Labels& labels) {
    for (int v = 0; v <= MAX_NODES; ++v) {
        s.product[v] = bits48(labels.product[v]);
        s.standing[v] = !reach.reaches_end[v]
                            ? SKIP
                            : (labels.predecessor[v] == NO_PREDECESSOR ? UNREACHED : UNVALUED);
        s.out_head[v] = store.out_head[v];
        s.first[v] = store.out_head[v] == NO_RECORD ? nullptr : &store.pool[store.out_head[v]];
        s.bottleneck[v] = labels.bottleneck[v];
        s.predecessor[v] = labels.predecessor[v];
    }
    s.standing[start] = START;
}

void give_back(const SearchState& s, Labels& labels) {
    for (int v = 0; v <= MAX_NODES; ++v) {
        labels.product[v] = from_bits48(s.product[v]);
        labels.bottleneck[v] = s.bottleneck[v];
        labels.predecessor[v] = s.predecessor[v];
    }
}

// The search on the tables `s`, made here.
template <class Observer>
void search_all(const EdgeStore& store, const Reach& reach, int16_t start, Labels& labels,
                Progress& progress, Platform& os, SearchState& s, Observer& observer) {
    prepare(s, store, reach, start, labels);
    progress.expansions +=
        store.pool.flat()
            ? search_reporting(s, RecordPool::FlatReader(store.pool), start, progress, os, observer)
            : search_reporting(s, RecordPool::Reader(store.pool), start, progress, os, observer);
    progress.depth = 0;
    give_back(s, labels);
}

// The search on tables of its own: the run's too, so no memory for them is
// the stop of a run whose tables cannot be had.
template <class Observer>
void search_all(const EdgeStore& store, const Reach& reach, int16_t start, Labels& labels,
                Progress& progress, Platform& os, Observer& observer) {
    const Owned<SearchState> s = try_make<SearchState>();
    if (!s) fail(ERR_HEAP, Site::START_ALLOC);
    search_all(store, reach, start, labels, progress, os, *s, observer);
}

// The numbers of the kept records.  The last new label of a node came from
// an out-record of its predecessor, the node whose expansion offered it, and
// a record lies in one out-list only: one walk of each predecessor's list
// finds them all, so the walks together meet each record at most once.
void hand_over(const EdgeStore& store, const Labels& labels, KeptState& kept, uint64_t given) {
    LastLabels& last = kept.last;
    last.given = given;
    std::bitset<MAX_NODES + 1> walked;
    for (int v = 0; v <= MAX_NODES; ++v) {
        if (last.number[v] == 0) continue;
        const auto from = size_t(labels.predecessor[v]);
        if (walked[from]) continue;
        walked[from] = true;
        for (RecordRef ref = store.out_head[from]; ref != NO_RECORD; ref = store.pool[ref].next) {
            const EdgeRecord& record = store.pool[ref];
            if (last.number[record.head] != 0 && kept.record_at[record.head] == &record)
                last.record[record.head] = ref;
        }
    }
}

}  // namespace

void search_routes(const EdgeStore& store, const Reach& reach, int16_t start, Labels& labels,
                   Progress& progress, Platform& os) {
    NoHook none;
    search_all(store, reach, start, labels, progress, os, none);
}

// An observer that needs only the last new labels gets them when the search
// ends, from the search's own hook; where there is no memory for them, it is
// told of every label instead (the same labels come last), so that the
// observed search stops where the search stops.
void search_routes(const EdgeStore& store, const Reach& reach, int16_t start, Labels& labels,
                   Progress& progress, Platform& os, SearchObserver& observer) {
    const Owned<KeptState> kept = observer.each_label() ? nullptr : try_make<KeptState>();
    if (!kept) {
        ObserverHook told{&observer};
        search_all(store, reach, start, labels, progress, os, told);
        return;
    }
    Kept keeping;
    search_all(store, reach, start, labels, progress, os, *kept, keeping);
    hand_over(store, labels, *kept, keeping.given);
    observer.last_labels(kept->last);
}

}  // namespace net
