// The progress line of a long run on a terminal: one line on standard
// error, shown once the run has gone on for a second, redrawn in place at
// most a few times a second, cut short of the terminal's last column, and
// erased before anything else is written there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/progress.h"

namespace net {

// The monotonic clock in nanoseconds; async-signal-safe.
int64_t monotonic_ns();

class ProgressLine {
public:
    // `who` begins the line ("network").  The line is only ever drawn when
    // standard error is a terminal.
    explicit ProgressLine(const char* who);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool watched() const { return watched_; }
    // Nanoseconds since the line was made (0 when nobody watches).
    int64_t elapsed_ns() const;

    // Draws the line when it is due; `note`, when given, goes in front of
    // the figures and makes the line due at once.
    void update(const Progress& p, const char* note);
    // Draws the line at once with `text` after `who`, for a caller whose
    // figures are not the search's (the replay's counts); the caller says
    // when.
    void show(const char* text);
    void erase();

private:
    void draw(const Progress& p, int64_t elapsed, const char* note);
    // The line of n characters at line (a carriage return first), cut short
    // of the last column; line has room for ERASE_TO_END after LINE_ROOM.
    void put(char* line, int n);

    const char* who_;
    const bool watched_;    // standard error is a terminal
    const int64_t begun_;   // when the line was made, on the monotonic clock
    int64_t shown_at_ = 0;  // when it was last drawn
    bool shown_ = false;    // it is on the terminal now
};

}  // namespace net
