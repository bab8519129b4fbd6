// network-check --format json: the explanation of one file as one line of
// JSON, every member the text report tells and the data behind it, named by
// doc/schema/explanation.schema.json.
#pragma once

#include <string>
#include <string_view>

#include "check/check.h"

namespace net::cli {

// The schema's name and version; a version that only adds members keeps
// its major version.
constexpr char EXPLANATION_SCHEMA[] = "network-check-explanation/1.0";

// The report of the file `file` as one JSON object and a line feed; the
// trace when `traced`.
std::string json_report(const check::Report& report, std::string_view file, bool traced);

}  // namespace net::cli
