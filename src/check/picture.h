// The network as a Graphviz DOT graph: every node and edge line, the
// printed route in one colour and a better route in another; above a size
// limit only the routes' nodes and the edges among them.
#pragma once

#include <string>
#include <string_view>

#include "check/label.h"
#include "check/options.h"
#include "run/run.h"

namespace net::check {

// The routes drawn in colour: the printed one (empty when there is none)
// and a better one, if any.
struct Routes {
    const RouteLines& printed;
    const RouteLines* better;
};

// The graph of the run's network as the run ended with `status`.
std::string draw(const Run& run, const Routes& routes, int status, const AnswerOptions& options);

// Text as a DOT quoted string that shows it with its bytes escaped
// (base/escape.h), so no text can end the string or break its line.
std::string dot_quoted(std::string_view text);

}  // namespace net::check
