#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "platform/clock.h"

namespace net {

namespace {

// What the handler tells the watcher: the signal and when it came, on the
// monotonic clock, so that the gap between two requests is the gap between
// the signals however late the watcher reads them.  One write of a request
// is atomic (far below PIPE_BUF), so the watcher reads whole ones.  Signal
// 0 tells the watcher to end.
struct Request {
    int signal;
    int64_t at_ns;
};
constexpr int END_WATCH = 0;

// A process asked to stop at once ends at the latest this long after the
// request, whatever holds it up.
constexpr std::chrono::milliseconds END_AT_ONCE_DEADLINE{1000};

// The pipe from the handlers to the watcher; -1 when none is open.  Lock-free,
// so the handler may read it.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> request_pipe_in{-1};
int request_pipe_out = -1;

struct sigaction saved_int;
struct sigaction saved_term;

// monotonic_ns is async-signal-safe.
extern "C" void on_stop_signal(int signal) {
    const int saved_errno = errno;
    const Request request{signal, monotonic_ns()};
    const int fd = request_pipe_in.load();
    // a full pipe already holds requests enough: this one may go
    if (fd >= 0) (void)!::write(fd, &request, sizeof request);
    errno = saved_errno;
}

// The pipe is drained by the watcher, so a full one empties soon.
void put_request(int pipe_in, const Request& request) {
    while (::write(pipe_in, &request, sizeof request) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
}

// The watcher's thread: tells each request of the pipe until told to end.
void watch(RequestsHeard& heard) {
    for (;;) {
        Request request{END_WATCH, 0};
        const ssize_t got = ::read(request_pipe_out, &request, sizeof request);
        if (got < 0 && errno == EINTR) continue;
        if (got != ssize_t(sizeof request) || request.signal == END_WATCH) return;
        heard.hear(request.signal, request.at_ns);
    }
}

}  // namespace

int stopped_by_status(int signal) { return 128 + signal; }

void catch_signal(int signal, void (*handler)(int), struct sigaction& saved) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on after the signal
    sigaction(signal, &action, &saved);
}

void restore_signal(int signal, const struct sigaction& saved) {
    sigaction(signal, &saved, nullptr);
}

Press BreakKeys::press(int64_t now) {
    if (pressed_.load() == 0) {
        first_press_at_.store(now);
        pressed_.store(1);
        return Press::FIRST;
    }
    if (now - first_press_at_.load() < SECOND_REQUEST_GAP_NS) return Press::SAME;
    stop_now_.store(1);
    return Press::AT_ONCE;
}

void RequestsHeard::hear(int signal, int64_t at_ns) {
    switch (presses_.press(at_ns)) {
        case Press::FIRST:
            first_signal_ = signal;
            on_request_(signal, false);
            return;
        case Press::SAME: return;
        case Press::AT_ONCE: on_request_(first_signal_, true); return;
    }
}

void StopSignals::listen(Callback on_request) {
    int fds[2];
    if (::pipe(fds) != 0) return;  // then the signals keep their default actions
    (void)::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    (void)::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    request_pipe_out = fds[0];
    request_pipe_in.store(fds[1]);
    heard_ = std::make_unique<RequestsHeard>(std::move(on_request));
    watcher_ = std::thread([this] { watch(*heard_); });
    catch_signal(SIGINT, on_stop_signal, saved_int);
    catch_signal(SIGTERM, on_stop_signal, saved_term);
}

void StopSignals::ignore() {
    if (!watcher_.joinable()) return;
    restore_signal(SIGINT, saved_int);
    restore_signal(SIGTERM, saved_term);
    const int fd = request_pipe_in.exchange(-1);
    put_request(fd, Request{END_WATCH, 0});
    watcher_.join();
    heard_.reset();
    (void)::close(fd);
    (void)::close(request_pipe_out);
    request_pipe_out = -1;
}

// Without a thread to end it later, the process ends now.
void StopSignals::end_soon(int status) {
    try {
        std::thread([status] {
            std::this_thread::sleep_for(END_AT_ONCE_DEADLINE);
            _exit(status);
        }).detach();
    } catch (const std::exception&) {
        _exit(status);
    }
}

void StopSignals::end_now(int status) { _exit(status); }

}  // namespace net
