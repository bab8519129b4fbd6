#include "platform/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace net {

namespace {

constexpr int64_t NS_PER_SECOND = 1'000'000'000;
// The line appears once a run has gone on this long, and is drawn again at
// most this often.
constexpr int64_t SHOW_AFTER = NS_PER_SECOND;
constexpr int64_t REDRAW_EVERY = NS_PER_SECOND / 4;
// The terminal's width when it does not tell.
constexpr int DEFAULT_WIDTH = 80;
// Room for the longest line, before it is cut to the width.
constexpr size_t LINE_ROOM = 160;
constexpr char ERASE_TO_END[] = "\033[K";
constexpr char ERASE_LINE[] = "\r\033[K";

// Standard error takes what it takes: its failures are no concern of the
// run's.
void put_error_text(const char* text, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(STDERR_FILENO, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

int terminal_width() {
    struct winsize size;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_WIDTH;
}

}  // namespace

int64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

ProgressLine::ProgressLine(const char* who)
    : who_(who), watched_(::isatty(STDERR_FILENO) == 1), begun_(watched_ ? monotonic_ns() : 0) {}

int64_t ProgressLine::elapsed_ns() const { return watched_ ? monotonic_ns() - begun_ : 0; }

// No clock is read unless someone watches.
void ProgressLine::update(const Progress& p, const char* note) {
    if (!watched_) return;
    const int64_t now = monotonic_ns();
    if (now - begun_ < SHOW_AFTER && note == nullptr) return;
    if (shown_ && now - shown_at_ < REDRAW_EVERY) return;
    draw(p, now - begun_, note);
    shown_at_ = now;
}

// One line, drawn over the last one and cut short of the last column, so
// the terminal never wraps it.
void ProgressLine::draw(const Progress& p, int64_t elapsed, const char* note) {
    const double seconds = double(elapsed) / double(NS_PER_SECOND);
    const double rate = seconds > 0 ? double(p.expansions) / seconds : 0;
    char line[LINE_ROOM + sizeof ERASE_TO_END];
    const int n =
        std::snprintf(line, LINE_ROOM, "\r%s: %s%s%llu expansions, depth %d, %.1f s, %.1f M/s",
                      who_, note ? note : "", note ? "; " : "",
                      static_cast<unsigned long long>(p.expansions), p.depth, seconds, rate / 1e6);
    put(line, n);
}

void ProgressLine::show(const char* text) {
    if (!watched_) return;
    char line[LINE_ROOM + sizeof ERASE_TO_END];
    put(line, std::snprintf(line, LINE_ROOM, "\r%s: %s", who_, text));
}

void ProgressLine::put(char* line, int n) {
    if (n < 0) return;
    // the carriage return takes no column: the width less one is left for the text
    const size_t size = std::min({size_t(n), LINE_ROOM - 1, size_t(terminal_width())});
    std::memcpy(line + size, ERASE_TO_END, sizeof ERASE_TO_END - 1);
    put_error_text(line, size + sizeof ERASE_TO_END - 1);
    shown_ = true;
}

void ProgressLine::erase() {
    if (!shown_) return;
    put_error_text(ERASE_LINE, sizeof ERASE_LINE - 1);
    shown_ = false;
}

}  // namespace net
