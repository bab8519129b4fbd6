#include "platform/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/stop_signals.h"

namespace net {

namespace {

constexpr int64_t NS_PER_SECOND = 1'000'000'000;
// The line appears once a run has gone on this long, and is drawn again at
// most this often.
constexpr int64_t SHOW_AFTER = NS_PER_SECOND;
constexpr int64_t REDRAW_EVERY = NS_PER_SECOND / 4;
// The terminal's width when it does not tell.
constexpr int DEFAULT_WIDTH = 80;
// Columns kept free after the line: the two of the terminal's "^C" echo and
// the one the cursor then stands in, so the echo never wraps.
constexpr int ECHO_ROOM = 3;
constexpr char ERASE_TO_END[] = "\033[K";
constexpr char ERASE_LINE[] = "\r\033[K";

// Whether some line is on the terminal now, for the break key's handler.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> line_shown{false};
int exit_status_on_break = 0;

// The terminal takes what it takes: its failures are no concern of the
// run's.  Async-signal-safe.
void put_text(int terminal, const char* text, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(terminal, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

int terminal_width(int terminal) {
    struct winsize size;
    if (::ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_WIDTH;
}

// A figure with one decimal, as the line shows times and rates.
std::string one_decimal(double x) {
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%.1f", x);
    return n < 0 ? std::string() : std::string(text);
}

// The search's figures, from the whole to the count alone, in front of
// them the note in one of its forms, the note kept whole the longest.
std::vector<std::string> search_forms(const Progress& p, double seconds, const char* note) {
    const double rate = seconds > 0 ? double(p.expansions) / seconds : 0;
    const std::string count = std::to_string(p.expansions) + " expansions";
    const std::string depth = count + ", depth " + std::to_string(p.depth);
    const std::string millions = one_decimal(double(p.expansions) / 1e6) + "M";
    const std::string figures[] = {
        depth + ", " + one_decimal(seconds) + " s, " + one_decimal(rate / 1e6) + " M/s",
        depth + ", " + one_decimal(seconds) + " s",
        depth,
        count,
        millions + " exp.",
        millions,
    };
    std::vector<std::string> forms;
    if (note == nullptr) {
        forms.assign(std::begin(figures), std::end(figures));
        return forms;
    }
    // the note's forms, each with the figures it goes with, longest first
    struct Pair {
        const char* note;
        int figures;
    };
    constexpr const char* AGAIN = "Ctrl-C again stops now";
    constexpr const char* SHORT_AGAIN = "^C again: stop";
    const Pair pairs[] = {{nullptr, 0}, {nullptr, 1},     {nullptr, 2},     {AGAIN, 2},
                          {AGAIN, 3},   {SHORT_AGAIN, 3}, {SHORT_AGAIN, 4}, {SHORT_AGAIN, 5}};
    for (const Pair& pair : pairs)
        forms.push_back(std::string(pair.note ? pair.note : note) + "; " + figures[pair.figures]);
    return forms;
}

extern "C" void on_break_key(int) {
    if (line_shown.load()) put_text(STDERR_FILENO, ERASE_LINE, sizeof ERASE_LINE - 1);
    _exit(exit_status_on_break);
}

}  // namespace

std::string fit_line(const char* who, const std::vector<std::string>& forms, int width) {
    const size_t room = width > ECHO_ROOM ? size_t(width - ECHO_ROOM) : 0;
    const std::string head = std::string(who) + ": ";
    for (const std::string& form : forms) {
        if (head.size() + form.size() <= room) return head + form;
    }
    const std::string last = forms.empty() ? head : head + forms.back();
    return last.substr(0, room);
}

ProgressLine::ProgressLine(const char* who, int terminal, int64_t begun)
    : who_(who), terminal_(terminal), watched_(::isatty(terminal) == 1), begun_(begun) {}

int64_t ProgressLine::elapsed_ns(int64_t now) const { return watched_ ? now - begun_ : 0; }

void ProgressLine::update(const Progress& p, const char* note, int64_t now) {
    if (!watched_) return;
    if (now - begun_ < SHOW_AFTER && note == nullptr) return;
    if (shown_ && now - shown_at_ < REDRAW_EVERY) return;
    draw(search_forms(p, double(now - begun_) / double(NS_PER_SECOND), note));
    shown_at_ = now;
}

// One line, drawn over the last one, and the rest of the terminal's line
// erased, so nothing of a longer line or of an echo stays behind.
void ProgressLine::draw(const std::vector<std::string>& forms) {
    if (!watched_) return;
    std::string line = fit_line(who_, forms, terminal_width(terminal_));
    line.insert(line.begin(), '\r');
    line.append(ERASE_TO_END);
    put_text(terminal_, line.data(), line.size());
    shown_ = true;
    line_shown.store(true);
}

void ProgressLine::erase() {
    if (!shown_) return;
    put_text(terminal_, ERASE_LINE, sizeof ERASE_LINE - 1);
    shown_ = false;
    line_shown.store(false);
}

void exit_on_break_key() {
    exit_status_on_break = stopped_by_status(SIGINT);
    struct sigaction saved;  // the process ends with it
    catch_signal(SIGINT, on_break_key, saved);
}

}  // namespace net
