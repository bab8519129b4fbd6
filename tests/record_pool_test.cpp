// The record pool over many chunks: the first from malloc, the others in
// pairs from large blocks.  Every record keeps what was written to it, and
// the pool's three ways of reading agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/allocate.h"
#include "input/edge_store.h"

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
    void* block = allocate_large_block();
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, LARGE_BLOCK);
    const auto* bytes = static_cast<const unsigned char*>(block);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[LARGE_BLOCK - 1], 0xA5);
#if defined(MADV_HUGEPAGE)
    // where large pages are offered, a block is aligned to one
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % LARGE_BLOCK, 0u);
#endif
    free_large_block(block);
}

}  // namespace
}  // namespace net::test
