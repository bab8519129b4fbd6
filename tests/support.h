// What the tests share: a whole run made in-process on the memory platform,
// and a whole run of the built program in a fresh temporary directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/checks.h"
#include "fault_platform.h"
#include "search/search.h"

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

// The network most tests start from: 1 -> 2 -> 3 from 1 to 3, capacities 10
// and 20, coefficients 0.5 and 1.25; its route 1 2 3 has the value 6.25.
inline const std::string TYPICAL = crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"});
// The network.out its run writes.
inline const std::string TYPICAL_OUT = "6.250000 3\r\n1 2 3 ";

// A straight route 1 -> 2 -> ... -> n from 1 to n, every edge of coefficient
// 1 and capacity `capacity`: its value is the capacity, its route all n nodes.
std::string chain(int n, int capacity);
// The network.out of a route 1 -> 2 -> ... -> n whose value prints as
// `value`: chain(n, c) gives route_out(c + ".000000", n).
std::string route_out(const std::string& value, int n);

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

// What a program run to its end left: its exit status and what it wrote.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `program` (started as `name`) run in `dir` with `args` until it ends.  Its
// standard output and error go to a scratch directory of their own, so `dir`
// holds only what the program leaves there.
CommandRun run_to_end(const std::string& dir, const char* program, const char* name,
                      const std::vector<std::string>& args);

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

// A doubling input as the main block hands it to the search: its edges
// stored, the start node's in-list and the end node's out-list cut, the
// nodes that reach the end node marked.
struct DoublingSearch {
    std::unique_ptr<EdgeStore> store;
    std::unique_ptr<Reach> reach;
    int16_t start;
    int16_t end;
};
DoublingSearch doubling_search(int steps);

// The built program's seconds per expansion: the best of a few short timed
// runs, so that a busy machine makes the long runs longer, never shorter.
double seconds_per_expansion();

// The steps of a doubling input whose run lasts at least `seconds`, and at
// most about twice as long on an idle machine.
int steps_lasting(double seconds, double per_expansion);

// Text in single quotes for the shell: a path with blanks or quotes in it
// stays one word.
std::string shell_quoted(const std::string& text);

// A terminal emulator of its own (tmux, on a server of this object's own)
// with one pane `columns` wide running one command, which stays on view
// after the command ends: what a person at a terminal would see.
class Tmux {
public:
    // `command` is run by the shell in directory dir; Ctrl-C goes to it.
    Tmux(int columns, const std::string& dir, const std::string& command);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    bool started() const { return started_; }
    // The pane's rows as shown now and those scrolled off it, the blanks at
    // their ends dropped.
    std::vector<std::string> rows() const;
    // The rows that are not empty.
    std::vector<std::string> written_rows() const;
    void press_ctrl_c() const;
    // Waits at most `seconds` for the rows to satisfy `enough`; whether they did.
    bool wait_for(double seconds,
                  const std::function<bool(const std::vector<std::string>&)>& enough) const;
    // Waits at most `seconds` for the command to end; its exit status (128
    // plus the signal that ended it), or -1.  The pane then shows it too,
    // as "(exit status N)".
    int wait_end(double seconds) const;

private:
    std::string tmux(const std::string& arguments) const;

    TempDir scratch_;
    std::string base_;  // the tmux command with this server's socket
    bool started_ = false;
};

// The path of the built program.
const char* network_binary();

// What the validator (tests/schema/validate.py, Debian's python3-jsonschema)
// says of the JSON lines of `text` against the schema doc/schema/`schema`:
// "" when every line follows it, else the lines that do not and why.
std::string schema_faults(const std::string& schema, const std::string& text);

// The lines of a replay's report with the checksum that ends each one
// taken out, once it is seen to be there (16 hexadecimal digits).
std::string without_sums(const std::string& report);

}  // namespace net::test
