#include "input/edge_store.h"

#include <cstdlib>

#include "base/allocate.h"
#include "base/checks.h"

namespace net {

RecordRef RecordPool::allocate_in_new_chunk() {
    // the last number stays free: it is the end-of-list reference
    if (top_ >= NO_RECORD) return NO_RECORD;
    if ((top_ & (CHUNK_RECORDS - 1)) == 0) {
        if (chunk_count_ == chunk_room_) {
            const size_t room = chunk_room_ == 0 ? 16 : 2 * chunk_room_;
            void* grown = std::realloc(chunks_, room * sizeof(Chunk));
            if (!grown) return NO_RECORD;
            chunks_ = static_cast<Chunk*>(grown);
            chunk_room_ = room;
        }
        EdgeRecord* chunk = new_chunk(chunk_count_);
        if (!chunk) return NO_RECORD;
        chunks_[chunk_count_++] = Chunk{chunk};
    }
    return RecordRef(top_++);
}

// Records are written before they are read, so chunks are left
// uninitialised and their pages are taken only as the pool fills.  An odd
// chunk begins a large block; the even one after it is the block's second
// half, already there.
EdgeRecord* RecordPool::new_chunk(size_t index) {
    if (index == 0) return static_cast<EdgeRecord*>(std::malloc(CHUNK_BYTES));
    if (index % 2 == 0) return chunks_[index - 1].records + CHUNK_RECORDS;
    return static_cast<EdgeRecord*>(blocks_->allocate());
}

RecordPool::~RecordPool() {
    if (chunk_count_ > 0) std::free(chunks_[0].records);
    for (size_t i = 1; i < chunk_count_; i += 2) blocks_->free(chunks_[i].records);
    std::free(chunks_);
}

EdgeStore::EdgeStore() {
    for (int i = 0; i <= MAX_NODES; ++i) {
        out_head[i] = NO_RECORD;
        in_head[i] = NO_RECORD;
    }
}

}  // namespace net
