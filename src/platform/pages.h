// Large blocks cut from anonymous mappings, through a seam: the system's
// mappings for the program, a test's own for its tests (mappings at any
// address a system may hand out, advice recorded).
#pragma once

#include <cstddef>

#include "base/allocate.h"

namespace net {

// The mappings of a system that has them: `map` answers whole pages, or
// null when refused; `unmap` gives back any whole pages of a mapping;
// `advise_large_pages` asks for large pages over some of them (a refusal
// only means small pages).
class PageMapper {
public:
    virtual void* map(size_t bytes) = 0;
    virtual void unmap(void* start, size_t bytes) = 0;
    virtual void advise_large_pages(void* start, size_t bytes) = 0;

protected:
    ~PageMapper() = default;
};

// Blocks aligned to LARGE_BLOCK, each cut from a mapping one block longer,
// and marked for large pages.  Where the longer mapping is refused (an
// address-space limit close by), a mapping of the block's own size serves,
// on small pages where it is not aligned.
class MappedBlocks final : public LargeBlocks {
public:
    constexpr explicit MappedBlocks(PageMapper& pages) noexcept : pages_(pages) {}
    void* allocate() override;
    void free(void* block) override;

private:
    void* aligned_block();

    PageMapper& pages_;
};

}  // namespace net
