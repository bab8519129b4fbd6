// Memory the program asks for, with a failure it can report.  Operator new,
// even in its nothrow form, throws and catches std::bad_alloc inside; when
// memory is so short that the run-time's own reserve for exceptions could
// not be had, that throw ends the process instead of returning null.  So
// the program takes its tables from malloc, which only ever answers null.
//
// Tables that grow by large blocks and fill from the front (the edge
// records) take them from system_large_blocks, which the platform layer
// implements (platform/pages.cpp): where the system offers large pages, a
// block is aligned to one and asks for it, so that filling it costs one page
// fault instead of hundreds, unless large pages have come slower than small
// ones would; elsewhere it comes from malloc.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace net {

template <class T>
struct FreeDeleter {
    void operator()(T* p) const {
        p->~T();
        std::free(p);
    }
};

template <class T>
using Owned = std::unique_ptr<T, FreeDeleter<T>>;

// A T made in memory from malloc; null when there is none.  T's constructor
// must not allocate.
template <class T, class... Args>
Owned<T> try_make(Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    void* m = std::malloc(sizeof(T));
    if (!m) return nullptr;
    return Owned<T>(new (m) T(std::forward<Args>(args)...));
}

// The size of a large block: one large page of the common systems.
constexpr size_t LARGE_BLOCK = size_t{2} << 20;

// Where large blocks come from.  A block is uninitialised; its first page
// may be taken as it is handed out, the others as they are first written,
// one large page at a time where the system offers them fast enough; null
// when there is no memory for one.
class LargeBlocks {
public:
    virtual void* allocate() = 0;
    // Gives back a block of allocate(), or nothing for null.
    virtual void free(void* block) = 0;

protected:
    ~LargeBlocks() = default;
};

// The system's large blocks (platform/pages.cpp).
LargeBlocks& system_large_blocks();

}  // namespace net
