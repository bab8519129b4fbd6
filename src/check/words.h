// The words network-check's sentences are made of.  Why a number of the
// input file does not read as what it seems to say: the flaw itself (its
// kind and the byte it is found at) comes from input/explain_number.h, next
// to the conversions; this only tells it.  And the routes, edge lines and
// labels of a run, as the sentences about the answer name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/label.h"
#include "input/explain_number.h"
#include "input/line.h"
#include "run/run.h"

namespace net::check {

// The flaw of the text t in words, e.g. "a trailing blank" or "the stray
// character ','".  starts_file says that t begins at the first byte of the
// file.
std::string describe(const FlawAt& flaw, TextView t, bool starts_file);

// The text in single quotes, control and non-ASCII bytes escaped, cut to a
// readable length.
std::string quote(TextView t);

// "1 4 7": a route's nodes as the route line prints them.
std::string nodes_text(const std::vector<int16_t>& nodes);
// "edge line 3" or "edge lines 3, 5".
std::string lines_text(const std::vector<int32_t>& lines);
// A value, or that there is none.
std::string worth_text(const std::optional<uint64_t>& value);
// "bottleneck B, product P, value V".
std::string label_text(const Label& label);
// "edge line L (T -> H)", from the run's records.
std::string edge_words(const Run& run, int32_t line);

}  // namespace net::check
