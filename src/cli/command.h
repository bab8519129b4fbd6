// network-check's top level: the command line read and the mode it asks
// for run, every file reached through the system calls it is handed, so
// that a test runs the whole command in-process with faults of its own.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "base/job_files.h"
#include "base/replace_calls.h"
#include "base/report_files.h"

namespace net::cli {

// What the command reaches the system through.
struct System {
    JobFiles& files;              // the FILEs, the replay's jobs, the picture's file
    ReportFiles& reports;         // the replay's report and the summary's reports
    const ReplaceCalls& replace;  // --fix --in-place's rewrite
    std::FILE* out;
    std::FILE* err;
    // Called once just before the FILEs are checked or fixed (the replay
    // and the summary have their own ways of being stopped); may be null.
    void (*before_files)() = nullptr;
};

// The command with args (those after the program's name): its exit status.
int network_check(const std::vector<std::string_view>& args, const System& system);

}  // namespace net::cli
