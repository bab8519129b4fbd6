#include "predict/foresight.h"

#include <algorithm>

#include "input/edge_store.h"
#include "input/parse.h"
#include "input/reader.h"
#include "platform/memory.h"
#include "predict/file_bytes.h"
#include "run/run.h"
#include "search/search.h"

namespace net::predict {

namespace {

// The fewest bytes of an edge line that the run stores and goes on from,
// when it is not the file's last: tail, blank, head, line end.
constexpr uint64_t SHORTEST_EDGE_LINE = 4;
// The lines stored beyond those: the file's last, and the one the run stops at.
constexpr uint64_t LINES_BEYOND = 2;

constexpr uint64_t RECORDS_PER_EDGE_LINE = 2;

}  // namespace

int64_t claimed_edge_lines(std::string_view start) {
    MemoryPlatform os;
    os.put_file(INPUT_NAME, std::string(start.substr(0, FIRST_LINE_BYTES)));
    InFile file;
    file.os = &os;
    if (os.open_read(INPUT_NAME, file.handle) != 0) return 0;
    file.open = true;
    int pending = 0;
    LineText line{};
    read_line(file, pending, line);
    (void)os.close(file.handle);
    FirstLine first{0, 0};
    LineRecord record;
    record_first_line(line, first, record);
    return record.stopped ? 0 : first.edge_line_count;
}

uint64_t storable_edge_lines(int64_t claimed, uint64_t file_size) {
    if (claimed <= 0) return 0;
    return std::min(uint64_t(claimed), file_size / SHORTEST_EDGE_LINE + LINES_BEYOND);
}

uint64_t run_memory(int64_t claimed, uint64_t file_size) {
    const uint64_t lines = storable_edge_lines(claimed, file_size);
    return sizeof(Run) + search_table_bytes() + INPUT_WINDOW +
           RecordPool::bytes_for(RECORDS_PER_EDGE_LINE * lines);
}

}  // namespace net::predict
