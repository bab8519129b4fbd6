// The network of the input read and marked as the run reads and marks it,
// for a run that never ended: the prediction ran out of its budget in the
// search, so the file was read whole, and the same steps up to the search
// are taken again on the same platform.
#pragma once

#include "base/allocate.h"
#include "base/platform.h"
#include "run/run.h"

namespace net::check {

// The run's state before its search: the edge lists, the in-list of the
// start node and the out-list of the end node cut, the nodes that reach the
// end node marked.  Null when a step fails or no memory is left.
Owned<Run> read_and_mark(Platform& os, const char* input_name);

}  // namespace net::check
