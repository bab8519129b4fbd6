// The operating-system services one run needs, behind the narrowest
// interface that serves them.  Every file call answers with the program's
// own error number (0 = success), so the run never sees a host errno.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"
#include "base/progress.h"

namespace net {

// The program's error numbers of file calls.
constexpr int ERR_FILE_NOT_FOUND = 2;
constexpr int ERR_PATH_NOT_FOUND = 3;
constexpr int ERR_TOO_MANY_OPEN_FILES = 4;
constexpr int ERR_ACCESS_DENIED = 5;
constexpr int ERR_INVALID_HANDLE = 6;
constexpr int ERR_OUT_OF_MEMORY = 8;
// The disk is full, or a write stored less than it was given.
constexpr int ERR_SHORT_WRITE = 101;
constexpr int ERR_WRITE_PROTECTED = 150;
constexpr int ERR_DRIVE_NOT_READY = 152;
constexpr int ERR_WRITE_FAULT = 160;
constexpr int ERR_READ_FAULT = 161;
constexpr int ERR_GENERAL_FAILURE = 162;

// Files move in pieces of this size, both ways.
constexpr size_t PIECE = 128;

using Handle = int;

// The clock (now_ns) is read only at the search's pauses, and only when a
// person watches, to time what they see there.
class Platform : public Clock {
public:
    virtual ~Platform() = default;

    // Opens an existing file for reading only.
    virtual int open_read(const char* name, Handle& handle) = 0;
    // Creates a file for writing, emptying an existing one.
    virtual int create(const char* name, Handle& handle) = 0;
    // Reads up to size bytes (at most PIECE); got = 0 is the end of the file.
    virtual int read(Handle handle, uint8_t* buf, size_t size, size_t& got) = 0;
    // Writes size bytes (at most PIECE); stored says how many reached the file.
    virtual int write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) = 0;
    virtual int close(Handle handle) = 0;
    // Standard output, one character at a time.
    virtual void console_put(char c) = 0;
    // Whether the break key was pressed since the run began.
    virtual bool break_requested() = 0;
    // The search's progress, every PROGRESS_EVERY expansions.  A platform
    // with a person watching may show it, and may stop the run at once on
    // their request (with a Stop, as any stop); one without ignores it.
    virtual void progress(const Progress&) {}
};

}  // namespace net
