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

// The byte that tells the watcher to end, beside the signals' numbers.
constexpr unsigned char END_WATCH = 0;

// The pipe from the handlers to the watcher; -1 when none is open.  Lock-free,
// so the handler may read it.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> request_pipe_in{-1};
int request_pipe_out = -1;

struct sigaction saved_int;
struct sigaction saved_term;

extern "C" void on_stop_signal(int signal) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    const int fd = request_pipe_in.load();
    // a full pipe already holds requests enough: this one may go
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved_errno;
}

// The pipe is drained by the watcher, so a full one empties soon.
void put_byte(int pipe_in, unsigned char byte) {
    while (::write(pipe_in, &byte, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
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
    put_byte(fd, END_WATCH);
    watcher_.join();
    (void)::close(fd);
    (void)::close(request_pipe_out);
    request_pipe_out = -1;
}

void StopSignals::watch() {
    int first = 0;
    int64_t first_at = 0;
    for (;;) {
        unsigned char byte = END_WATCH;
        const ssize_t got = ::read(request_pipe_out, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == END_WATCH) return;
        const int64_t now = monotonic_ns();
        if (first == 0) {
            first = byte;
            first_at = now;
            on_request_(first, false);
        } else if (now - first_at >= SECOND_REQUEST_GAP_NS) {
            on_request_(first, true);
        }
    }
}

}  // namespace net
