// How far a run's search has come, for a person watching a long run.  The
// search keeps the count; the platform decides whether anyone is shown it.
#pragma once

#include <cstdint>

namespace net {

struct Progress {
    uint64_t expansions = 0;  // expansions made so far, the start node's the first
    int depth = 0;            // nested expansions open when it was last handed out
};

// The search hands its progress to the platform once every this many
// expansions: often enough for a few updates a second, rarely enough that
// the inner loop pays only a count and a test for it.
constexpr uint32_t PROGRESS_EVERY = uint32_t{1} << 20;

}  // namespace net
