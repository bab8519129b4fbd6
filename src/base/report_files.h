// The files of a replay's report, and the replay's clock (now_ns), behind the
// narrowest interface that serves them: the report is created or opened,
// locked for the run, read, written in whole lines, synced, and cut back.
// Every call answers with the host's error number (0 = success), so a
// message can name the system's cause, and a test can hand any of them in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"

namespace net {

// What a report's path is when it is opened.
enum class ReportKind {
    ABSENT,   // nothing there (opened for reading only)
    REGULAR,  // a regular file
    OTHER,    // a device, a FIFO, a directory, a socket: never read or written
};

class ReportFiles : public Clock {
public:
    virtual ~ReportFiles() = default;

    // Opens the report at path without ever blocking (a FIFO with no other
    // end included).  writable: for reading and writing, created when it is
    // not there, never emptied here; otherwise for reading only, and a
    // path with nothing there is ABSENT with no file open.  A file that is
    // not REGULAR is closed again before the call returns.
    virtual int open(const char* path, bool writable, int& file, ReportKind& kind) = 0;
    // Takes the one writer's lock of the open report without waiting:
    // EWOULDBLOCK when another process holds it, ENOLCK where the file
    // system keeps no locks.  Closing the file lets it go.
    virtual int lock(int file) = 0;
    // Reads up to size bytes from the offset; got = 0 is the end.
    virtual int read_at(int file, uint64_t offset, char* buf, size_t size, size_t& got) = 0;
    // Appends up to size bytes at the end; stored says how many reached it
    // (fewer than size with 0 returned is a short write).
    virtual int append(int file, const char* buf, size_t size, size_t& stored) = 0;
    // What was written reaches the disk.
    virtual int sync(int file) = 0;
    // The file holds its first size bytes only.
    virtual int truncate(int file, uint64_t size) = 0;
    virtual int close(int file) = 0;
};

}  // namespace net
