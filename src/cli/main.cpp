// network-check [OPTION]... [FILE]...: tells in plain words what network
// will make of each FILE (network.inp by default) and how its run will end,
// without running it on the disk.  network-check --replay DIR: runs the job
// directories under DIR again in memory and compares each network.out with
// the stored one.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "platform/posix_job_files.h"
#include "platform/progress_line.h"
#include "platform/replace_file.h"
#include "platform/report_files.h"

int main(int argc, char** argv) {
    net::PosixJobFiles files;
    net::PosixReportFiles reports;
    // a file's report is written whole once it is done, so there is nothing
    // to finish: Ctrl-C ends the checking at once, the progress line erased
    const net::cli::System system{files,  reports, net::system_replace_calls(),
                                  stdout, stderr,  [] { net::exit_on_break_key(); }};
    return net::cli::network_check(std::vector<std::string_view>(argv + 1, argv + argc), system);
}
