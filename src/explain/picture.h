// The network as a Graphviz DOT graph: every node and edge line, the
// printed route in one colour and a better route in another, the line that
// broke the printed route or closed a cycle of predecessors in a third, the
// nodes the search never visits set apart, and a legend that says it all;
// above a size limit only the routes' nodes and the edges among them.
#pragma once

#include <string>
#include <string_view>

#include "bestroute/best_route.h"
#include "explain/answer.h"
#include "report/answer_options.h"
#include "run/run.h"

namespace net::check {

// The graph of the run's network as the run ended with `status` (at the
// check `site`, for a stop), the answer and the best route marked.
std::string draw(const Run& run, const Answer& answer, const BestSearch& best, int status,
                 Site site, const AnswerOptions& options);

// Text as a DOT quoted string that shows it with its bytes escaped
// (report/escape.h), so no text can end the string or break its line.
std::string dot_quoted(std::string_view text);

}  // namespace net::check
