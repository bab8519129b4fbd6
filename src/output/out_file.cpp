#include "output/out_file.h"

#include "base/stop.h"

namespace net {

namespace {

// Hands the buffer to the file; a write that stores less is a failure.
void write_buffer(OutFile& g, int& pending) {
    const size_t n = g.len;
    g.len = 0;
    if (n == 0) return;
    size_t stored = 0;
    const int err = g.os->write(g.h, g.buf, n, stored);
    if (err != 0)
        pending = err;
    else if (stored < n)
        pending = ERR_SHORT_WRITE;
}

}  // namespace

void put_text(OutFile& g, int& pending, const char* s, size_t n) {
    for (size_t i = 0; i < n && pending == 0; ++i) {
        g.buf[g.len++] = uint8_t(s[i]);
        if (g.len == PIECE) write_buffer(g, pending);
    }
}

void put_line_end(OutFile& g, int& pending) {
    static const char crlf[2] = {'\r', '\n'};
    put_text(g, pending, crlf, 2);
}

void close_out(OutFile& g, int& pending) {
    if (pending == 0) write_buffer(g, pending);
    const int err = g.os->close(g.h);
    g.open = false;
    if (err != 0) pending = err;
}

}  // namespace net
