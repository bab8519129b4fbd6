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
#include "real/wide.h"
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
// The frames are kept one array per part, each part written by one store
// and read back by one load of its own size, so that a pop soon after its
// push takes every part straight from its store.
struct Frames {
    RecordRef next[SEARCH_DEPTH_LIMIT];  // never NO_RECORD
    int16_t node[SEARCH_DEPTH_LIMIT];
    uint16_t depth[SEARCH_DEPTH_LIMIT];
};
static_assert(SEARCH_DEPTH_LIMIT <= INT16_MAX);

// A candidate label (its predecessor is the expanding node) with the
// standing of its value, or UNVALUED where that was not asked for.
struct Candidate {
    uint16_t bottleneck;
    uint64_t product;  // wide form
    Standing standing;
};

// Where the search goes on when it is entered again: at the start of the
// expansion of `expanding`, or at the record `at` of its out-list, which
// the exact step has decided: passed, or taken with the label `taken`.
enum class Entry : uint8_t { EXPANSION, PASS, TAKE };

// Why the search left its loop: its end, a report, or a record for the
// exact step.
enum class Exit : uint8_t { END, REPORT, EXACT };

// The search's tables, one array per field of a node, each indexed by the
// node number straight from a record (the address of a node's entry is
// then one step from the number, and the way from one expansion to the
// next, record to head to the head's first out-record, is two loads), and
// where it goes on after a pause for a report: the nested expansions open
// and the frames kept of them, the node whose expansion begins, and the
// expansions left until the next report.  A node's label is its
// predecessor, bottleneck and product (in its wide form, real/wide.h: the
// multiply and the approximate key take it as it is); `first` is the
// address of its first out-record (null for none) and `out_head` its
// number.  The search counts the expansions down in windows (window_size):
// `to_report` is the count when the window began, `window` its size,
// `left` the relabels left in it.  `entry` says where the search goes on,
// `at` is the record at hand (by number too, `at_number`, for an observer
// told of records) when it left for the exact step.
struct SearchState {
    const EdgeRecord* first[MAX_NODES + 1];
    Standing standing[MAX_NODES + 1];
    uint64_t product[MAX_NODES + 1];
    RecordRef out_head[MAX_NODES + 1];
    uint16_t bottleneck[MAX_NODES + 1];
    int16_t predecessor[MAX_NODES + 1];
    Frames frames;
    int depth;
    size_t frames_kept;
    int16_t expanding;
    uint32_t to_report;
    uint32_t window;
    uint32_t left;
    Entry entry;
    const EdgeRecord* at;
    RecordRef at_number;
    Candidate taken;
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

// The exact order key of a label's value, its product in the wide form.
[[gnu::always_inline]] inline int64_t exact_value_key(uint16_t bottleneck, uint64_t product) {
    return capacity_mul_key(bottleneck, image_of_wide(product));
}

[[gnu::always_inline]] inline int64_t value_key(uint16_t bottleneck, uint64_t product, Site site) {
    const int64_t key = exact_value_key(bottleneck, product);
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
    if (wide_approximable(product)) [[likely]]
        return wide_value_key(bottleneck, product);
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
    return exact_value_key(offered_bottleneck, offered_product) >
           exact_value_key(s.bottleneck[head], s.product[head]);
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

// The candidate of a product without an approximate key, stopping on its
// overflow, and on an overflow of its value where `valued` asks for it.
[[gnu::always_inline]] inline Candidate offered_exactly(uint16_t bottleneck, uint64_t product,
                                                        bool valued) {
    if (product == WIDE_OVERFLOW) fail(ERR_REAL_OVERFLOW, Site::SEARCH_PRODUCT_OVERFLOW);
    return Candidate{
        bottleneck, product,
        valued ? value_standing(bottleneck, product, Site::SEARCH_CANDIDATE_OVERFLOW) : UNVALUED};
}

// The label an edge offers from the expanding node's label (`bottleneck`,
// `product`, its held `standing`), the product stopping on an overflow, and
// the standing of its value where `valued` asks for it.
// A coefficient of 1 (a plain edge) gives the product itself, bit for bit
// (ONE_IMAGE in real/real.h; every product the search holds is a result of
// the arithmetic or the start product, so its zero is six zero bytes): no
// multiply, and no overflow to test, since a held product is never an
// overflow (the multiply that made it passed the test).  With a capacity no
// smaller than the bottleneck, which leaves it too, the edge offers the
// expanding node's own label, whose standing is held when it is valued: a
// value's standing depends on the label alone, and a node's standing is
// formed for its present label (it changes with the label, and otherwise
// only from UNVALUED to the label's value), so the held one is what
// value_standing would give again, with no overflow, since forming it had
// none.  Any other coefficient is multiplied in: where the product's value
// has an approximate key, by mul_wide_approximable (an approximable product
// is no overflow), elsewhere by offered_exactly.
[[gnu::always_inline]] inline Candidate offered_label(const Offer& edge, uint16_t bottleneck,
                                                      uint64_t product, Standing standing,
                                                      bool valued) {
    const uint16_t offered_bottleneck = bottleneck < edge.capacity ? bottleneck : edge.capacity;
    if (edge.coefficient == ONE_IMAGE) {
        if (!valued) return Candidate{offered_bottleneck, product, UNVALUED};
        if (edge.capacity >= bottleneck && standing > LAST_STANDING)
            return Candidate{offered_bottleneck, product, standing};
        return Candidate{
            offered_bottleneck, product,
            value_standing(offered_bottleneck, product, Site::SEARCH_CANDIDATE_OVERFLOW)};
    }
    uint64_t offered_product;
    if (mul_wide_approximable(product, edge.coefficient, offered_product)) [[likely]]
        return Candidate{offered_bottleneck, offered_product,
                         valued ? wide_value_key(offered_bottleneck, offered_product) : UNVALUED};
    return offered_exactly(offered_bottleneck, mul_wide_exact(product, edge.coefficient), valued);
}

// Whether a candidate beats the head's label, the head at `current`: the
// start node is never relabelled (though the candidate's product is formed,
// and may stop the run); a node not yet reached takes any candidate; an
// unvalued one gets its standing, formed after the candidate's, and is then
// beaten as a valued one is.
[[gnu::always_inline]] inline bool wins(SearchState& s, int16_t head, Standing current,
                                        const Candidate& candidate) {
    if (current == START) return false;
    if (current == UNREACHED) return true;
    if (current == UNVALUED) {
        current =
            value_standing(s.bottleneck[head], s.product[head], Site::SEARCH_CURRENT_OVERFLOW);
        s.standing[head] = current;
    }
    return beats(candidate.standing, current, candidate.bottleneck, candidate.product, s, head);
}

// Whether the candidate's standing is asked for at a head at `current`: at
// a valued or an unvalued one (a node not yet reached takes it unvalued).
inline bool valued_offer(Standing current) {
    return current > LAST_STANDING || current == UNVALUED;
}

// The hook of a search told nothing: it compiles to nothing, and the
// number of the record at hand is never formed for it (records_told).
struct NoHook {
    static constexpr bool records_told = false;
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
    static constexpr bool records_told = false;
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
    static constexpr bool records_told = true;
    SearchObserver* to;
    void relabel(SearchState&, int16_t node, RecordRef record, const EdgeRecord*, int depth,
                 uint16_t bottleneck, uint64_t product) const {
        to->relabel(node, record, depth, bottleneck, image_of_wide(product));
    }
};

// The candidate an edge offers, as offered_label forms it, but with no
// call: false where a product takes the exact forms (mul_wide_approximable
// declines), which the exact step then forms.
[[gnu::always_inline]] inline bool offered_in_loop(const Offer& edge, uint16_t bottleneck,
                                                   uint64_t product, Standing standing, bool valued,
                                                   Candidate& candidate) {
    if (edge.coefficient == ONE_IMAGE) {
        candidate = offered_label(edge, bottleneck, product, standing, valued);
        return true;
    }
    const uint16_t offered_bottleneck = bottleneck < edge.capacity ? bottleneck : edge.capacity;
    uint64_t offered_product;
    if (!mul_wide_approximable(product, edge.coefficient, offered_product)) [[unlikely]] {
        // a zero product stays zero, and a capacity times it is zero, whose
        // standing is 0 (exact_approx_key): a product that underflowed
        // leaves the loop once, not at every edge after
        if (product != 0) return false;
        candidate = Candidate{offered_bottleneck, 0, valued ? 0 : UNVALUED};
        return true;
    }
    candidate = Candidate{offered_bottleneck, offered_product,
                          valued ? wide_value_key(offered_bottleneck, offered_product) : UNVALUED};
    return true;
}

// What the loop makes of a record: the candidate passed, taken, or left to
// the exact step.
enum class Verdict : uint8_t { PASS, TAKE, LEAVE };

// The loop's decision on `rec`, an out-record of the expanding node, whose
// label is `bottleneck`, `product` and its standing `standing`: the
// candidate in `candidate` where it is taken.  A valued head, the common
// case, is tested first; a node not yet reached takes the candidate, with
// its standing formed now where that cannot stop the run (it depends on the
// label alone), so that the node is valued at once; an unvalued head, the
// start node and a product the fast multiply declines are left to the exact
// step.
[[gnu::always_inline]] inline Verdict decide(SearchState& s, const EdgeRecord& rec,
                                             uint16_t bottleneck, uint64_t product,
                                             Standing standing, Candidate& candidate) {
    const Standing current = s.standing[rec.head];
    if (current <= LAST_STANDING) [[unlikely]] {
        if (current == SKIP) return Verdict::PASS;
        if (current != UNREACHED ||
            !offered_in_loop(offer(rec), bottleneck, product, standing, false, candidate))
            return Verdict::LEAVE;
        if (candidate.product == 0 || wide_approximable(candidate.product))
            candidate.standing = wide_value_key(candidate.bottleneck, candidate.product);
        return Verdict::TAKE;
    }
    if (!offered_in_loop(offer(rec), bottleneck, product, standing, true, candidate)) [[unlikely]]
        return Verdict::LEAVE;
    // only a strictly better value wins
    return beats(candidate.standing, current, candidate.bottleneck, candidate.product, s, rec.head)
               ? Verdict::TAKE
               : Verdict::PASS;
}

// The search itself, from where s.entry says, on; answers END at its end,
// REPORT when it pauses for a report, just before an expansion begins, and
// EXACT when it leaves the record s.at to the exact step (exact_step): an
// unvalued head, the start node, or a product the fast multiply declines
// (a node not yet reached is taken in the loop).  The
// report and the exact step are made by the caller, and this function is
// kept out of them, so that its loop holds no call but the stops: its state
// then stays in registers.  The label of the expanding node is held in
// `bottleneck` and `product`, and its standing in `standing`: the label can
// change only through a relabel, and every relabel opens a nested
// expansion, so they are read afresh whenever an expansion begins or
// resumes, and whenever the search is entered again.  A nested expansion of
// a node without out-records does nothing but take its place on the stack:
// it is checked against the stack's room, counted, and made without going
// in (but when a report falls on it, the search pauses before it as before
// any other); it changes no label, so the expanding one's stays as it is
// held.  The room and the count cost a relabel one decrement and one test
// of `left`, the relabels left in the window; its last one looks at both
// and opens the next window.  The hook is a copy while the loop runs, put
// back whenever the search leaves it, so that what the hook counts need not
// go to memory at every relabel.
template <class Records, class Observer>
[[gnu::noinline]] Exit search(SearchState& s, const Records pool, Observer& hook) {
    Observer observer = hook;
    int depth = s.depth;
    size_t kept = s.frames_kept;
    int16_t expanding = s.expanding;
    uint32_t left = s.left;
    // the record at hand, by address and by number (the number only for a
    // hook that tells an observer: otherwise it is never formed)
    const EdgeRecord* rec = s.at;
    RecordRef cursor = s.at_number;
    uint16_t bottleneck = s.bottleneck[expanding];
    uint64_t product = s.product[expanding];
    Standing standing = s.standing[expanding];
    int16_t head = 0;
    Candidate candidate{};
    RecordRef next = NO_RECORD;  // the record after the one at hand
    // back in the innermost caller with a record left (the others have no
    // frame); false at the end of the search
    const auto back = [&] {
        if (kept == 0) return false;
        --kept;
        const RecordRef resumed = s.frames.next[kept];
        if constexpr (Observer::records_told) cursor = resumed;
        rec = &pool[resumed];
        expanding = s.frames.node[kept];
        depth = s.frames.depth[kept];
        bottleneck = s.bottleneck[expanding];
        product = s.product[expanding];
        standing = s.standing[expanding];
        return true;
    };
    // the frame of the expanding node, unless `after` says it has no record
    // left
    const auto keep_frame = [&](RecordRef after) {
        if (after == NO_RECORD) return;
        s.frames.next[kept] = after;
        s.frames.node[kept] = expanding;
        s.frames.depth[kept] = uint16_t(depth);
        ++kept;
    };
    // on with the record `target` of the expanding node, or back when it has
    // none; false at the end of the search
    const auto go_on = [&](RecordRef target) {
        if (target == NO_RECORD) return back();
        if constexpr (Observer::records_told) cursor = target;
        rec = &pool[target];
        return true;
    };
    // the record at hand left to the exact step
    const auto leave = [&] {
        s.depth = depth;
        s.frames_kept = kept;
        s.expanding = expanding;
        s.left = left;
        s.at = rec;
        s.at_number = cursor;
        hook = observer;
        return Exit::EXACT;
    };
    switch (s.entry) {
        case Entry::EXPANSION:
            rec = s.first[expanding];
            if constexpr (Observer::records_told) cursor = s.out_head[expanding];
            if (rec == nullptr && !back()) goto end;
            break;
        case Entry::PASS: goto pass;
        case Entry::TAKE:
            head = rec->head;
            candidate = s.taken;
            goto take;
    }
    for (;;) {  // a record of the expanding node at `rec`
        head = rec->head;
        switch (decide(s, *rec, bottleneck, product, standing, candidate)) {
            case Verdict::PASS: goto pass;
            case Verdict::LEAVE: return leave();
            case Verdict::TAKE: break;
        }
    take:
        s.predecessor[head] = expanding;
        s.bottleneck[head] = candidate.bottleneck;
        s.product[head] = candidate.product;
        s.standing[head] = candidate.standing;
        observer.relabel(s, head, cursor, rec, depth + 1, candidate.bottleneck, candidate.product);
        next = rec->next;
        if (--left == 0) [[unlikely]] {  // the window's last relabel: looked at
            // the nested expansion of `head`: checked before anything of it runs
            stack_check(depth + 1, SEARCH_DEPTH_LIMIT, Site::SEARCH_DEPTH);
            s.to_report -= s.window;
            if (s.to_report == 0) {  // the expansion of `head` begins after the report
                keep_frame(next);
                s.depth = depth + 1;
                s.frames_kept = kept;
                s.expanding = head;
                hook = observer;
                return Exit::REPORT;
            }
            s.window = window_size(s.to_report, depth);
            left = s.window;
        }
        if (s.first[head] == nullptr) goto on;  // nothing to expand: back at once
        keep_frame(next);
        ++depth;
        expanding = head;
        rec = s.first[head];
        if constexpr (Observer::records_told) cursor = s.out_head[head];
        bottleneck = candidate.bottleneck;
        product = candidate.product;
        standing = candidate.standing;
        continue;
    pass:
        next = rec->next;
    on:
        if (!go_on(next)) break;
    }
end:
    s.to_report -= s.window - left;
    hook = observer;
    return Exit::END;
}

// The record the search left (s.at, of s.expanding's out-list) decided
// with the exact forms, in the order the search forms them, and the search
// told where it goes on.  The expanding node's label is read from the
// tables, where the search's held one comes from (its standing may have
// been formed since, from UNVALUED, which is the same standing).
void exact_step(SearchState& s) {
    const EdgeRecord& rec = *s.at;
    const int16_t head = rec.head;
    const int16_t expanding = s.expanding;
    const Standing current = s.standing[head];
    const uint16_t bottleneck = s.bottleneck[expanding];
    const uint64_t product = s.product[expanding];
    const Standing standing = s.standing[expanding];
    s.taken = offered_label(offer(rec), bottleneck, product, standing, valued_offer(current));
    s.entry = wins(s, head, current, s.taken) ? Entry::TAKE : Entry::PASS;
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
    s.left = s.window;
    s.entry = Entry::EXPANSION;
    s.at = nullptr;
    s.at_number = NO_RECORD;
    s.taken = Candidate{};
    for (;;) {
        const Exit exit = search(s, pool, observer);
        if (exit == Exit::END) break;
        if (exit == Exit::EXACT) {
            exact_step(s);
            continue;
        }
        progress.expansions += PROGRESS_EVERY;
        progress.depth = s.depth;
        os.progress(progress);
        s.to_report = PROGRESS_EVERY;
        s.window = window_size(s.to_report, s.depth);
        s.left = s.window;
        s.entry = Entry::EXPANSION;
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
        // the labels a search begins with are start labels, whose product's
        // wide form is known
        const uint64_t product = bits48(labels.product[v]);
        s.product[v] = product == ONE_IMAGE ? WIDE_ONE : wide_of_image(product);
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
        labels.product[v] = from_bits48(image_of_wide(s.product[v]));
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
