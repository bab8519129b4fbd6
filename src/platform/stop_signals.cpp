#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/progress_line.h"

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

}  // namespace

int stopped_by_status(int signal) { return 128 + signal; }

StopSignals::StopSignals(Callback on_request) : on_request_(std::move(on_request)) {
    int fds[2];
    if (::pipe(fds) != 0) return;  // then the signals keep their default actions
    (void)::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    (void)::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    request_pipe_out = fds[0];
    request_pipe_in.store(fds[1]);
    watcher_ = std::thread([this] { watch(); });
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on after a request
    sigaction(SIGINT, &action, &saved_int);
    sigaction(SIGTERM, &action, &saved_term);
}

StopSignals::~StopSignals() {
    if (!watcher_.joinable()) return;
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGTERM, &saved_term, nullptr);
    const int fd = request_pipe_in.exchange(-1);
    put_request(fd, Request{END_WATCH, 0});
    watcher_.join();
    (void)::close(fd);
    (void)::close(request_pipe_out);
    request_pipe_out = -1;
}

void StopSignals::watch() {
    int first = 0;
    int64_t first_at = 0;
    for (;;) {
        Request request{END_WATCH, 0};
        const ssize_t got = ::read(request_pipe_out, &request, sizeof request);
        if (got < 0 && errno == EINTR) continue;
        if (got != ssize_t(sizeof request) || request.signal == END_WATCH) return;
        if (first == 0) {
            first = request.signal;
            first_at = request.at_ns;
            on_request_(first, false);
        } else if (request.at_ns - first_at >= SECOND_REQUEST_GAP_NS) {
            on_request_(first, true);
        }
    }
}

}  // namespace net
