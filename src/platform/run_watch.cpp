#include "platform/run_watch.h"

#include <unistd.h>

#include <cerrno>

#include "base/stop.h"

namespace net {

RunWatch::RunWatch(const char* who, int terminal, int64_t begun, const BreakKeys& keys)
    : line_(who, terminal, begun), keys_(keys) {}

void RunWatch::console_put(int out, char c) {
    line_.erase();
    ssize_t n;
    do {
        n = ::write(out, &c, 1);
    } while (n < 0 && errno == EINTR);
}

// After a break key the line is shown at once, to tell how to stop now.
void RunWatch::pause(const Progress& p, Platform& os) {
    if (!line_.watched()) return;
    if (keys_.stop_now()) break_now();  // the line goes with the platform
    line_.update(p, keys_.requested() ? "press Ctrl-C again to stop now" : nullptr, os.now_ns());
}

}  // namespace net
