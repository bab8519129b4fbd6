// The progress line of a long run on a terminal: one line on standard
// error (or the terminal it is given), shown once the run has gone on for a
// second, redrawn in place at most a few times a second, and erased before
// anything else is written there.  It fits the terminal's width in one of
// its forms, the longest that fits, and leaves room at its end for the
// terminal's "^C" echo, so that a break key never makes the line wrap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/progress.h"

namespace net {

// "who: " and the first of `forms` (the longest first) that fits `width`
// columns with room for the "^C" echo after it; the last form cut short
// when none fits.
std::string fit_line(const char* who, const std::vector<std::string>& forms, int width);

class ProgressLine {
public:
    // `who` begins the line ("network"), drawn on `terminal` only when that
    // is a terminal; the run is taken to begin at `begun` on the clock whose
    // times update() and elapsed_ns() are then given.
    ProgressLine(const char* who, int terminal, int64_t begun);
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool watched() const { return watched_; }
    // Nanoseconds from the run's beginning to `now` (0 when nobody watches).
    int64_t elapsed_ns(int64_t now) const;

    // Draws the search's figures when the line is due at `now`; `note`,
    // when given, goes in front of the figures and makes the line due at
    // once.
    void update(const Progress& p, const char* note, int64_t now);
    // Draws one of `forms` now, as fit_line chooses.
    void draw(const std::vector<std::string>& forms);
    void erase();

private:
    const char* who_;
    const int terminal_;    // where the line is drawn
    const bool watched_;    // that is a terminal
    const int64_t begun_;   // when the run began, on the clock update() is given
    int64_t shown_at_ = 0;  // when it was last drawn
    bool shown_ = false;    // it is on the terminal now
};

// From now on Ctrl-C ends the process at once with the status of a process
// SIGINT stopped, erasing a progress line that is on the terminal first:
// for a program that has nothing to save on the way out.
void exit_on_break_key();

}  // namespace net
