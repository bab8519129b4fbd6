// The stop path: the one way out of a run that fails.  A failed check
// throws a Stop, which unwinds to the program's entry point; nothing in
// between catches it, and nothing on the way writes out the output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/platform.h"
#include "base/sites.h"

namespace net {

// How a run left its main block.
enum class StopKind : uint8_t {
    NONE,    // it ran to its end (an outcome only: never thrown)
    CHECK,   // a check failed: the status, and the place its message shows
    BREAK,   // the break key: the break status and no message
    BUDGET,  // the platform ended a run it gave a budget: no status of the
             // program's own, for the program never ends this way
};

// A stop: the exit status, how the run left, and for a failed check its
// place.
struct Stop {
    int status;
    StopKind kind;
    Site site;
};

// Run-time error numbers of the program's own checks; a short write stops
// it with ERR_SHORT_WRITE (base/platform.h).
constexpr int ERR_RANGE = 201;
constexpr int ERR_STACK = 202;
constexpr int ERR_HEAP = 203;
constexpr int ERR_REAL_OVERFLOW = 205;
constexpr int STATUS_BREAK = 255;

// Stops the run.  Out of line and cold, so that a check costs its hot path
// one compare.
[[noreturn, gnu::cold, gnu::noinline]] void fail(int status, Site site);

// Stops the run at once on the break key: no message, and the stop path
// gives it the break status.
[[noreturn, gnu::cold, gnu::noinline]] void break_now();

// Stops a run whose platform has used up the budget it gives it.  The stop
// path hands the run to its observer and returns at once: no message, no
// break status, whatever the break flag says.
[[noreturn, gnu::cold, gnu::noinline]] void end_of_budget();

// The digits of a stop as its message shows them: the status taken modulo
// 256 in three decimal digits, the place in four hexadecimal ones (capital
// letters); each ends with a NUL.
struct StopDigits {
    char status[4];
    char place[5];
};
StopDigits stop_digits(int status, Site site);

// "Runtime error NNN at 0000:XXXX.", without a line end; NNN and XXXX as
// stop_digits gives them.
constexpr size_t STOP_MESSAGE_LENGTH = 31;
struct StopMessage {
    char text[STOP_MESSAGE_LENGTH + 1];
};
StopMessage stop_message_of(int status, Site site);

// The stop message and CR LF on the console, one character at a time.
void write_stop_message(Platform& os, int status, Site site);

}  // namespace net
