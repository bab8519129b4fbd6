// What the tests share: a whole run made in-process on the memory platform,
// and a whole run of the built program in a fresh temporary directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/checks.h"
#include "fault_platform.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NETWORK_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(NETWORK_TEST_ASAN)
#define NETWORK_TEST_ASAN 1
#endif

namespace net::test {

// Whether the tests run under AddressSanitizer, which cannot run under an
// address-space limit: the tests that set one skip there.
#ifdef NETWORK_TEST_ASAN
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif

struct Outcome {
    int status = -1;
    std::string console;      // standard output
    std::string errors;       // standard error (the built program only)
    bool out_exists = false;  // network.out
    std::string out;
};

// Runs the program in-process with `input` as network.inp.  `setup` may add
// faults, files or directories before the run.
Outcome run_in_process(const std::string& input,
                       const std::function<void(FaultPlatform&)>& setup = {});

// The memory platform after a run, for tests that look at more.
Outcome run_in_process(FaultPlatform& os);

// Runs the built program in a fresh temporary directory holding `input` as
// network.inp (no network.inp when `input_present` is false).  `prepare` runs
// in that directory before the program starts.
Outcome run_binary(const std::string& input, bool input_present = true,
                   const std::function<void(const std::string& dir)>& prepare = {});

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The console message of a stop with this status at this check.
std::string stop_message(int status, Site site);

// Lines joined with CR LF; the last one gets a CR LF too.
std::string crlf_lines(std::initializer_list<std::string> lines);

// Starts `program` (its own name `name`) with `args` in directory dir, its
// standard input from /dev/null and its standard output and error going to
// the files out and err.  child_setup runs in the child just before exec, to
// set limits and signal dispositions the program inherits.
pid_t spawn(const std::string& dir, const char* program, const char* name,
            const std::vector<std::string>& args, const std::string& out, const std::string& err,
            const std::function<void()>& child_setup = {});

// How a started program ended: its exit status, or 128 plus the signal that
// killed it; exited is false for a signal.  status -1 when the wait failed.
struct Exit {
    bool exited = false;
    int status = -1;
};
Exit wait_exit(pid_t pid);

// In the child, before the program starts: a program run by root gives up
// root's power to read and enter what the modes forbid, so a file or
// directory of mode 000 is as unreadable to it as to any other user.  It
// keeps root's user id, so it still runs from a checkout that only root may
// enter.  Any other user obeys the modes already.  A child that cannot give
// the power up says so and ends with status 126.
void obey_file_modes();

// A doubling input: steps 1..k of two parallel edges each, the better one
// on the earlier line, so node i+1 is relabelled twice for every label of
// node i and a run makes 2^(k+1) - 1 expansions; every edge has capacity
// DOUBLING_CAPACITY.  Its edge lines, the whole file, the network.out it
// gives, and its count of expansions.
constexpr int DOUBLING_CAPACITY = 65535;
std::vector<std::string> doubling_edges(int steps);
std::string doubling_input(int steps);
std::string doubling_output(int steps);
uint64_t doubling_expansions(int steps);

// The path of the built program.
const char* network_binary();

}  // namespace net::test
