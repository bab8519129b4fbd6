// An input file read as a run reads it, into findings: the first line, M
// edge lines, the last line, up to the first check that stops the run, and
// what comes after the last line.  Each number that does not read as what
// it seems to say, each line that stops the run, each byte the reader
// drops or never reads is a finding at its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/sites.h"
#include "predict/file_bytes.h"
#include "report/finding.h"
#include "run/run.h"

namespace net::check {

// Where the run stops while it reads, as the reading sees it.
struct StopAt {
    Site site;
    int line;
    std::string what;
};

// Where a line read begins in the file: its number, as a run counts its
// line reads, and the offset of its column 1.
struct LineStart {
    int line = 0;
    size_t start = 0;
};

struct Reading {
    std::vector<Finding> findings;  // in the order of their places in the file
    std::optional<StopAt> stop;
    int16_t start = 0;  // the start node and the end node, as the last line reads
    int16_t end = 0;
    LineStart last_line;  // the line read as the last line; line 0 when none was
};

// The file is INPUT_NAME of `os`, and `bytes` its contents.
Reading read_findings(predict::FileBytes& bytes, Platform& os);

// The file offset of column 1 of each line of `lines` (as a run counts its
// line reads, in increasing order), the file read again as a run reads it
// but where the one line `known` (the last line, often the only one asked
// for) is all there is to find.
std::vector<size_t> line_starts(predict::FileBytes& bytes, Platform& os,
                                const std::vector<int>& lines, LineStart known);

}  // namespace net::check
