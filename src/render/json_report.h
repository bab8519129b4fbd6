// network-check --format json: the explanation of one file as one line of
// JSON, every member the text report tells and the data behind it, named by
// doc/schema/explanation.schema.json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "fix/fix.h"

namespace net::cli {


// The status of a FILE that could not be read.
constexpr int UNREAD_STATUS = 2;

// The schema's name and version; a version that only adds members keeps
// its major version.
constexpr char EXPLANATION_SCHEMA[] = "network-check-explanation/1.2";

// The report of the file `file` as one JSON object and a line feed, with
// the file's status; the trace when `traced`.
std::string json_report(const check::Report& report, std::string_view file, bool traced,
                        int status);
// The object of a FILE that could not be read: its name, status 2 and why.
std::string json_unread(std::string_view file, std::string_view why);

// Of --fix: the explanation of the repaired text, with a member "fix" that
// holds the repairs, the diff, the outcome of the file before them and the
// count of edge lines its lines suggest; `beside_output` when a stored
// network.out lies beside the file.
std::string json_fix_report(const fix::Checked& checked, std::string_view file,
                            std::string_view diff, bool beside_output);

}  // namespace net::cli
