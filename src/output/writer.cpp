/*
 * Turns the labels of a search into the value line and the route line, or into the fixed line for
 * an end node without a route. write_route works out the value text and then the whole route in
 * memory before it puts the first byte, so a stop in either step adds nothing to the output. The
 * route is gathered from the end node backwards and printed from the far end down.
 */
#include "output/writer.h"

#include <cstring>

#include "base/checks.h"
#include "real/real.h"

namespace net {

namespace {

// Decimal text of a 32-bit signed number, no blanks, no leading zeros.
size_t decimal_text(int32_t v, char* out) {
    char tmp[12];
    size_t n = 0;
    // Negated as unsigned, so the lowest value works too: -2147483648 gives 2147483648, ten
    // digits.
    uint32_t a = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    do {
        tmp[n++] = char('0' + a % 10);
        a /= 10;
    } while (a != 0);
    size_t len = 0;
    if (v < 0) out[len++] = '-';
    while (n > 0) out[len++] = tmp[--n];
    return len;
}

// node[1] := end, then each predecessor in turn up to the terminating -1.
// Every entry read was stored under an index the route-length check passed.
void rebuild_route(const Labels& labels, int16_t end, Route& route) {
    // With predecessors 3 to 2, 2 to 1 and 1 to -1, end 3 gives node[1..4] = 3, 2, 1, -1 and
    // length 4.
    route.length = 1;
    index_check(route.length, Site::ROUTE_FIRST_INDEX);
    route.node[1] = end;
    while (route.node[route.length] != NO_PREDECESSOR) {
        const int32_t next = int32_t(route.length) + 1;
        // Checked before node[next] is written; a cycle among the predecessors has no -1 to end
        // the loop.
        index_check(next, Site::ROUTE_LENGTH);
        const int16_t prev = route.node[next - 1];
        index_check(prev, Site::ROUTE_PREDECESSOR_INDEX);
        route.length = int16_t(next);
        route.node[next] = labels.predecessor[prev];
    }
}

}  // namespace

size_t printed_value(Real value, char* text) {
    char fixed[LINE_CAPACITY];
    const size_t n = real_to_fixed(value, VALUE_WIDTH, VALUE_DECIMALS, fixed);
    size_t skip = 0;
    while (skip < n && fixed[skip] == ' ') ++skip;
    std::memcpy(text, fixed + skip, n - skip);
    return n - skip;
}

size_t value_text(const Labels& labels, int16_t end, char* value) {
    // the product's index is the bottleneck's, checked here
    index_check(end, Site::VALUE_END_INDEX);
    const auto v = real_mul(int_to_real(labels.bottleneck[end]), labels.product[end]);
    if (!v) fail(ERR_REAL_OVERFLOW, Site::VALUE_OVERFLOW);
    return printed_value(*v, value);
}

void write_not_reachable(OutFile& out, int& pending) {
    put_text(out, pending, "0 0", 3);
    put_line_end(out, pending);
    io_check(pending, Site::NOT_REACHABLE_WRITE);
}

void write_route(OutFile& out, int& pending, const Labels& labels, int16_t end, Route& route) {
    char value[LINE_CAPACITY];
    const size_t value_len = value_text(labels, end, value);
    rebuild_route(labels, end, route);
    char count[12];
    const size_t count_len = decimal_text(route.length - 1, count);

    char line[LINE_CAPACITY];  // the value text, a blank, the count text
    size_t n = 0;
    for (size_t i = 0; i < value_len && n < LINE_CAPACITY; ++i) line[n++] = value[i];
    if (n < LINE_CAPACITY) line[n++] = ' ';
    for (size_t i = 0; i < count_len && n < LINE_CAPACITY; ++i) line[n++] = count[i];
    put_text(out, pending, line, n);
    put_line_end(out, pending);
    io_check(pending, Site::VALUE_LINE_WRITE);

    // node[length] holds the -1, so printing begins one below it; no line end follows the last
    // node.
    for (int32_t i = route.length - 1; i >= 1; --i) {
        char node[13];
        size_t len = decimal_text(route.node[i], node);
        node[len++] = ' ';
        put_text(out, pending, node, len);
        // Checked after each node, since any of them may fill the buffer and cause a write.
        io_check(pending, Site::ROUTE_LINE_WRITE);
    }
}

}  // namespace net
