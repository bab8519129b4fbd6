// The three line parsers.  Each cuts its line down token by token; every
// converted number is range-checked right after its conversion, before the
// next token is split off, and a failed check stops the run.  A number that
// cannot be converted reads as 0.
#pragma once

#include <cstdint>

#include "input/edge_store.h"
#include "input/line.h"

namespace net {

// Line 1: the node count, then the edge-line count (the rest of the line).
struct FirstLine {
    int16_t node_count;
    int32_t edge_line_count;
};
void read_first_line(const LineText& line, FirstLine& out);

// An edge line: tail, head, capacity, then the coefficient (the rest of the
// line).  The blanks before the head and before the capacity are skipped.
void read_edge_line(const LineText& line, EdgeLine& out);

// The step a run makes for each edge line: the line parsed, then stored.
void read_and_store_edge_line(const LineText& line, EdgeStore& store);

// The last line: the start node, then the end node (the rest of the line).
struct LastLine {
    int16_t start;
    int16_t end;
};
void read_last_line(const LineText& line, LastLine& out);

}  // namespace net
