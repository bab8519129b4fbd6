// The result writer: "0 0" when C cannot reach D, otherwise the value line
// and the route line, then the closes of F and G.  Nothing reaches G before
// the route has been rebuilt completely.
#include <cstring>

#include "run/run.h"

namespace net {

namespace {

// Decimal text of a 32-bit signed number, no blanks, no leading zeros.
size_t decimal_text(int32_t v, char* out) {
    char tmp[12];
    size_t n = 0;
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

void close_both(Run& r, Site close_f, Site close_g) {
    r.pending = r.os.close(r.F.h);
    r.F.open = false;
    io_check(r.pending, close_f);
    close_out(r.G, r.pending);
    io_check(r.pending, close_g);
}

// The value of D by the short-form multiply, as fixed-point text of width 12
// with 6 decimals, the blanks in front removed.
size_t value_text(Run& r, char* S1) {
    index_check(r.D, Site::VALUE_Q1);
    const auto value = real_mul(int_to_real(r.Q1[r.D]), r.K1[r.D]);
    if (!value) fail(ERR_REAL_OVERFLOW, Site::VALUE_MUL);
    char text[TEXT_CAPACITY];
    const size_t n = real_to_fixed(*value, 12, 6, text);
    size_t skip = 0;
    while (skip < n && text[skip] == ' ') ++skip;
    std::memcpy(S1, text + skip, n - skip);
    return n - skip;
}

// SS[1] := D, then each predecessor in turn up to the terminating -1.
void rebuild_route(Run& r) {
    r.BR = 1;
    index_check(r.BR, Site::ROUTE_SS_FIRST);
    r.SS[1] = r.D;
    while (r.SS[r.BR] != NO_PREDECESSOR) {
        const int32_t next = int32_t(r.BR) + 1;
        index_check(next, Site::ROUTE_SS_STORE);
        const int16_t prev = r.SS[next - 1];
        index_check(prev, Site::ROUTE_P1);
        r.BR = int16_t(next);
        r.SS[next] = r.P1[prev];
    }
}

}  // namespace

void write_not_reachable(Run& r) {
    put_text(r.G, r.pending, "0 0", 3);
    put_line_end(r.G, r.pending);
    io_check(r.pending, Site::NONE_WRITE);
    close_both(r, Site::NONE_CLOSE_F, Site::NONE_CLOSE_G);
}

void write_route(Run& r) {
    char S1[TEXT_CAPACITY];
    const size_t value_len = value_text(r, S1);
    rebuild_route(r);
    char S2[12];
    const size_t count_len = decimal_text(r.BR - 1, S2);

    char line[TEXT_CAPACITY];  // the value text, a blank, the count text
    size_t n = 0;
    for (size_t i = 0; i < value_len && n < TEXT_CAPACITY; ++i) line[n++] = S1[i];
    if (n < TEXT_CAPACITY) line[n++] = ' ';
    for (size_t i = 0; i < count_len && n < TEXT_CAPACITY; ++i) line[n++] = S2[i];
    put_text(r.G, r.pending, line, n);
    put_line_end(r.G, r.pending);
    io_check(r.pending, Site::VALUE_WRITE);

    for (int32_t I = r.BR - 1; I >= 1; --I) {
        char node[13];
        size_t len = decimal_text(r.SS[I], node);
        node[len++] = ' ';
        put_text(r.G, r.pending, node, len);
        io_check(r.pending, Site::ROUTE_WRITE);
    }
    close_both(r, Site::ROUTE_CLOSE_F, Site::ROUTE_CLOSE_G);
}

}  // namespace net
