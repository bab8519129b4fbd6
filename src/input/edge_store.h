// The edge store: every edge line becomes two records, one in the out-list
// of its tail and one in the in-list of its head, each put in front of its
// list.  Records come from a pool that grows in chunks and never moves,
// copies or frees one.  Beside each in-list the store keeps the set of the
// tail nodes of its records, which is what the reach marking walks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/allocate.h"
#include "base/checks.h"
#include "base/limits.h"
#include "real/format.h"

namespace net {

// A reference to an edge record: its number in the pool.
using RecordRef = uint32_t;
constexpr RecordRef NO_RECORD = UINT32_MAX;

struct EdgeRecord {
    int16_t tail;
    int16_t head;
    uint16_t capacity;
    Real coefficient;
    RecordRef next;  // the next record of the same list
};
static_assert(sizeof(EdgeRecord) == 16, "two records must take 32 bytes per edge line");
static_assert(offsetof(EdgeRecord, capacity) == 4 && offsetof(EdgeRecord, coefficient) == 6 &&
              offsetof(EdgeRecord, next) == 12);

// One edge line as its parser read it; the coefficient as its image.
struct EdgeLine {
    int16_t tail;
    int16_t head;
    uint16_t capacity;
    uint64_t coefficient;
};

// Writes a whole record: in two 8-byte stores where the byte order allows,
// not field by field.
inline void put_record(EdgeRecord& dst, const EdgeLine& e, RecordRef next) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t low = uint64_t(uint16_t(e.tail)) | (uint64_t(uint16_t(e.head)) << 16) |
                             (uint64_t(e.capacity) << 32) | ((e.coefficient & 0xFFFF) << 48);
        const uint64_t high = ((e.coefficient >> 16) & 0xFFFFFFFF) | (uint64_t(next) << 32);
        auto* p = reinterpret_cast<unsigned char*>(&dst);
        std::memcpy(p, &low, 8);
        std::memcpy(p + 8, &high, 8);
    } else {
        dst = EdgeRecord{e.tail, e.head, e.capacity, from_bits48(e.coefficient), next};
    }
}

// The records in chunks of CHUNK_RECORDS.  The first chunk comes from
// malloc, whose pages are taken only as they are written, so a small
// network takes no more memory than its records' pages.  The others come in
// pairs, one large block (base/allocate.h) for chunks 1 and 2, one for 3 and
// 4, and so on, from the system's large blocks or those the pool is given:
// a large network fills them a large page at a time, and the large page at
// the end, part filled, holds less than a pair.
class RecordPool {
    // One chunk of records.
    struct Chunk {
        EdgeRecord* records;
    };

public:
    explicit RecordPool(LargeBlocks& blocks = system_large_blocks()) : blocks_(&blocks) {}
    ~RecordPool();
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    static constexpr unsigned CHUNK_BITS = 16;
    static constexpr uint32_t CHUNK_RECORDS = uint32_t{1} << CHUNK_BITS;
    static constexpr size_t CHUNK_BYTES = CHUNK_RECORDS * sizeof(EdgeRecord);
    static_assert(LARGE_BLOCK == 2 * CHUNK_BYTES, "a large block holds a pair of chunks");

    // A new record, uninitialised; NO_RECORD when no memory is left.
    RecordRef allocate() {
        // inside a chunk already taken: the common case, no memory to get
        if ((top_ & (CHUNK_RECORDS - 1)) != 0 && top_ < NO_RECORD) return RecordRef(top_++);
        return allocate_in_new_chunk();
    }

    // The first of two new records side by side, numbers r and r + 1, where
    // both lie in the chunk at hand (as the two records of an edge line do
    // but at the start of a chunk): one test for both, and taken alike
    // whether allocate() takes them one at a time or both here, since
    // neither would have needed a chunk nor met the end-of-list number.
    // NO_RECORD, and nothing taken, elsewhere.
    RecordRef allocate_pair_in_chunk() {
        if (((top_ + 1) & (CHUNK_RECORDS - 1)) >= 2 && top_ + 1 < NO_RECORD) [[likely]] {
            const auto first = RecordRef(top_);
            top_ += 2;
            return first;
        }
        return NO_RECORD;
    }

    EdgeRecord& operator[](RecordRef p) {
        return chunks_[p >> CHUNK_BITS].records[p & (CHUNK_RECORDS - 1)];
    }
    const EdgeRecord& operator[](RecordRef p) const {
        return chunks_[p >> CHUNK_BITS].records[p & (CHUNK_RECORDS - 1)];
    }

    uint64_t size() const { return top_; }

    // The most memory a pool of `records` records takes: its first chunk,
    // the large blocks of the others, and the chunks' table at its largest
    // room (doubled from 16 entries).  Pages untouched are counted too, so
    // it holds however the system hands them out.
    static constexpr uint64_t bytes_for(uint64_t records) {
        const uint64_t chunks = (records + CHUNK_RECORDS - 1) / CHUNK_RECORDS;
        if (chunks == 0) return 0;
        uint64_t room = 16;
        while (room < chunks) room *= 2;
        return CHUNK_BYTES + chunks / 2 * LARGE_BLOCK + room * sizeof(Chunk);
    }

    // A view for loops that only read: valid while no record is allocated.
    class Reader {
    public:
        explicit Reader(const RecordPool& pool) : chunks_(pool.chunks_) {}
        const EdgeRecord& operator[](RecordRef p) const {
            return chunks_[p >> CHUNK_BITS].records[p & (CHUNK_RECORDS - 1)];
        }

    private:
        const Chunk* chunks_;
    };

    // The same for a pool whose records all lie in its first chunk: one
    // load less on the way to a record.
    class FlatReader {
    public:
        explicit FlatReader(const RecordPool& pool)
            : base_(pool.chunk_count_ == 0 ? nullptr : pool.chunks_[0].records) {}
        const EdgeRecord& operator[](RecordRef p) const { return base_[p]; }

    private:
        const EdgeRecord* base_;
    };

    // Whether every record lies in the first chunk.
    bool flat() const { return top_ <= CHUNK_RECORDS; }

private:
    RecordRef allocate_in_new_chunk();
    // The memory of chunk number `index`, to be; null when there is none.
    EdgeRecord* new_chunk(size_t index);

    // Where the large blocks come from; the chunks' table, from malloc, and
    // the chunks: a failure is an answer, never an exception.
    LargeBlocks* blocks_;
    Chunk* chunks_ = nullptr;
    size_t chunk_count_ = 0;
    size_t chunk_room_ = 0;
    uint64_t top_ = 0;  // records handed out
};

// A set of node numbers 0..1023 as a bit set.
constexpr size_t NODE_SET_WORDS = 16;
using NodeSet = uint64_t[NODE_SET_WORDS];
static_assert(NODE_SET_WORDS * 64 > size_t(MAX_NODES));

inline void add_node(NodeSet& set, int node) {
    set[size_t(node) / 64] |= uint64_t{1} << (node % 64);
}

// Per-node entries 1..MAX_NODES (entry 0 is never used).  Every list starts
// empty, so a node above the node count behaves like any other.
struct EdgeStore {
    EdgeStore();

    RecordRef out_head[MAX_NODES + 1];
    RecordRef in_head[MAX_NODES + 1];
    NodeSet in_tails[MAX_NODES + 1] = {};  // the tails of each in-list's records
    RecordPool pool;
};

// The head of a node's list as a record to be linked in front of it would
// point to it: for a node outside the tables nothing is read, and its index
// check fails before such a record is linked, so what it holds is never
// seen.
inline RecordRef list_head_or_none(const RecordRef (&heads)[MAX_NODES + 1], int node) {
    return node >= NODE_BOUNDS.low && node <= NODE_BOUNDS.high ? heads[node] : NO_RECORD;
}

// Stores an edge line: both records are allocated and written before either
// is linked, and each goes in front of its list.  The tail's index check
// comes before the out-list is linked, the head's before the in-list is.
// Each record is written once, already pointing to the list head it goes in
// front of: the heads change only where the records are linked.
// Inline: it runs once per edge line, right after the line's parser.
// Most lines take both records at once (allocate_pair_in_chunk); the first
// line of a chunk takes them one at a time, each stopping at its own place.
inline void store_edge(EdgeStore& store, const EdgeLine& e) {
    RecordRef out_record = store.pool.allocate_pair_in_chunk();
    RecordRef in_record = out_record + 1;
    if (out_record != NO_RECORD) [[likely]] {
        EdgeRecord* const pair = &store.pool[out_record];
        put_record(pair[0], e, list_head_or_none(store.out_head, e.tail));
        put_record(pair[1], e, list_head_or_none(store.in_head, e.head));
    } else {
        out_record = store.pool.allocate();
        if (out_record == NO_RECORD) fail(ERR_HEAP, Site::OUT_RECORD_ALLOC);
        put_record(store.pool[out_record], e, list_head_or_none(store.out_head, e.tail));
        in_record = store.pool.allocate();
        if (in_record == NO_RECORD) fail(ERR_HEAP, Site::IN_RECORD_ALLOC);
        put_record(store.pool[in_record], e, list_head_or_none(store.in_head, e.head));
    }

    // the nodes' index checks, each right before its list is used
    index_check(e.tail, Site::EDGE_TAIL_INDEX);
    store.out_head[e.tail] = out_record;
    index_check(e.head, Site::EDGE_HEAD_INDEX);
    store.in_head[e.head] = in_record;
    add_node(store.in_tails[e.head], e.tail);
}

}  // namespace net
