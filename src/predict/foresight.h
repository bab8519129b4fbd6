// The memory a run of network.inp will take at most, foreseen from what the
// file says before the run begins: the count of edge lines its first line
// claims, and the file's size, which bounds how many of them it can hold.
// A replay holds each job to a bound of memory with it, so that a job too
// large for the machine is told apart from the replay's own shortage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/limits.h"

namespace net::predict {

// The bytes of a file's start that decide its first line: a line holds at
// most LINE_CAPACITY characters, and what comes after them is dropped.
constexpr size_t FIRST_LINE_BYTES = LINE_CAPACITY;

// The count of edge lines that the first line of a file beginning with
// `start` (its first FIRST_LINE_BYTES bytes, or the whole of a shorter
// file) claims, as the run's own reader and parser take it; 0 where the
// first line stops the run.
int64_t claimed_edge_lines(std::string_view start);

// The edge lines a run can store from a file of `file_size` bytes whose
// first line claims `claimed`.  Every edge line the run stores and goes on
// from names a tail and a head, a character each with a blank between, and
// ends with a byte (a carriage return or an end-of-text byte) unless it is
// the last of the file or is cut at LINE_CAPACITY characters: 4 bytes at
// least, but for the last one of the file.  The line the run stops at is
// stored too.  Hence at most file_size / 4 + 2 of them.
uint64_t storable_edge_lines(int64_t claimed, uint64_t file_size);

// The bytes a run of such a file takes at most: the run's state, the
// search's tables, the input's window and the records of its edge lines,
// two per line, as the pool takes them.
uint64_t run_memory(int64_t claimed, uint64_t file_size);

}  // namespace net::predict
