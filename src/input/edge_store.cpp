#include "input/edge_store.h"

#include <cstdlib>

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
        // records are written before they are read, so the chunk is left
        // uninitialised and its pages are taken only as the pool fills
        void* chunk = std::malloc(CHUNK_RECORDS * sizeof(EdgeRecord));
        if (!chunk) return NO_RECORD;
        chunks_[chunk_count_++] = Chunk{static_cast<EdgeRecord*>(chunk)};
    }
    return RecordRef(top_++);
}

RecordPool::~RecordPool() {
    for (size_t i = 0; i < chunk_count_; ++i) std::free(chunks_[i].records);
    std::free(chunks_);
}

EdgeStore::EdgeStore() {
    for (int i = 0; i <= MAX_NODES; ++i) {
        out_head[i] = NO_RECORD;
        in_head[i] = NO_RECORD;
    }
}

std::optional<Site> failing_node_check(const EdgeLine& e) {
    if (!within(e.tail, NODE_BOUNDS)) return Site::EDGE_TAIL_INDEX;
    if (!within(e.head, NODE_BOUNDS)) return Site::EDGE_HEAD_INDEX;
    return std::nullopt;
}

}  // namespace net
