/*
 * Turns the system's monotonic time into one nanosecond count, also offered through a shared
 * Clock.
 */
#include "platform/clock.h"

#include <ctime>

namespace net {

namespace {
constexpr int64_t NS_PER_SECOND = 1'000'000'000;
}  // namespace

int64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened first, so the product is 64-bit whatever the width of tv_sec.
    return int64_t(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

Clock& host_clock() {
    static HostClock clock;
    return clock;
}

}  // namespace net
