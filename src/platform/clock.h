// The host's monotonic clock: the Clock of both programs when no test
// hands in another.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace net {

// The monotonic clock in nanoseconds; async-signal-safe, so that a signal
// handler may time a press.
int64_t monotonic_ns();

class HostClock final : public Clock {
public:
    int64_t now_ns() override { return monotonic_ns(); }
};

// The process's one host clock.
Clock& host_clock();

}  // namespace net
