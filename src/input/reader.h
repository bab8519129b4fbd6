// The input file and the line read.  Characters come from a buffer that
// takes the file's 128-byte pieces one after another, each read only when the
// line being read needs a byte beyond what the buffer holds.
#pragma once

#include <cstdint>

#include "base/limits.h"
#include "base/platform.h"
#include "input/line.h"

namespace net {

// The input's buffer.  A piece is appended behind the bytes not yet taken,
// and what is left of them moves to the front only when the next piece would
// not fit, so any line of up to LINE_CAPACITY characters lies whole in the
// buffer once its line end has been read.
constexpr size_t IN_BUFFER = 32 * PIECE;
static_assert(IN_BUFFER >= LINE_CAPACITY + 1 + PIECE, "a whole line and a piece fit");

struct InFile {
    Platform* os = nullptr;
    Handle handle = -1;
    bool open = false;
    // the bytes past `filled` are those of earlier pieces or zeros: a scan
    // may read a word across it and ignore what lies beyond
    uint8_t buf[IN_BUFFER + 8] = {};
    size_t pos = 0;     // next unread byte
    size_t filled = 0;  // end of the valid bytes: filled - pos are read but not yet taken
    // The end of the file or an end-of-text byte was met: from then on every
    // request gives end of text and the position never moves again.
    bool ended = false;
};

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr uint8_t END_OF_TEXT = 26;

// Replaces `line` by the next line of the file.  A failed read stores its code in
// pending and reads as the end of the file; while pending is set nothing is
// read at all.
void read_line(InFile& file, int& pending, LineText& line);

// The same line read taken in steps, a character run at a time, for every
// line: what read_line falls back on where a line does not lie whole in the
// buffer, and what tests hold read_line against.
void read_line_in_steps(InFile& file, int& pending, LineText& line);

}  // namespace net
