// Large blocks: on a system with transparent large pages (Linux's
// MADV_HUGEPAGE), an anonymous mapping aligned to LARGE_BLOCK, marked for
// them; elsewhere malloc.
#include <cstdint>
#include <cstdlib>

#include "base/allocate.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace net {

#if defined(MADV_HUGEPAGE)

namespace {

// The mapping of one block, given back whole or in part by munmap.
void* map_bytes(size_t bytes) {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : m;
}

// A block aligned to LARGE_BLOCK, cut from a mapping one block longer (a
// mapping starts on a page, so both cut ends are whole pages); null when
// not even the longer mapping can be had.
void* map_aligned_block() {
    auto* m = static_cast<unsigned char*>(map_bytes(2 * LARGE_BLOCK));
    if (!m) return nullptr;
    const size_t lead = (LARGE_BLOCK - reinterpret_cast<uintptr_t>(m) % LARGE_BLOCK) % LARGE_BLOCK;
    if (lead != 0) munmap(m, lead);
    munmap(m + lead + LARGE_BLOCK, LARGE_BLOCK - lead);
    return m + lead;
}

}  // namespace

void* allocate_large_block() {
    // where the longer mapping is refused (an address-space limit close by),
    // a block of its own size still serves, on small pages where unaligned
    void* block = map_aligned_block();
    if (!block) block = map_bytes(LARGE_BLOCK);
    if (!block) return nullptr;
    // a refusal only means small pages: the block is as good
    madvise(block, LARGE_BLOCK, MADV_HUGEPAGE);
    return block;
}

void free_large_block(void* block) {
    if (block) munmap(block, LARGE_BLOCK);
}

#else

void* allocate_large_block() { return std::malloc(LARGE_BLOCK); }

void free_large_block(void* block) { std::free(block); }

#endif

}  // namespace net
