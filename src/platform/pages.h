// Large blocks cut from anonymous mappings, through a seam: the system's
// mappings for the program, a test's own for its tests (mappings at any
// address a system may hand out, advice recorded, first pages timed as the
// test says).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/allocate.h"

namespace net {

// The page size a mapping is advised to be on.
enum class PageSize { LARGE, SMALL };

// The mappings of a system that has them: `map` answers whole pages, or
// null when refused; `unmap` gives back any whole pages of a mapping;
// `advise` asks for large or for small pages over some of them (a refusal
// only means the system's own choice); `take_first_page` writes the first
// byte of a mapping, which takes its first page, and answers the processor
// time in nanoseconds the thread spent on it (0 where it cannot tell).
class PageMapper {
public:
    virtual void* map(size_t bytes) = 0;
    virtual void unmap(void* start, size_t bytes) = 0;
    virtual void advise(void* start, size_t bytes, PageSize size) = 0;
    virtual int64_t take_first_page(void* start) = 0;

protected:
    ~PageMapper() = default;
};

// Blocks aligned to LARGE_BLOCK, each cut from a mapping one block longer,
// and marked for large pages.  Where the longer mapping is refused (an
// address-space limit close by), a mapping of the block's own size serves,
// on small pages where it is not aligned.
//
// A block's first page is taken as it is handed out, and timed.  A large
// page is zeroed in some 50 microseconds; where the system must first get
// its memory back from elsewhere (a virtual machine whose host took freed
// memory back, or a compaction of memory) it can take a hundred times that,
// far more than the block's small pages would.  From the first large page
// that took longer than SLOW_LARGE_PAGE_NS on, the blocks are marked for
// small pages instead.  Only the kind of page changes: the mappings asked
// for, their sizes and their order stay the same, so a limit of the address
// space refuses the same block.
class MappedBlocks final : public LargeBlocks {
public:
    // More than the 512 small pages of a block take to fault in, several
    // times what a large page costs when its memory is at hand.
    static constexpr int64_t SLOW_LARGE_PAGE_NS = 1'000'000;

    constexpr explicit MappedBlocks(PageMapper& pages) noexcept : pages_(pages) {}
    void* allocate() override;
    void free(void* block) override;

private:
    void* aligned_block();

    PageMapper& pages_;
    // Set once, read by every thread that takes blocks: a hint, no order.
    std::atomic<bool> large_pages_slow_{false};
};

}  // namespace net
