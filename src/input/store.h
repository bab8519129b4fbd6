// The edge store: every edge line becomes two LINE records, one in the
// out-list of its tail and one in the in-list of its head.  Records come
// from a pool that grows in chunks and never moves, copies or frees one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "real/real.h"

namespace net {

// A reference to a LINE: its number in the pool.
using PL = uint32_t;
constexpr PL NO_RECORD = UINT32_MAX;

struct LINE {
    int16_t A;   // tail node
    int16_t B;   // head node
    uint16_t Q;  // capacity
    REAL K;      // coefficient
    PL NEXT;     // next record of the same list
};
static_assert(sizeof(LINE) == 16, "two records must take 32 bytes per edge line");
static_assert(offsetof(LINE, Q) == 4 && offsetof(LINE, K) == 6 && offsetof(LINE, NEXT) == 12);

// Writes a whole record, K given as its image: in two 8-byte stores where
// the byte order allows, not field by field.
inline void put_line(LINE& dst, int16_t A, int16_t B, uint16_t Q, uint64_t K, PL NEXT) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t low = uint64_t(uint16_t(A)) | (uint64_t(uint16_t(B)) << 16) |
                             (uint64_t(Q) << 32) | ((K & 0xFFFF) << 48);
        const uint64_t high = ((K >> 16) & 0xFFFFFFFF) | (uint64_t(NEXT) << 32);
        auto* p = reinterpret_cast<unsigned char*>(&dst);
        std::memcpy(p, &low, 8);
        std::memcpy(p + 8, &high, 8);
    } else {
        dst = LINE{A, B, Q, from_bits48(K), NEXT};
    }
}

class EdgePool {
public:
    static constexpr unsigned CHUNK_BITS = 16;
    static constexpr uint32_t CHUNK_RECORDS = uint32_t{1} << CHUNK_BITS;

    // A new record, uninitialised; NO_RECORD when no memory is left.
    PL allocate() {
        // inside a chunk already taken: the common case, no memory to get
        if ((top_ & (CHUNK_RECORDS - 1)) != 0 && top_ < NO_RECORD) return PL(top_++);
        return allocate_in_new_chunk();
    }

    LINE& operator[](PL p) { return chunks_[p >> CHUNK_BITS][p & (CHUNK_RECORDS - 1)]; }
    const LINE& operator[](PL p) const { return chunks_[p >> CHUNK_BITS][p & (CHUNK_RECORDS - 1)]; }

    uint64_t size() const { return top_; }

    // A view for loops that only read: valid while no record is allocated.
    class Reader {
    public:
        explicit Reader(const EdgePool& pool) : chunks_(pool.chunks_.data()) {}
        const LINE& operator[](PL p) const {
            return chunks_[p >> CHUNK_BITS][p & (CHUNK_RECORDS - 1)];
        }

    private:
        const std::unique_ptr<LINE[]>* chunks_;
    };

    // The same for a pool whose records all lie in its first chunk: one
    // load less on the way to a record.
    class FlatReader {
    public:
        explicit FlatReader(const EdgePool& pool)
            : base_(pool.chunks_.empty() ? nullptr : pool.chunks_[0].get()) {}
        const LINE& operator[](PL p) const { return base_[p]; }

    private:
        const LINE* base_;
    };

    // Whether every record lies in the first chunk.
    bool flat() const { return top_ <= CHUNK_RECORDS; }

private:
    PL allocate_in_new_chunk();

    std::vector<std::unique_ptr<LINE[]>> chunks_;
    uint64_t top_ = 0;  // records handed out
};

}  // namespace net
