// The places of the run-time checks.
#pragma once

#include <cstdint>

namespace net {

// Every check has its own place, the offset printed in the run-time error
// message ("at 0000:XXXX").  The values are fixed here, not taken from any
// address, so the same failure gives the same message in every run and
// every build; people keep those messages, so a value never changes.  Each
// value below is used by exactly one check in the code.
enum class Site : uint16_t {
    // the main block (run/run.cpp)
    START_ALLOC = 0x0008,          // no memory for the run's own tables: 203
    FIRST_LINE_READ = 0x0031,      // reading line 1
    PREPARE_LIST_INDEX = 0x0052,   // emptying the lists of nodes 1..N: N above 1000
    EDGE_LINE_READ = 0x0091,       // reading an edge line
    LAST_LINE_READ = 0x00B6,       // reading the last line
    START_IN_LIST_INDEX = 0x00CD,  // the start node as an index: cutting its in-list
    CLEAR_REACH_INDEX = 0x00E9,    // clearing the reach marks of nodes 1..N
    START_REACH_INDEX = 0x0104,    // the start node as an index: is it marked?
    END_OUT_LIST_INDEX = 0x0124,   // the end node as an index: cutting its out-list
    START_LABEL_INDEX = 0x0140,    // giving nodes 1..N the start label
    NOT_REACHABLE_WRITE = 0x019A,  // writing "0 0"
    NOT_REACHABLE_CLOSE_IN = 0x01AE,
    NOT_REACHABLE_CLOSE_OUT = 0x01BF,
    // the result writer (output/writer.cpp)
    VALUE_END_INDEX = 0x01D6,          // the end node as an index of its label
    VALUE_OVERFLOW = 0x01F4,           // the value of the end node overflows
    ROUTE_FIRST_INDEX = 0x024A,        // the end node as the route's first entry
    ROUTE_PREDECESSOR_INDEX = 0x028C,  // a predecessor as an index
    ROUTE_LENGTH = 0x0295,             // the rebuilt route passes 999 nodes
    VALUE_LINE_WRITE = 0x02FD,
    ROUTE_LINE_WRITE = 0x0358,
    ROUTE_CLOSE_IN = 0x0370,
    ROUTE_CLOSE_OUT = 0x0381,
    // opening the files
    OPEN_INPUT = 0x03C5,
    CREATE_OUTPUT = 0x03EC,
    // the line parsers (input/parse.cpp)
    NODE_COUNT_RANGE = 0x0437,
    START_NODE_RANGE = 0x04D7,
    END_NODE_RANGE = 0x0512,
    EDGE_TAIL_RANGE = 0x0597,
    EDGE_HEAD_RANGE = 0x05F4,
    EDGE_CAPACITY_RANGE = 0x0651,
    // the edge store (input/edge_store.h)
    OUT_RECORD_ALLOC = 0x06A3,
    IN_RECORD_ALLOC = 0x0700,
    EDGE_TAIL_INDEX = 0x075D,
    EDGE_HEAD_INDEX = 0x07C6,
    // the reach marking (search/reach.cpp)
    REACH_DEPTH = 0x0840,
    REACH_END_INDEX = 0x0858,  // the end node as an index
    // the search (search/search.cpp)
    SEARCH_DEPTH = 0x08F0,               // more nested expansions than the stack holds
    SEARCH_PRODUCT_OVERFLOW = 0x0993,    // a product of coefficients
    SEARCH_CANDIDATE_OVERFLOW = 0x09F6,  // a capacity times the offered product
    SEARCH_CURRENT_OVERFLOW = 0x0A2B,    // a capacity times a node's own product
};

}  // namespace net
