// SIGINT and SIGTERM, the one home of their handling: the one installer of
// a signal's handler, the meaning of a first and a second press, the exit
// status of a process a signal stopped, and the requests to stop a long
// process that runs threads.  For those, the handlers only write the signal
// and its time to a pipe; a thread of its own reads it and calls back, so
// what a request sets off may take locks and write like any other code.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/stop_requests.h"

namespace net {

// A second request this long after the first is a request to stop at once;
// one sooner is taken as the same request (a key held down, a double press).
constexpr int64_t SECOND_REQUEST_GAP_NS = 500'000'000;

// The exit status of a process that a signal asked to stop: 128 plus its
// number, as the shell reports a process the signal killed (130 for SIGINT,
// 143 for SIGTERM).
int stopped_by_status(int signal);

// Handles signal with handler (or SIG_IGN) from now on, the calls it
// interrupts going on; the handling there before is kept in saved, for
// restore_signal.
void catch_signal(int signal, void (*handler)(int), struct sigaction& saved);
void restore_signal(int signal, const struct sigaction& saved);

// What a press is: the first, the same as the first, or one at least
// SECOND_REQUEST_GAP_NS after the first, which asks to stop at once.
enum class Press { FIRST, SAME, AT_ONCE };

// The presses (break keys, requests to stop) since the process began
// listening.  A press may come from a signal handler: every member is
// lock-free and async-signal-safe.
class BreakKeys {
public:
    // A press at `now` on the listener's clock.
    Press press(int64_t now);
    // Whether there was a press at all.
    bool requested() const { return pressed_.load() != 0; }
    // Whether a press asked to stop at once.
    bool stop_now() const { return stop_now_.load() != 0; }

private:
    static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free);
    std::atomic<int> pressed_{0};
    std::atomic<int> stop_now_{0};
    std::atomic<int64_t> first_press_at_{0};
};

// The requests a StopRequests hears, told to its listener as they mean:
// the first, then each that asks to stop at once.
class RequestsHeard {
public:
    explicit RequestsHeard(StopRequests::Callback on_request)
        : on_request_(std::move(on_request)) {}
    // A request by signal at `at_ns` on the listener's clock.
    void hear(int signal, int64_t at_ns);

private:
    StopRequests::Callback on_request_;
    BreakKeys presses_;
    int first_signal_ = 0;
};

// SIGINT and SIGTERM as requests to stop, timed on the host's clock at the
// signal, told on a thread of its own.  One at a time in a process.
class StopSignals final : public StopRequests {
public:
    StopSignals() = default;
    ~StopSignals() override { ignore(); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Catches SIGINT and SIGTERM; without a pipe for them they keep their
    // default actions.
    void listen(Callback on_request) override;
    // The handlers there before come back.
    void ignore() override;
    void end_soon(int status) override;
    [[noreturn]] void end_now(int status) override;

private:
    std::unique_ptr<RequestsHeard> heard_;  // while listening
    std::thread watcher_;
};

}  // namespace net
