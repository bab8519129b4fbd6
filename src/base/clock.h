// The one clock of both programs.  Whatever a program times (the progress
// line, the gap between two break keys, the time limit of a run, the
// report's syncs, the note on a long job) is read from a Clock it is handed,
// so that a test hands in a clock of its own and waits on nothing.
#pragma once

#include <cstdint>

namespace net {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds on a clock that only goes forward.
    virtual int64_t now_ns() = 0;
};

}  // namespace net
