// Memory the program asks for, with a failure it can report.  Operator new,
// even in its nothrow form, throws and catches std::bad_alloc inside; when
// memory is so short that the run-time's own reserve for exceptions could
// not be had, that throw ends the process instead of returning null.  So
// the program takes its tables from malloc, which only ever answers null.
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

}  // namespace net
