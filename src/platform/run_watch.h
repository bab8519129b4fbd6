// What a person watching a run from a terminal sees and may do: the
// progress line once the run has gone on for a second, and a second break
// key, SECOND_REQUEST_GAP_NS or more after the first, stopping the run at
// once.
// The time of each is the platform's clock, read at the search's pauses
// and at each press.  Without a terminal none of it shows, and a break key
// only makes the run end with the break status.
#pragma once

#include <cstdint>

#include "base/platform.h"
#include "base/progress.h"
#include "platform/progress_line.h"
#include "platform/stop_signals.h"

namespace net {

class RunWatch {
public:
    // `who` begins the line ("network"); it is drawn on `terminal` when that
    // is a terminal, the run taken to begin at `begun` on the platform's
    // clock.
    RunWatch(const char* who, int terminal, int64_t begun, const BreakKeys& keys);

    // At the search's pause: with a person watching, stops the run at once
    // (break_now) after a second press, otherwise draws the line when due,
    // after a first press with how to stop now.  Reads the clock of `os`
    // only when someone watches.
    void pause(const Progress& p, Platform& os);
    // One character of the console to `out`, the line erased first: the
    // console is often the same terminal.
    void console_put(int out, char c);

private:
    ProgressLine line_;
    const BreakKeys& keys_;
};

}  // namespace net
