// SIGINT and SIGTERM as requests to stop a long process that runs threads.
// The handlers only write the signal and its time to a pipe; a thread of its
// own reads it and calls back, so what a request sets off may take locks
// and write like any other code.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace net {

// A second request this long after the first is a request to stop at once;
// one sooner is taken as the same request (a key held down, a double press).
constexpr int64_t SECOND_REQUEST_GAP_NS = 500'000'000;

// The exit status of a process that a signal asked to stop: 128 plus its
// number, as the shell reports a process the signal killed (130 for SIGINT,
// 143 for SIGTERM).
int stopped_by_status(int signal);

class StopSignals {
public:
    // Called on the watcher thread: the signal of the first request, and
    // whether this is a request to stop at once (a later one, at least
    // SECOND_REQUEST_GAP_NS after the first).
    using Callback = std::function<void(int first_signal, bool at_once)>;

    // Catches SIGINT and SIGTERM until destroyed; the handlers there before
    // come back then.  One at a time in a process.
    explicit StopSignals(Callback on_request);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void watch();

    Callback on_request_;
    std::thread watcher_;
};

}  // namespace net
