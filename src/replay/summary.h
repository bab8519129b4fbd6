// One summary from the reports of many replays (--summary REPORT...): the
// parts of one sharded run, as the last step of an array job, read back
// and added up into the summary line and the exit status of the whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/report_files.h"

namespace net::replay {

// Prints the summary line of the whole run the reports are the parts of,
// and returns its exit status: that of the whole when every part is there
// and came to its end; 2 with a message on err when a part is missing or
// was stopped before its end (the summary line of what is there is printed
// all the same), when a report cannot be read, is not a report, or belongs
// to another run, or when a part is given twice.
// json: the summary as one JSON object (report.h's summary_object).
int summarize(ReportFiles& files, const std::vector<std::string>& reports, bool json,
              std::FILE* out, std::FILE* err);

}  // namespace net::replay
