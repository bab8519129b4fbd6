#include "input/reader.h"

#include <algorithm>
#include <cstring>

#include "input/swar.h"

namespace net {

namespace {

// The outcome of one read of the platform into the buffer.
enum class Piece { READ, END_OF_FILE, FAILED };

// Reads the next piece behind the bytes not yet taken, first moving those to
// the front when the piece would not fit behind them.  A failed read stores
// its code in pending.
Piece append_piece(InFile& file, int& pending) {
    if (file.filled + PIECE > IN_BUFFER) {
        const size_t kept = file.filled - file.pos;
        std::memmove(file.buf, file.buf + file.pos, kept);
        file.pos = 0;
        file.filled = kept;
    }
    size_t got = 0;
    const int err = file.os->read(file.handle, file.buf + file.filled, PIECE, got);
    if (err != 0) {
        pending = err;
        return Piece::FAILED;
    }
    file.filled += got;
    return got == 0 ? Piece::END_OF_FILE : Piece::READ;
}

// Makes the next character available.  False means end of text: the end of
// the file, an end-of-text byte, or a read that failed or was not made.
bool fill(InFile& file, int& pending) {
    if (file.ended) return false;
    if (file.pos == file.filled) {
        file.pos = file.filled = 0;
        if (pending != 0) return false;
        const Piece piece = append_piece(file, pending);
        if (piece == Piece::FAILED) return false;
        if (piece == Piece::END_OF_FILE) {
            file.ended = true;
            return false;
        }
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
    size_t k = 0;
    for (; k + swar::WORD <= n; k += swar::WORD) {
        uint64_t w;
        std::memcpy(&w, p + k, swar::WORD);
        const uint64_t hit = swar::first_byte_marks(w, CR) | swar::first_byte_marks(w, END_OF_TEXT);
        if (hit != 0) {
            if constexpr (swar::USABLE) return k + swar::first_marked(hit);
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
        const size_t room = std::min(file.filled - file.pos, LINE_CAPACITY - line.len);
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
        const size_t avail = file.filled - file.pos;
        const size_t k = until_line_end(file.buf + file.pos, avail);
        file.pos += k;
        if (k < avail && file.buf[file.pos] == CR) {
            take_line_end(file, pending);
            return;
        }
    }
}

// The longest line read_whole_line takes: its characters are copied word
// by word as they are scanned, and every word must fit in the line text.
constexpr size_t WHOLE_LINE_WORDS = LINE_CAPACITY / 8;  // 31 words, 248 bytes

// The offset of the first carriage return or end-of-text byte in the word
// at p + k, the word also copied to the line text at k; 8 when there is none.
// The word may reach past the valid bytes into the buffer's tail.
inline size_t scan_word(const uint8_t* p, size_t k, LineText& line) {
    uint64_t w;
    std::memcpy(&w, p + k, swar::WORD);
    std::memcpy(line.s + k, &w, swar::WORD);
    const uint64_t hit = swar::first_byte_marks(w, CR) | swar::first_byte_marks(w, END_OF_TEXT);
    return hit == 0 ? swar::WORD : swar::first_marked(hit);
}

// What a scan of the bytes read but not taken found.
enum class Found {
    LINE,     // a whole line, now taken
    NOTHING,  // no line end among fewer than WHOLE_LINE_WORDS * 8 bytes
    OTHER,    // a case for the steps, nothing taken
};

// The common line, whole in the buffer: fewer than WHOLE_LINE_WORDS * 8
// characters and a carriage return, with the byte after it read too (the
// steps look at it).  The scan goes on from byte k of the bytes not yet
// taken, the bytes before k holding no line end and already copied; k ends
// where it stopped.  A line found is taken exactly as read_line_in_steps
// would take it.
[[gnu::always_inline]] inline Found scan_buffered(InFile& file, LineText& line, size_t& k) {
    const uint8_t* p = file.buf + file.pos;
    const size_t avail = file.filled - file.pos;
    constexpr size_t WHOLE_LINE = WHOLE_LINE_WORDS * 8;
    while (k < avail && k < WHOLE_LINE) {
        const size_t offset = scan_word(p, k, line);
        k += offset;
        if (offset < swar::WORD) break;
    }
    if (k >= avail) return avail < WHOLE_LINE ? Found::NOTHING : Found::OTHER;
    if (k >= WHOLE_LINE || p[k] != CR || k + 1 == avail) return Found::OTHER;
    line.len = k;
    file.pos += k + 1;
    const uint8_t next = file.buf[file.pos];
    if (next == LF) ++file.pos;
    if (next == END_OF_TEXT) file.ended = true;
    return Found::LINE;
}

// The common line when the buffer holds only its start: pieces are appended
// while no line end is among the bytes not taken, as the steps would read
// them.  True when it took the line exactly as read_line_in_steps would
// have: a whole line, or the characters up to the end of the file or up to a
// failed read; false, with nothing taken, for every other case.
[[gnu::noinline]] bool read_with_pieces(InFile& file, int& pending, LineText& line, size_t k) {
    for (;;) {
        if (pending != 0) return false;  // no read while a failed one is pending
        const size_t avail = file.filled - file.pos;
        k = avail;  // the bytes before it hold no line end and are in the line text
        const Piece piece = append_piece(file, pending);
        if (piece != Piece::READ) {
            // the text ends here: the steps take what is left and stop
            std::memcpy(line.s, file.buf + file.pos, avail);
            line.len = avail;
            file.pos += avail;
            if (piece == Piece::END_OF_FILE) file.ended = true;
            return true;
        }
        const Found found = scan_buffered(file, line, k);
        if (found != Found::NOTHING) return found == Found::LINE;
    }
}

}  // namespace

void read_line_in_steps(InFile& file, int& pending, LineText& line) {
    line.len = 0;
    if (!collect(file, pending, line)) end_line(file, pending);
}

void read_line(InFile& file, int& pending, LineText& line) {
    if constexpr (swar::USABLE) {
        if (!file.ended) {
            size_t k = 0;
            const Found found = scan_buffered(file, line, k);
            if (found == Found::LINE) return;
            if (found == Found::NOTHING && read_with_pieces(file, pending, line, k)) return;
        }
    }
    read_line_in_steps(file, pending, line);
}

}  // namespace net
