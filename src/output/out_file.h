// The output file.  Text goes into a 128-byte buffer that reaches the
// file only when it is full and when the file is closed; nothing else ever writes
// it out, so a failure stop leaves the buffered rest unwritten.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/platform.h"

namespace net {

struct OutFile {
    Platform* os = nullptr;
    Handle handle = -1;
    bool open = false;
    uint8_t buf[PIECE];
    size_t len = 0;
};

// Puts text into the buffer, handing each full 128 bytes to the file.  A
// failed or short write stores its code in pending, and while pending is
// set nothing more is put or written.
void put_text(OutFile& out, int& pending, const char* s, size_t n);

// The line end: 0x0D 0x0A into the buffer, no write forced.
void put_line_end(OutFile& out, int& pending);

// Close: writes the bytes left in the buffer, then closes the file.
void close_out(OutFile& out, int& pending);

}  // namespace net
