// Where a long process hears that it is asked to stop: the system's SIGINT
// and SIGTERM (platform/stop_signals.h), or a test's own requests, made at
// the times it chooses on the clock it chooses.
#pragma once

#include <functional>

namespace net {

class StopRequests {
public:
    // Called for a request: the signal of the first request, and whether
    // this one asks to stop at once (a later one, far enough after the
    // first; see SECOND_REQUEST_GAP_NS).
    using Callback = std::function<void(int first_signal, bool at_once)>;

    virtual ~StopRequests() = default;

    // Tells on_request of each request from now until ignore(), on a thread
    // where it may take locks and write.  Once at a time.
    virtual void listen(Callback on_request) = 0;
    virtual void ignore() = 0;
    // After a request to stop at once: end_soon makes sure the process ends
    // with status within a moment, whatever holds it up (a write hanging on
    // a full pipe); end_now ends it.
    virtual void end_soon(int status) = 0;
    [[noreturn]] virtual void end_now(int status) = 0;
};

}  // namespace net
