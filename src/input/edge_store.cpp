#include "input/edge_store.h"

#include <new>

#include "base/checks.h"

namespace net {

RecordRef RecordPool::allocate_in_new_chunk() {
    // the last number stays free: it is the end-of-list reference
    if (top_ >= NO_RECORD) return NO_RECORD;
    if ((top_ & (CHUNK_RECORDS - 1)) == 0) {
        // records are written before they are read, so the chunk is left
        // uninitialised and its pages are taken only as the pool fills
        EdgeRecord* chunk = new (std::nothrow) EdgeRecord[CHUNK_RECORDS];
        if (!chunk) return NO_RECORD;
        try {
            chunks_.emplace_back(chunk);
        } catch (const std::bad_alloc&) {
            delete[] chunk;
            return NO_RECORD;
        }
    }
    return RecordRef(top_++);
}

EdgeStore::EdgeStore() {
    for (int i = 0; i <= MAX_NODES; ++i) {
        out_head[i] = NO_RECORD;
        in_head[i] = NO_RECORD;
    }
}

void check_edge_nodes(const EdgeLine& e) {
    index_check(e.tail, Site::EDGE_TAIL_INDEX);
    index_check(e.head, Site::EDGE_HEAD_INDEX);
}

}  // namespace net
