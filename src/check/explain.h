// Why a number of the input file does not read as what it seems to say, in
// words.  The flaw itself (its kind and the byte it is found at) comes from
// input/explain_number.h, next to the conversions; this only tells it.
#pragma once

#include <string>

#include "input/explain_number.h"
#include "input/line.h"

namespace net::check {

// The flaw of the text t in words, e.g. "a trailing blank" or "the stray
// character ','".  starts_file says that t begins at the first byte of the
// file.
std::string describe(const FlawAt& flaw, TextView t, bool starts_file);

// The text in single quotes, control and non-ASCII bytes escaped, cut to a
// readable length.
std::string quote(TextView t);

}  // namespace net::check
