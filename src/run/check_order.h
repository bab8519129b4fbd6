// The order in which a run makes its checks.  A run stops at the first
// check that fails, so of two checks that would both fail on one file it
// stops at the one that comes first here; the readers of a file that
// foresee where a run stops ask this table, not an order of their own.
// The main block (run.cpp) and the stages it calls make the checks in this
// order, which the tests hold against runs.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>

#include "base/sites.h"

namespace net {

constexpr Site CHECK_ORDER[] = {
    // the run's tables and its two files
    Site::START_ALLOC,
    Site::OPEN_INPUT,
    Site::CREATE_OUTPUT,
    // line 1, and the lists of the nodes it counts
    Site::FIRST_LINE_READ,
    Site::NODE_COUNT_RANGE,
    Site::PREPARE_LIST_INDEX,
    // each edge line in turn: its read, its parser, its two records, its two
    // nodes as indexes
    Site::EDGE_LINE_READ,
    Site::EDGE_TAIL_RANGE,
    Site::EDGE_HEAD_RANGE,
    Site::EDGE_CAPACITY_RANGE,
    Site::OUT_RECORD_ALLOC,
    Site::IN_RECORD_ALLOC,
    Site::EDGE_TAIL_INDEX,
    Site::EDGE_HEAD_INDEX,
    // the last line, the start node's in-list cut, the reach marks
    Site::LAST_LINE_READ,
    Site::START_NODE_RANGE,
    Site::END_NODE_RANGE,
    Site::START_IN_LIST_INDEX,
    Site::CLEAR_REACH_INDEX,
    Site::REACH_DEPTH,
    Site::REACH_END_INDEX,
    Site::START_REACH_INDEX,
    // the start node unmarked: "0 0"
    Site::NOT_REACHABLE_WRITE,
    Site::NOT_REACHABLE_CLOSE_IN,
    Site::NOT_REACHABLE_CLOSE_OUT,
    // else the end node's out-list cut, the search (its checks at every
    // expansion), the end node's value, the route rebuilt and written
    Site::END_OUT_LIST_INDEX,
    Site::START_LABEL_INDEX,
    Site::SEARCH_DEPTH,
    Site::SEARCH_PRODUCT_OVERFLOW,
    Site::SEARCH_CANDIDATE_OVERFLOW,
    Site::SEARCH_CURRENT_OVERFLOW,
    Site::VALUE_END_INDEX,
    Site::VALUE_OVERFLOW,
    Site::ROUTE_FIRST_INDEX,
    Site::ROUTE_LENGTH,
    Site::ROUTE_PREDECESSOR_INDEX,
    Site::VALUE_LINE_WRITE,
    Site::ROUTE_LINE_WRITE,
    Site::ROUTE_CLOSE_IN,
    Site::ROUTE_CLOSE_OUT,
};

// The position of a check in CHECK_ORDER.
constexpr size_t order_of(Site site) {
    size_t i = 0;
    while (i < std::size(CHECK_ORDER) && CHECK_ORDER[i] != site) ++i;
    return i;
}

namespace detail {
constexpr bool each_check_once() {
    for (size_t i = 0; i < std::size(CHECK_ORDER); ++i)
        if (order_of(CHECK_ORDER[i]) != i) return false;
    return true;
}
}  // namespace detail
static_assert(detail::each_check_once(), "a check has one place in the run's order");

// A check and whether it fails.
struct Check {
    Site site;
    bool fails;
};

// The check a run stops at among `checks`: the first that fails in the
// run's order; none when none fails.
constexpr std::optional<Site> stop_among(std::initializer_list<Check> checks) {
    std::optional<Site> first;
    for (const Check& check : checks)
        if (check.fails && (!first || order_of(check.site) < order_of(*first))) first = check.site;
    return first;
}

// Whether a run that stopped at `site` had its network read and its nodes
// marked, and was on its way to a route: in the search, in the end node's
// value or in the route's rebuild and writing.
constexpr bool after_the_marks(Site site) {
    return order_of(site) >= order_of(Site::END_OUT_LIST_INDEX) &&
           order_of(site) < std::size(CHECK_ORDER);
}

}  // namespace net
