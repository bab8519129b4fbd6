#include "input/store.h"

#include <new>

namespace net {

PL EdgePool::allocate_in_new_chunk() {
    // the last number stays free: it is the end-of-list mark
    if (top_ >= NO_RECORD) return NO_RECORD;
    if ((top_ & (CHUNK_RECORDS - 1)) == 0) {
        // records are written before they are read, so the chunk is left
        // uninitialised and its pages are taken only as the pool fills
        LINE* chunk = new (std::nothrow) LINE[CHUNK_RECORDS];
        if (!chunk) return NO_RECORD;
        try {
            chunks_.emplace_back(chunk);
        } catch (const std::bad_alloc&) {
            delete[] chunk;
            return NO_RECORD;
        }
    }
    return PL(top_++);
}

}  // namespace net
