#include "input/reader.h"

#include <algorithm>

namespace net {

namespace {

// Makes the next character available.  False means end of text: the end of
// the file, an end-of-text mark, or a read that failed or was not made.
bool fill(InFile& f, int& pending) {
    if (f.ended) return false;
    if (f.pos == f.cnt) {
        f.pos = f.cnt = 0;
        if (pending != 0) return false;
        size_t got = 0;
        const int err = f.os->read(f.h, f.buf, PIECE, got);
        if (err != 0) {
            pending = err;
            return false;
        }
        if (got == 0) {
            f.ended = true;
            return false;
        }
        f.cnt = got;
    }
    if (f.buf[f.pos] == END_OF_TEXT) {
        f.ended = true;
        return false;
    }
    return true;
}

// Takes characters into S up to a carriage return, the end of text or 255
// characters; the carriage return stays unread.
void collect(InFile& f, int& pending, LineText& S) {
    while (S.len < LINE_CAPACITY && fill(f, pending)) {
        const uint8_t* p = f.buf + f.pos;
        const size_t room = std::min(f.cnt - f.pos, LINE_CAPACITY - S.len);
        size_t k = 0;
        while (k < room && p[k] != CR && p[k] != END_OF_TEXT) ++k;
        std::copy(p, p + k, reinterpret_cast<uint8_t*>(S.s) + S.len);
        S.len += k;
        f.pos += k;
        if (k < room && p[k] == CR) return;
    }
}

// Drops the rest of the line up to and including its carriage return, and
// one line feed right after that carriage return.
void end_line(InFile& f, int& pending) {
    while (fill(f, pending)) {
        const uint8_t* p = f.buf + f.pos;
        const size_t avail = f.cnt - f.pos;
        size_t k = 0;
        while (k < avail && p[k] != CR && p[k] != END_OF_TEXT) ++k;
        f.pos += k;
        if (k < avail && p[k] == CR) {
            ++f.pos;
            if (fill(f, pending) && f.buf[f.pos] == LF) ++f.pos;
            return;
        }
    }
}

}  // namespace

void read_line(InFile& f, int& pending, LineText& S) {
    S.len = 0;
    collect(f, pending, S);
    end_line(f, pending);
}

}  // namespace net
