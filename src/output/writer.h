// The result writer: "0 0" when the end node cannot be reached, otherwise
// the value line and the route line.  Nothing reaches the output file before
// the route has been rebuilt completely.
#pragma once

#include <cstdint>

#include "base/limits.h"
#include "output/out_file.h"
#include "real/format.h"
#include "search/search.h"

namespace net {

// The route rebuilt from the end node back along the predecessors:
// node[1] is the end node, node[length] the terminating NO_PREDECESSOR, so
// the route has length - 1 nodes.
struct Route {
    int16_t node[MAX_NODES + 1] = {};
    int16_t length = 0;
};

// A value as the value line prints it: fixed-point text of VALUE_WIDTH
// with VALUE_DECIMALS decimals, the blanks in front removed.  At most
// LINE_CAPACITY characters go to text; their count is returned.
constexpr int VALUE_WIDTH = 12;
constexpr int VALUE_DECIMALS = 6;
size_t printed_value(Real value, char* text);

// The value of the end node by the short-form multiply, as the value line
// prints it; its count of characters.  Stops with 205 when it overflows.
size_t value_text(const Labels& labels, int16_t end, char* value);

// The line "0 0".
void write_not_reachable(OutFile& out, int& pending);

// The value line (the value of the end node's label with six decimals, a
// blank, the number of nodes) and the route line (each node from the start
// to the end, each followed by a blank).
void write_route(OutFile& out, int& pending, const Labels& labels, int16_t end, Route& route);

}  // namespace net
