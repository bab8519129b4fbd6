#include "input/reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace net {

namespace {

// Makes the next character available.  False means end of text: the end of
// the file, an end-of-text byte, or a read that failed or was not made.
bool fill(InFile& file, int& pending) {
    if (file.ended) return false;
    if (file.pos == file.cnt) {
        file.pos = file.cnt = 0;
        if (pending != 0) return false;
        size_t got = 0;
        const int err = file.os->read(file.h, file.buf, PIECE, got);
        if (err != 0) {
            pending = err;
            return false;
        }
        if (got == 0) {
            file.ended = true;
            return false;
        }
        file.cnt = got;
    }
    if (file.buf[file.pos] == END_OF_TEXT) {
        file.ended = true;
        return false;
    }
    return true;
}

// The number of bytes before the first carriage return or end-of-text byte
// among the n bytes at p (n when there is none), eight bytes at a time.
size_t until_line_end(const uint8_t* p, size_t n) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    // the top bit of each byte of the result is set exactly where v has a 0 byte
    const auto zero_bytes = [](uint64_t v) { return ~(((v & LOW7) + LOW7) | v | LOW7); };
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        const uint64_t hit = zero_bytes(w ^ (ONES * CR)) | zero_bytes(w ^ (ONES * END_OF_TEXT));
        if (hit != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return k + size_t(std::countr_zero(hit)) / 8;
            break;  // find it byte by byte below
        }
    }
    while (k < n && p[k] != CR && p[k] != END_OF_TEXT) ++k;
    return k;
}

// Drops the carriage return at file.pos and one line feed right after it.
void take_line_end(InFile& file, int& pending) {
    ++file.pos;
    if (fill(file, pending) && file.buf[file.pos] == LF) ++file.pos;
}

// Takes characters into the line up to a carriage return, the end of text or 255
// characters.  True when it met the carriage return and took the line end
// too; otherwise the rest of the line is still unread.
bool collect(InFile& file, int& pending, LineText& line) {
    while (line.len < LINE_CAPACITY && fill(file, pending)) {
        const uint8_t* p = file.buf + file.pos;
        const size_t room = std::min(file.cnt - file.pos, LINE_CAPACITY - line.len);
        const size_t k = until_line_end(p, room);
        std::memcpy(line.s + line.len, p, k);
        line.len += k;
        file.pos += k;
        if (k < room) {  // at a carriage return or an end-of-text byte
            if (p[k] != CR) return false;
            take_line_end(file, pending);
            return true;
        }
    }
    return false;
}

// Drops the rest of the line up to and including its carriage return, and
// one line feed right after that carriage return.
void end_line(InFile& file, int& pending) {
    while (fill(file, pending)) {
        const size_t avail = file.cnt - file.pos;
        const size_t k = until_line_end(file.buf + file.pos, avail);
        file.pos += k;
        if (k < avail && file.buf[file.pos] == CR) {
            take_line_end(file, pending);
            return;
        }
    }
}

}  // namespace

void read_line(InFile& file, int& pending, LineText& line) {
    line.len = 0;
    if (!collect(file, pending, line)) end_line(file, pending);
}

}  // namespace net
