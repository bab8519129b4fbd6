/*
 * Gathers text byte by byte in the buffer of an OutFile and passes it on in pieces, with the
 * caller's pending code deciding whether anything more goes out.
 */
#include "output/out_file.h"

#include "base/stop.h"

namespace net {

namespace {

// Hands the buffer to the file; a write that stores less is a failure.
void write_buffer(OutFile& out, int& pending) {
    const size_t n = out.len;
    // Emptied before the outcome is known: a piece that fails is dropped, not kept for another
    // try.
    out.len = 0;
    if (n == 0) return;
    size_t stored = 0;
    const int err = out.os->write(out.handle, out.buf, n, stored);
    if (err != 0)
        pending = err;
    else if (stored < n)
        pending = ERR_SHORT_WRITE;
}

}  // namespace

void put_text(OutFile& out, int& pending, const char* s, size_t n) {
    for (size_t i = 0; i < n && pending == 0; ++i) {
        out.buf[out.len++] = uint8_t(s[i]);
        if (out.len == PIECE) write_buffer(out, pending);
    }
}

void put_line_end(OutFile& out, int& pending) {
    static const char crlf[2] = {'\r', '\n'};
    put_text(out, pending, crlf, 2);
}

void close_out(OutFile& out, int& pending) {
    if (pending == 0) write_buffer(out, pending);
    // The handle is closed even when pending was already set; an error here then replaces the
    // earlier code.
    const int err = out.os->close(out.handle);
    out.open = false;
    if (err != 0) pending = err;
}

}  // namespace net
