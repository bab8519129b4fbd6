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

void store_edge(EdgeStore& store, const EdgeLine& e) {
    const RecordRef out_record = store.pool.allocate();
    if (out_record == NO_RECORD) fail(ERR_HEAP, Site::OUT_RECORD_ALLOC);
    put_record(store.pool[out_record], e, NO_RECORD);
    const RecordRef in_record = store.pool.allocate();
    if (in_record == NO_RECORD) fail(ERR_HEAP, Site::IN_RECORD_ALLOC);
    put_record(store.pool[in_record], e, NO_RECORD);

    // the checks of check_edge_nodes, each right before its list is used
    index_check(e.tail, Site::EDGE_TAIL_INDEX);
    store.pool[out_record].next = store.out_head[e.tail];
    store.out_head[e.tail] = out_record;
    index_check(e.head, Site::EDGE_HEAD_INDEX);
    store.pool[in_record].next = store.in_head[e.head];
    store.in_head[e.head] = in_record;
    add_node(store.in_tails[e.head], e.tail);
}

}  // namespace net
