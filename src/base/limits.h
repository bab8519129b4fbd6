// The program's fixed limits: the sizes of its tables and of its stack.
#pragma once

#include <cstddef>

namespace net {

// Node numbers are 1..MAX_NODES: every per-node table has these entries.
constexpr int MAX_NODES = 1000;

// A line text holds at most this many characters; the rest of a longer
// line is dropped.
constexpr size_t LINE_CAPACITY = 255;

// Nested expansions of the search the fixed stack has room for, the first
// expansion (of the start node) included; entering one more stops with 202.
constexpr int SEARCH_DEPTH_LIMIT = 709;

// Nested steps of the reach marking the stack has room for.  A marking
// nests at most once per node, so it never comes near this.
constexpr int REACH_DEPTH_LIMIT = 1300;

}  // namespace net
