// The record pool over many chunks: the first from malloc, the others in
// pairs from large blocks.  Every record keeps what was written to it, and
// the pool's three ways of reading agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/allocate.h"
#include "input/edge_store.h"
#include "platform/pages.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace net::test {
namespace {

// A line whose fields all depend on its number, so that two records that
// shared memory would show it.
EdgeLine numbered_line(uint32_t i) {
    return EdgeLine{int16_t(i % 1000 + 1), int16_t(i / 1000 % 1000 + 1), uint16_t(i * 7),
                    (uint64_t{i} << 8) | 0x81};
}

void expect_record(const EdgeRecord& rec, uint32_t i) {
    const EdgeLine e = numbered_line(i);
    ASSERT_EQ(rec.tail, e.tail) << "record " << i;
    ASSERT_EQ(rec.head, e.head) << "record " << i;
    ASSERT_EQ(rec.capacity, e.capacity) << "record " << i;
    ASSERT_EQ(bits48(rec.coefficient), e.coefficient) << "record " << i;
    ASSERT_EQ(rec.next, ~i) << "record " << i;
}

TEST(RecordPool, RecordsAcrossChunksAndBlocksKeepTheirBytes) {
    // chunk 0, the block of chunks 1 and 2, the block of 3 and 4 begun
    const uint32_t count = 3 * RecordPool::CHUNK_RECORDS + 5;
    RecordPool pool;
    for (uint32_t i = 0; i < count; ++i) {
        const RecordRef p = pool.allocate();
        ASSERT_EQ(p, i);
        put_record(pool[p], numbered_line(i), ~i);
    }
    EXPECT_EQ(pool.size(), count);
    EXPECT_FALSE(pool.flat());
    const RecordPool::Reader reader(pool);
    for (uint32_t i = 0; i < count; ++i) {
        expect_record(pool[i], i);
        ASSERT_EQ(&reader[i], &pool[i]);
    }
    // the two chunks of a block lie side by side
    EXPECT_EQ(&pool[RecordPool::CHUNK_RECORDS] + RecordPool::CHUNK_RECORDS,
              &pool[2 * RecordPool::CHUNK_RECORDS]);
}

TEST(RecordPool, FirstChunkReadFlat) {
    RecordPool pool;
    for (uint32_t i = 0; i < RecordPool::CHUNK_RECORDS; ++i)
        put_record(pool[pool.allocate()], numbered_line(i), ~i);
    ASSERT_TRUE(pool.flat());
    const RecordPool::FlatReader flat(pool);
    for (uint32_t i = 0; i < RecordPool::CHUNK_RECORDS; ++i) expect_record(flat[i], i);
    pool.allocate();
    EXPECT_FALSE(pool.flat());
}

// An edge line's two records, taken as the edge store takes them: both at
// once where they fit in the chunk at hand, else one at a time.  The numbers
// run on as if every record were taken alone, and only the first line of a
// chunk goes one at a time.
TEST(RecordPool, PairsTakeTheNumbersSingleRecordsWould) {
    const uint32_t lines = RecordPool::CHUNK_RECORDS + 3;  // records into chunk 2
    RecordPool pool;
    uint32_t one_at_a_time = 0;
    for (uint32_t line = 0; line < lines; ++line) {
        RecordRef out = pool.allocate_pair_in_chunk();
        RecordRef in = out + 1;
        if (out == NO_RECORD) {
            ++one_at_a_time;
            out = pool.allocate();
            in = pool.allocate();
        }
        ASSERT_EQ(out, 2 * line);
        ASSERT_EQ(in, 2 * line + 1);
        EXPECT_EQ(&pool[out] + 1, &pool[in]) << "line " << line;
        put_record(pool[out], numbered_line(out), ~out);
        put_record(pool[in], numbered_line(in), ~in);
    }
    EXPECT_EQ(one_at_a_time, 3u);  // the lines that begin chunks 0, 1 and 2
    for (uint32_t i = 0; i < 2 * lines; ++i) expect_record(pool[i], i);
}

TEST(LargeBlock, WholeBlockWritable) {
    LargeBlocks& blocks = system_large_blocks();
    void* block = blocks.allocate();
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, LARGE_BLOCK);
    const auto* bytes = static_cast<const unsigned char*>(block);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[LARGE_BLOCK - 1], 0xA5);
#if defined(MADV_HUGEPAGE)
    // where large pages are offered, a block is aligned to one
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % LARGE_BLOCK, 0u);
#endif
    blocks.free(block);
}

#if __has_include(<sys/mman.h>)

// Mappings handed out 4 KiB past a 2 MiB boundary, which a system may do
// (one that hands out 2 MiB-aligned mappings hides a wrong cut), from an
// address range of the test's own, with inaccessible pages around each.
// Every page is watched: a page given back twice or never handed out, a
// page never given back, and the advice asked, are all seen; a page given
// back is made inaccessible, so a block still used after it crashes.  The
// first pages taken cost the times the test gives, one after another (none
// when they run out).
class MisalignedPages final : public PageMapper {
public:
    static constexpr size_t PAGE = 4096;
    static constexpr size_t MISALIGNMENT = PAGE;
    static constexpr size_t RANGE = 64 * LARGE_BLOCK;

    struct Advice {
        uintptr_t at;
        size_t bytes;
        PageSize size;
    };

    size_t refused_above = RANGE;  // larger mappings are refused
    std::vector<std::string> faults;
    std::vector<Advice> advice;
    std::vector<int64_t> first_page_ns;  // what each first page taken costs
    std::vector<uintptr_t> first_pages;  // the mappings whose first page was taken
    std::vector<size_t> mapped;          // the sizes of the mappings asked for, in order

    MisalignedPages() {
        void* m = mmap(nullptr, RANGE + LARGE_BLOCK, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) return;
        base_ = static_cast<unsigned char*>(m);
        const uintptr_t address = reinterpret_cast<uintptr_t>(m);
        next_ = (LARGE_BLOCK - address % LARGE_BLOCK) % LARGE_BLOCK + MISALIGNMENT;
        live_.assign((RANGE + LARGE_BLOCK) / PAGE, false);
    }
    ~MisalignedPages() {
        if (base_) munmap(base_, RANGE + LARGE_BLOCK);
    }
    MisalignedPages(const MisalignedPages&) = delete;
    MisalignedPages& operator=(const MisalignedPages&) = delete;

    bool ready() const { return base_ != nullptr; }
    size_t live_pages() const { return size_t(std::count(live_.begin(), live_.end(), true)); }

    void* map(size_t bytes) override {
        if (bytes % PAGE != 0) faults.push_back("a mapping of part of a page");
        mapped.push_back(bytes);
        if (bytes > refused_above || next_ + bytes > live_.size() * PAGE) return nullptr;
        unsigned char* at = base_ + next_;
        if (mprotect(at, bytes, PROT_READ | PROT_WRITE) != 0) return nullptr;
        mark(at, bytes, true);
        // the next one past the next boundary with room for a gap
        next_ += bytes + LARGE_BLOCK;
        next_ -= next_ % LARGE_BLOCK;
        next_ += MISALIGNMENT;
        return at;
    }
    void unmap(void* at, size_t bytes) override {
        auto* p = static_cast<unsigned char*>(at);
        if (p < base_ || p + bytes > base_ + live_.size() * PAGE || (p - base_) % PAGE != 0 ||
            bytes % PAGE != 0) {
            faults.push_back("a range given back that was never a mapping's");
            return;
        }
        for (size_t i = 0; i < bytes / PAGE; ++i)
            if (!live_[size_t(p - base_) / PAGE + i]) {
                faults.push_back("a page given back that was not handed out");
                return;
            }
        mark(p, bytes, false);
        mprotect(p, bytes, PROT_NONE);
        madvise(p, bytes, MADV_DONTNEED);
    }
    void advise(void* at, size_t bytes, PageSize size) override {
        advice.push_back(Advice{reinterpret_cast<uintptr_t>(at), bytes, size});
    }
    int64_t take_first_page(void* at) override {
        *static_cast<volatile unsigned char*>(at) = 0;  // crashes unless handed out
        const size_t n = first_pages.size();
        first_pages.push_back(reinterpret_cast<uintptr_t>(at));
        return n < first_page_ns.size() ? first_page_ns[n] : 0;
    }

private:
    void mark(unsigned char* at, size_t bytes, bool live) {
        const size_t first = size_t(at - base_) / PAGE;
        for (size_t i = 0; i < bytes / PAGE; ++i) live_[first + i] = live;
    }

    unsigned char* base_ = nullptr;
    size_t next_ = 0;  // offset of the next mapping from base_
    std::vector<bool> live_;
};

// A pool over blocks cut from misaligned mappings: every record keeps its
// bytes, every block is asked to be on large pages, and when the pool goes
// every page it took is given back once, none twice and none it never had.
// Where the longer mapping is refused, the blocks are mappings of their own
// size, on small pages but advised all the same.
TEST(LargeBlock, PoolOverMisalignedMappingsGivesBackWhatItTook) {
    struct Row {
        const char* label;
        size_t refused_above;
        bool aligned;
    };
    const Row rows[] = {
        {"blocks cut aligned from the longer mappings", MisalignedPages::RANGE, true},
        {"longer mappings refused: blocks of their own size", LARGE_BLOCK, false},
    };
    // chunk 0 from malloc, the blocks of chunks 1-2, 3-4 and 5 begun
    const uint32_t count = 5 * RecordPool::CHUNK_RECORDS + 3;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        MisalignedPages pages;
        ASSERT_TRUE(pages.ready());
        pages.refused_above = r.refused_above;
        MappedBlocks blocks(pages);
        {
            RecordPool pool(blocks);
            for (uint32_t i = 0; i < count; ++i) {
                const RecordRef p = pool.allocate();
                ASSERT_EQ(p, i);
                put_record(pool[p], numbered_line(i), ~i);
            }
            for (uint32_t i = 0; i < count; ++i) expect_record(pool[i], i);
            // chunks 1, 3 and 5 begin the three blocks, each advised whole
            ASSERT_EQ(pages.advice.size(), 3u);
            for (size_t b = 0; b < 3; ++b) {
                const auto first = reinterpret_cast<uintptr_t>(
                    &pool[RecordRef((2 * b + 1) * RecordPool::CHUNK_RECORDS)]);
                EXPECT_EQ(pages.advice[b].at, first) << "block " << b;
                EXPECT_EQ(pages.advice[b].bytes, LARGE_BLOCK) << "block " << b;
                EXPECT_EQ(pages.advice[b].size, PageSize::LARGE) << "block " << b;
                EXPECT_EQ(pages.first_pages.at(b), first) << "block " << b;
                EXPECT_EQ(first % LARGE_BLOCK == 0, r.aligned) << "block " << b;
            }
            EXPECT_EQ(pages.live_pages(), 3 * LARGE_BLOCK / MisalignedPages::PAGE);
        }
        EXPECT_EQ(pages.faults, std::vector<std::string>{});
        EXPECT_EQ(pages.live_pages(), 0u);
    }
}

// Large pages while they come fast; from the first one slower than the
// bound on, every block is marked for small pages, and no first page is
// timed any more.  The mappings asked for are the same either way, so an
// address-space limit refuses the same one.
TEST(LargeBlock, SmallPagesFromTheFirstSlowLargePageOn) {
    constexpr int64_t FAST = 50'000;
    constexpr int64_t BOUND = MappedBlocks::SLOW_LARGE_PAGE_NS;
    struct Row {
        const char* label;
        std::vector<int64_t> first_page_ns;
        size_t large_blocks;  // of the five, the ones marked for large pages
    };
    const Row rows[] = {
        {"every large page fast", {FAST, FAST, FAST, FAST, FAST}, 5},
        {"one just at the bound is not slow", {FAST, BOUND, FAST, FAST, FAST}, 5},
        {"the second one slow", {FAST, BOUND + 1, FAST, FAST, FAST}, 2},
        {"the first one slow", {3 * BOUND}, 1},
        {"no time told", {}, 5},
    };
    constexpr size_t BLOCKS = 5;
    const std::vector<size_t> mappings(BLOCKS, 2 * LARGE_BLOCK);  // each one block longer
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        MisalignedPages pages;
        ASSERT_TRUE(pages.ready());
        pages.first_page_ns = r.first_page_ns;
        MappedBlocks blocks(pages);
        std::vector<void*> taken;
        for (size_t b = 0; b < BLOCKS; ++b) {
            taken.push_back(blocks.allocate());
            ASSERT_NE(taken.back(), nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(taken.back()) % LARGE_BLOCK, 0u);
        }
        ASSERT_EQ(pages.advice.size(), BLOCKS);
        for (size_t b = 0; b < BLOCKS; ++b) {
            EXPECT_EQ(pages.advice[b].at, reinterpret_cast<uintptr_t>(taken[b])) << "block " << b;
            EXPECT_EQ(pages.advice[b].bytes, LARGE_BLOCK) << "block " << b;
            EXPECT_EQ(pages.advice[b].size, b < r.large_blocks ? PageSize::LARGE : PageSize::SMALL)
                << "block " << b;
        }
        EXPECT_EQ(pages.first_pages.size(), r.large_blocks);
        EXPECT_EQ(pages.mapped, mappings);
        for (void* block : taken) blocks.free(block);
        EXPECT_EQ(pages.faults, std::vector<std::string>{});
        EXPECT_EQ(pages.live_pages(), 0u);
    }
}

// No mapping at all: the pool's first chunk still serves, and a record
// past it is refused as any shortage is.
TEST(LargeBlock, NoMappingRefusesTheRecordPastTheFirstChunk) {
    MisalignedPages pages;
    ASSERT_TRUE(pages.ready());
    pages.refused_above = 0;
    MappedBlocks blocks(pages);
    RecordPool pool(blocks);
    for (uint32_t i = 0; i < RecordPool::CHUNK_RECORDS; ++i) ASSERT_EQ(pool.allocate(), i);
    EXPECT_EQ(pool.allocate(), NO_RECORD);
    EXPECT_TRUE(pages.advice.empty());
    EXPECT_EQ(pages.faults, std::vector<std::string>{});
}

#endif

}  // namespace
}  // namespace net::test
