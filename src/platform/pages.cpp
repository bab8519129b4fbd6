// Large blocks: on a system with transparent large pages (Linux's
// MADV_HUGEPAGE), an anonymous mapping aligned to LARGE_BLOCK, marked for
// them while they come fast; elsewhere malloc.
#include "platform/pages.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "base/allocate.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace net {

// A block aligned to LARGE_BLOCK, cut from a mapping one block longer (a
// mapping starts on a page, so both cut ends are whole pages: the lead
// before the block and the rest after it, which together are one block
// long); null when not even the longer mapping can be had.
void* MappedBlocks::aligned_block() {
    auto* m = static_cast<unsigned char*>(pages_.map(2 * LARGE_BLOCK));
    if (!m) return nullptr;
    const size_t lead = (LARGE_BLOCK - reinterpret_cast<uintptr_t>(m) % LARGE_BLOCK) % LARGE_BLOCK;
    if (lead != 0) pages_.unmap(m, lead);
    pages_.unmap(m + lead + LARGE_BLOCK, LARGE_BLOCK - lead);
    return m + lead;
}

void* MappedBlocks::allocate() {
    void* block = aligned_block();
    if (!block) block = pages_.map(LARGE_BLOCK);
    if (!block) return nullptr;
    if (large_pages_slow_.load(std::memory_order_relaxed)) {
        pages_.advise(block, LARGE_BLOCK, PageSize::SMALL);
        return block;
    }
    pages_.advise(block, LARGE_BLOCK, PageSize::LARGE);
    if (pages_.take_first_page(block) > SLOW_LARGE_PAGE_NS)
        large_pages_slow_.store(true, std::memory_order_relaxed);
    return block;
}

void MappedBlocks::free(void* block) {
    if (block) pages_.unmap(block, LARGE_BLOCK);
}

namespace {

#if defined(MADV_HUGEPAGE)

class SystemPages final : public PageMapper {
public:
    void* map(size_t bytes) override {
        void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return m == MAP_FAILED ? nullptr : m;
    }
    void unmap(void* start, size_t bytes) override { munmap(start, bytes); }
    void advise(void* start, size_t bytes, PageSize size) override {
        if (size == PageSize::LARGE) {
            madvise(start, bytes, MADV_HUGEPAGE);
        } else {
#if defined(MADV_NOHUGEPAGE)
            // where large pages are the default, small ones must be asked for
            madvise(start, bytes, MADV_NOHUGEPAGE);
#endif
        }
    }
    // The thread's own processor time, so that a wait for the processor on
    // a busy machine is not taken for a slow page.
    int64_t take_first_page(void* start) override {
        const int64_t before = thread_time_ns();
        *static_cast<volatile unsigned char*>(start) = 0;
        return thread_time_ns() - before;
    }

private:
    static int64_t thread_time_ns() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
        timespec t;
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
            return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#endif
        return 0;
    }
};

SystemPages system_pages;
MappedBlocks system_blocks{system_pages};

#else

class MallocBlocks final : public LargeBlocks {
public:
    void* allocate() override { return std::malloc(LARGE_BLOCK); }
    void free(void* block) override { std::free(block); }
};

MallocBlocks system_blocks;

#endif

}  // namespace

LargeBlocks& system_large_blocks() { return system_blocks; }

}  // namespace net
