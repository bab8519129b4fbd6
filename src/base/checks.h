// The run-time checks.  Each one that fails leaves through the stop path
// with its own error number and place.
#pragma once

#include <cstdint>

#include "base/limits.h"
#include "base/stop.h"

namespace net {

// The three bound pairs of the range check, both ends inclusive.
struct Bounds {
    int32_t low;
    int32_t high;
};
constexpr Bounds INT16_BOUNDS{-32768, 32767};
constexpr Bounds UINT16_BOUNDS{0, 65535};
constexpr Bounds NODE_BOUNDS{1, MAX_NODES};

constexpr bool within(int32_t value, Bounds b) { return value >= b.low && value <= b.high; }

inline void range_check(int32_t value, Bounds b, Site site) {
    if (value < b.low || value > b.high) [[unlikely]]
        fail(ERR_RANGE, site);
}

// An index into a per-node table: the table size, not the node count.
inline void index_check(int32_t node, Site site) { range_check(node, NODE_BOUNDS, site); }

// The I/O check: the pending file result, 0 when the last file statement
// went well.
inline void io_check(int pending, Site site) {
    if (pending != 0) [[unlikely]]
        fail(pending, site);
}

// The stack check: entering one more nesting than `limit` stops with 202.
inline void stack_check(int depth, int limit, Site site) {
    if (depth > limit) [[unlikely]]
        fail(ERR_STACK, site);
}

}  // namespace net
