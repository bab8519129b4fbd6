// network-check --format sarif: the findings of every FILE as one SARIF
// 2.1.0 log, for code-scanning services: one run, the rules from the table
// of codes, a result per finding at its place as an editor counts it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "fix/repair.h"

namespace net::cli {

// One FILE of the log: its name (empty for standard input), its status, and
// its report and the repairs --fix makes to it, or why it could not be read.
struct SarifFile {
    std::string name;
    int status = 0;
    const check::Report* report = nullptr;  // null when the file was not read
    const fix::Repaired* repaired = nullptr;
    std::string error;
};

// The log of the FILEs, the run's status and the program's version, as one
// JSON object and a line feed.  Columns count characters (SARIF's
// "unicodeCodePoints"): each valid UTF-8 sequence one, and each byte that
// is not part of one one as well.  A result whose finding a repair answers
// carries the repair as its fix, each change a count of bytes from the start
// of the file: the file need not be UTF-8, and bytes say exactly which.
std::string sarif_log(const std::vector<SarifFile>& files, int status, std::string_view version);

// The name of a file as a URI reference: the bytes outside the unreserved
// ones and '/' percent-encoded, an absolute path under "file://".
std::string file_uri(std::string_view name);

}  // namespace net::cli
