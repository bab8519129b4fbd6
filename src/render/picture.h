// The network as a Graphviz DOT graph: every node and edge line, the
// printed route in one colour and a better route in another, the line that
// broke the printed route or closed a cycle of predecessors in a third, the
// nodes the search never visits set apart, and a legend that says it all;
// above a size limit only the routes' nodes and the edges among them.
#pragma once

#include <string>
#include <string_view>

#include "check/check.h"
#include "report/answer_options.h"

namespace net::check {

// The picture of a checked file, drawn from its report alone: the network
// the explanation kept of the run (explain/explanation.h), the answer and
// the best route marked; for a stop while reading, the line and the place
// instead of a network.  Empty for a run that never ended, which leaves no
// network to draw.
std::string draw_picture(const Report& report, const AnswerOptions& options);

// Text as a DOT quoted string that shows it with its bytes escaped
// (report/escape.h), so no text can end the string or break its line.
std::string dot_quoted(std::string_view text);

}  // namespace net::check
