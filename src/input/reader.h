// The input file and the line read.  Characters come from a 128-byte
// buffer refilled by one read of the platform each time it runs dry.
#pragma once

#include <cstdint>

#include "base/platform.h"
#include "input/line.h"

namespace net {

struct InFile {
    Platform* os = nullptr;
    Handle h = -1;
    bool open = false;
    uint8_t buf[PIECE];
    size_t pos = 0;  // next unread byte
    size_t cnt = 0;  // valid bytes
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

}  // namespace net
