// compare_driver: runs two builds of network side by side on generated
// inputs and compares all that a run leaves: its exit status, its standard
// output and error, network.out (whether it is there, and its bytes),
// network.inp, and any other name left in its directory.  It counts the
// places the runs ended at, so that a report shows which checks the inputs
// reached.  README.md beside this file tells how to use it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generate.h"

// Handed to posix_spawn in start(), so both builds run with the environment of the harness itself.
extern char** environ;

namespace compare {

namespace {

using Clock = std::chrono::steady_clock;

// The shared counter hands out chunk numbers, not indices: chunk 2 stands for offsets 32 to 47. A
// larger value means fewer touches of the counter.
constexpr uint64_t CHUNK = 16;  // indices a worker takes at a time
constexpr uint64_t DEFAULT_COUNT = 10000;
constexpr uint64_t DEFAULT_SEED = 1;
constexpr int DEFAULT_TIMEOUT_SECONDS = 5;
constexpr uint64_t DEFAULT_MAX_DIFFERENCES = 5;
constexpr size_t SHOWN_BYTES = 300;                // of an input or an output in a report
// Output past the limit is still read from the pipe but dropped, since a program that fills an
// unread pipe would block.
constexpr size_t CAPTURE_LIMIT = size_t(1) << 20;  // of standard output or error kept
constexpr int PROGRESS_SECONDS = 15;
// Also the delay with which the parent passes a break key on to the workers and notices that one
// has ended.
constexpr auto PARENT_TICK = std::chrono::milliseconds(100);
constexpr auto REAP_PAUSE = std::chrono::microseconds(20);

constexpr int EXIT_SAME = 0;
constexpr int EXIT_DIFFERENT = 1;
constexpr int EXIT_ERROR = 2;  // usage, or the harness itself failed
constexpr int EXIT_UNMET = 3;  // a --require-... check failed
constexpr int EXIT_INTERRUPTED = 130;

constexpr char INPUT_NAME[] = "network.inp";
constexpr char OUTPUT_NAME[] = "network.out";

struct Options {
    std::string a, b;
    uint64_t count = DEFAULT_COUNT;
    uint64_t seed = DEFAULT_SEED;
    uint64_t first = 0;
    // hardware_concurrency() may return 0 when the number is unknown, and at least one worker is
    // needed.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    uint64_t max_differences = DEFAULT_MAX_DIFFERENCES;
    std::string keep = ".";
    bool require_shapes = false;
    bool require_places = false;
    bool require_no_timeouts = false;
    bool show = false;
    // When set, the driver only prints that one case and runs nothing, so a and b may stay empty.
    std::optional<uint64_t> print_input;
};

// Used by the parent and by the workers. _exit skips the flushing of stdio buffers and the exit
// handlers, which a forked worker shares as copies with its parent. In a worker the status makes
// wait_workers return false.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "compare_driver: %s: %s\n", what.c_str(), std::strerror(errno));
    _exit(EXIT_ERROR);
}

// ---------------------------------------------------------------------------
// Files

std::string read_all(const char* path) {
    std::string s;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened reads as an empty string. Where absent and empty must be told
    // apart, the entry is looked at first, as inspect does with lstat.
    if (fd < 0) return s;
    char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

void write_all(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("cannot create " + path);
    // write may take fewer bytes than it is given, so the loop goes on from where it stopped. A
    // result of 0 counts as a failure too, or the loop could spin without progress.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) die("cannot write " + path);
        done += size_t(n);
    }
    // Some file systems report a failed write only at close, so its result is checked as well.
    if (close(fd) != 0) die("cannot write " + path);
}

std::vector<std::string> names_in(const char* dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir);
    if (!d) die(std::string("cannot list ") + dir);
    while (const dirent* e = readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
    // readdir gives names in no fixed order. Outcome::others is compared element by element, so
    // without the sort two runs that left the same names could appear to differ.
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// One run of one binary

enum class End : uint8_t { EXITED, KILLED, TIMED_OUT, NOT_STARTED };
enum class Kind : uint8_t { ABSENT, FILE, DIRECTORY, OTHER };

// The bytes stay empty for all kinds but FILE. Because equality looks at the kind as well, an
// empty network.out differs from an absent one.
struct Entry {
    Kind kind = Kind::ABSENT;
    std::string bytes;  // of a file
    bool operator==(const Entry&) const = default;
};

// Two runs are the same when all these fields are equal. A new field joins that comparison by
// itself, but differing_parts has to learn to name it, and the positional initializer for timeouts
// in run_case must be kept in step.
struct Outcome {
    End end = End::NOT_STARTED;
    int code = 0;                     // the exit status, the signal, or the error of the start
    std::string console;              // standard output
    std::string errors;               // standard error
    Entry input, output;              // network.inp and network.out after the run
    std::vector<std::string> others;  // any other names left in the directory
    bool operator==(const Outcome&) const = default;
};

// lstat does not follow symbolic links, so a link left by a run is reported as OTHER and not as
// the file it points to.
Entry inspect(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return {Kind::DIRECTORY, ""};
    if (!S_ISREG(st.st_mode)) return {Kind::OTHER, ""};
    return {Kind::FILE, read_all(name)};
}

// The entries a case puts into the (empty) run directory.
void prepare(const Case& c) {
    // Any input_entry besides FILE and DIRECTORY creates nothing, and the run then finds no
    // network.inp.
    if (c.input_entry == InputEntry::FILE) write_all(INPUT_NAME, c.input);
    if (c.input_entry == InputEntry::DIRECTORY && mkdir(INPUT_NAME, 0755) != 0)
        die("cannot make the directory network.inp");
    // With a file already in place, a run that never touches network.out leaves these bytes
    // behind, which tells it apart from a run that removed or rewrote the file.
    if (c.output_entry == OutputEntry::STALE) write_all(OUTPUT_NAME, STALE_OUTPUT);
    if (c.output_entry == OutputEntry::DIRECTORY && mkdir(OUTPUT_NAME, 0755) != 0)
        die("cannot make the directory network.out");
}

// What the run left in its directory, which is then emptied for the next.
void take_entries(Outcome& o) {
    // Both entries must be recorded before the loop below, which deletes them along with
    // everything else.
    o.input = inspect(INPUT_NAME);
    o.output = inspect(OUTPUT_NAME);
    // names_in returns the complete list first, so the removals do not disturb a directory walk in
    // progress.
    for (const std::string& name : names_in(".")) {
        if (name != INPUT_NAME && name != OUTPUT_NAME) o.others.push_back(name);
        std::error_code ec;
        std::filesystem::remove_all(name, ec);
        // The next run relies on an empty directory. Going on with a leftover would let one run
        // influence the next, so the worker gives up instead.
        if (ec) die("cannot remove " + name);
    }
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe make_pipe() {
    int fd[2];
    if (pipe(fd) != 0) die("cannot make a pipe");
    // The close-on-exec flag keeps the original descriptors out of the program. It gets only the
    // copies dup2 makes at 1 and 2, so closing those is enough to end its output. With a stray
    // write end still open, drain would not see the end of the pipe.
    for (const int f : fd) fcntl(f, F_SETFD, FD_CLOEXEC);
    return {fd[0], fd[1]};
}

// Starts program in the working directory with standard input from
// /dev/null, in a process group of its own (so that a timeout can end all
// it started, and a break key at the terminal does not reach it), with the
// signals a worker changes back at their defaults.
pid_t start(const std::string& program, const Pipe& out, const Pipe& err, int& error) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out.write, 1);
    posix_spawn_file_actions_adddup2(&files, err.write, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // An empty mask starts the program with no signal blocked, whatever the harness has blocked.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec. The worker ignores SIGINT, and without this
    // entry the tested program would inherit that.
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 means a new group whose id is the child's own pid. The kill(-pid) in run_program
    // depends on that.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Both builds get the same argv[0], so a program that prints its own name does not cause a
    // difference by it.
    char name[] = "network";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno. Through the reference it
    // lands in Outcome::code, where end_text later turns it into words.
    error = posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return error == 0 ? pid : -1;
}

int milliseconds_left(Clock::time_point deadline) {
    // Rounding up turns the last 0.4 ms into 1 ms, where rounding down would give poll a timeout
    // of 0 and make it spin until the deadline. A deadline already past is raised to 0, because
    // poll takes a negative timeout as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<int64_t>(0, left.count()));
}

// Reads both pipes to their ends; false when the deadline comes first.
bool drain(int out, int err, Outcome& o, Clock::time_point deadline) {
    // Both pipes are watched together. Reading one to its end first could deadlock with a program
    // that is blocked on filling the other.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&o.console, &o.errors};
    int open = 2;
    while (open > 0) {
        const int ready = poll(fds, 2, milliseconds_left(deadline));
        // A signal may interrupt poll. The deadline is a fixed point in time, so the repeated call
        // waits only for what is left of it.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) die("poll");
        if (ready == 0) return false;
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: when the last writer has gone, poll may
            // report only POLLHUP, and it is the read returning 0 that marks the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0 && into[i]->size() < CAPTURE_LIMIT) into[i]->append(buf, size_t(n));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // poll skips entries with a negative descriptor, so a finished pipe no longer
                // wakes the loop while the other one is still open. The descriptor itself is
                // closed by run_program.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

// Waits for a run whose output has ended; false when the deadline comes first.
bool reap(pid_t pid, int& status, Clock::time_point deadline) {
    for (;;) {
        // waitpid has no timeout of its own, so it is polled without blocking. A program may close
        // its outputs and keep running, which is why the end of the pipes alone does not prove
        // that it has exited.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) die("waitpid");
        // Tested after waitpid, so a program that has already ended is collected even if draining
        // used up the time.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(REAP_PAUSE);
    }
}

Outcome run_program(const std::string& program, int timeout_seconds) {
    Outcome o;
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    // If the start fails, o.code holds the error number and o.end keeps its initial NOT_STARTED,
    // since the block below is skipped.
    const pid_t pid = start(program, out, err, o.code);
    // The worker must drop its own write ends. As long as it holds one, the pipe has a writer and
    // drain would wait for an end that cannot come.
    close(out.write);
    close(err.write);
    if (pid > 0) {
        // One deadline covers both the draining and the reaping, so the two together share a
        // single time limit.
        const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
        int status = 0;
        if (drain(out.read, err.read, o, deadline) && reap(pid, status, deadline)) {
            o.end = WIFEXITED(status) ? End::EXITED : End::KILLED;
            // The meaning of code follows from end: an exit with status 201 gives EXITED and 201,
            // an end by signal 11 gives KILLED and 11.
            o.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
        } else {
            // The negative pid addresses the whole process group, which includes children the
            // program started and left in that group. The waitpid after it collects the killed
            // program, so no zombie stays and its directory can be emptied.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            o.end = End::TIMED_OUT;
        }
    }
    close(out.read);
    close(err.read);
    return o;
}

// Both builds go through this function in the same working directory, one after the other. Each
// starts from an empty directory filled by prepare, so the two see the same surroundings.
Outcome run_case(const std::string& program, const Case& c, int timeout_seconds) {
    prepare(c);
    Outcome o = run_program(program, timeout_seconds);
    // Needed after a timeout too, although the recorded entries are then thrown away, because this
    // call also empties the directory.
    take_entries(o);
    // what a run that was killed left depends on when it was killed
    if (o.end == End::TIMED_OUT) o = Outcome{End::TIMED_OUT, 0, "", "", {}, {}, {}};
    return o;
}

// ---------------------------------------------------------------------------
// Places

// The places inputs can reach, in the order of a run.  Each stop place is
// the status and the place named in the message, which is the same in every
// build; the faults of the file system (a failed read or write) are not
// among them, since no input makes them.
struct KnownPlace {
    // Has to match the text place() returns character for character, as in "201 at 0437". The
    // counts are keyed by that text, and a mismatch would show the place as not reached and list
    // the real one among the others.
    const char* place;
    const char* what;
};
// The order here is the order of the report, and each entry added becomes one more condition of
// --require-places.
constexpr KnownPlace KNOWN_PLACES[] = {
    {"0 0", "the end cannot be reached from the start"},
    {"route", "a value line and a route"},
    {"002 at 03C5", "no network.inp"},
    {"005 at 03C5", "network.inp is a directory"},
    {"005 at 03EC", "network.out cannot be made (a directory)"},
    {"201 at 0437", "N outside -32768..32767"},
    {"201 at 0052", "N above 1000"},
    {"201 at 0597", "a tail outside -32768..32767"},
    {"201 at 05F4", "a head outside -32768..32767"},
    {"201 at 0651", "a capacity outside 0..65535"},
    {"201 at 075D", "a tail outside 1..1000"},
    {"201 at 07C6", "a head outside 1..1000"},
    {"201 at 04D7", "the start outside -32768..32767"},
    {"201 at 0512", "the end outside -32768..32767"},
    {"201 at 00CD", "the start outside 1..1000"},
    {"201 at 0858", "the end outside 1..1000"},
    {"202 at 08F0", "more than 709 nested expansions"},
    {"205 at 0993", "the coefficient product of a candidate"},
    {"205 at 09F6", "the value of a candidate"},
    {"205 at 0A2B", "the value of a present label"},
    {"205 at 01F4", "the value of the end node"},
    {"201 at 0295", "a route of 1000 nodes or more"},
};
// Kept out of KNOWN_PLACES so that --require-places does not demand a timeout. what_of and
// --require-no-timeouts look for it by this name.
constexpr char TIMEOUT_PLACE[] = "timeout";

// "NNN at XXXX" of a console text that is exactly one stop message whose
// status is the exit status.
std::optional<std::string> message_place(const std::string& console, int code) {
    char expected_status[8];
    // Statuses are padded to three digits, so exit status 2 is looked for as "002".
    std::snprintf(expected_status, sizeof expected_status, "%03d", code);
    const std::string head = std::string("Runtime error ") + expected_status + " at 0000:";
    const std::string tail = ".\r\n";
    constexpr size_t PLACE_DIGITS = 4;
    // The exact length is tested first, which puts the fixed offsets below within the text. For
    // status 201 the head has 26 characters, so the text must have 26 + 4 + 3 = 33.
    if (console.size() != head.size() + PLACE_DIGITS + tail.size()) return std::nullopt;
    if (console.compare(0, head.size(), head) != 0) return std::nullopt;
    if (console.compare(head.size() + PLACE_DIGITS, tail.size(), tail) != 0) return std::nullopt;
    const std::string digits = console.substr(head.size(), PLACE_DIGITS);
    if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
    return std::string(expected_status) + " at " + digits;
}

// A value line and a route line: CR LF after the first, a blank at the end.
bool is_route(const std::string& out) {
    // For "12\r\n1 3 " the line end is at 2, text follows from 4 on and the last character is a
    // blank, so it is a route. "12\r\n" alone fails because nothing follows the line end.
    const size_t line_end = out.find("\r\n");
    return line_end != std::string::npos && line_end + 2 < out.size() && out.back() == ' ';
}

// Turns an outcome into the key under which it is counted. The text is free of line breaks, which
// the line format of the counts files needs.
std::string place(const Outcome& o) {
    switch (o.end) {
        case End::TIMED_OUT: return TIMEOUT_PLACE;
        case End::KILLED: return "killed by signal " + std::to_string(o.code);
        case End::NOT_STARTED: return "not started";
        case End::EXITED: break;
    }
    // A normal result needs status 0, a silent standard output and a regular network.out. Whatever
    // fails one of the two forms falls through to the stop messages, and then to the catch-all
    // text at the end.
    if (o.code == 0 && o.console.empty() && o.output.kind == Kind::FILE) {
        if (o.output.bytes == "0 0\r\n") return "0 0";
        if (is_route(o.output.bytes)) return "route";
    }
    if (auto p = message_place(o.console, o.code)) return *p;
    return "exit " + std::to_string(o.code) + ", other output";
}

// ---------------------------------------------------------------------------
// Texts of the report

std::string escaped(std::string_view s, size_t limit = SHOWN_BYTES) {
    // The limit counts bytes before escaping. As one byte can become four characters, 300 bytes
    // may take up to 1200 in the report.
    std::string out = "\"";
    for (const char ch : s.substr(0, limit)) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as FFFFFFE9. The
        // cast keeps it at two hex digits.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += ch;
        }
    }
    out += "\"";
    if (s.size() > limit) out += " ... (" + std::to_string(s.size()) + " bytes in all)";
    return out;
}

std::string entry_text(const Entry& e) {
    switch (e.kind) {
        case Kind::ABSENT: return "absent";
        case Kind::DIRECTORY: return "a directory";
        case Kind::OTHER: return "neither file nor directory";
        case Kind::FILE: break;
    }
    return std::to_string(e.bytes.size()) + " bytes " + escaped(e.bytes);
}

std::string end_text(const Outcome& o) {
    switch (o.end) {
        case End::EXITED: return "exit " + std::to_string(o.code);
        case End::KILLED: return "killed by signal " + std::to_string(o.code);
        case End::TIMED_OUT: return "timed out";
        case End::NOT_STARTED: break;
    }
    // Only NOT_STARTED gets here, and for it code is the error number that posix_spawn returned.
    return std::string("not started: ") + std::strerror(o.code);
}

std::string describe(const Outcome& o) {
    if (o.end == End::TIMED_OUT) return end_text(o) + " (what it left is not compared)";
    std::string s = end_text(o) + "\n      stdout " + escaped(o.console);
    if (!o.errors.empty()) s += "\n      stderr " + escaped(o.errors);
    s += "\n      network.out " + entry_text(o.output);
    // Only the size of a file is given, since difference_text already shows the bytes of the input
    // the case supplied.
    s += "\n      network.inp " + (o.input.kind == Kind::FILE
                                       ? std::to_string(o.input.bytes.size()) + " bytes"
                                       : entry_text(o.input));
    for (const std::string& n : o.others) s += "\n      left behind: " + escaped(n);
    return s;
}

std::string differing_parts(const Outcome& a, const Outcome& b) {
    // run_case blanks everything else in a timed out outcome, so comparing the rest would list
    // differences that were never observed.
    if (a.end == End::TIMED_OUT || b.end == End::TIMED_OUT) return "exit";
    std::string s;
    const auto add = [&s](bool differs, const char* what) {
        if (differs) s += (s.empty() ? "" : ", ") + std::string(what);
    };
    add(a.end != b.end || a.code != b.code, "exit");
    add(a.console != b.console, "stdout");
    add(a.errors != b.errors, "stderr");
    add(a.output != b.output, "network.out");
    add(a.input != b.input, "network.inp");
    add(a.others != b.others, "other names left behind");
    return s;
}

std::string difference_text(uint64_t index, const Case& c, const Outcome& a, const Outcome& b) {
    const std::string setup = setup_text(c);
    std::string s = "difference at index " + std::to_string(index) + " (shape " +
                    std::string(shape_name(c.shape)) + (setup.empty() ? "" : ", " + setup) +
                    "): " + differing_parts(a, b) + "\n";
    if (c.input_entry == InputEntry::FILE)
        s += "  input, " + std::to_string(c.input.size()) + " bytes: " + escaped(c.input) + "\n";
    s += "  A: " + describe(a) + "\n  B: " + describe(b) + "\n";
    return s;
}

// ---------------------------------------------------------------------------
// Workers

using ShapeCounts = std::array<uint64_t, SHAPE_COUNT>;
using Counts = std::map<std::string, ShapeCounts>;

// What the workers share: in memory mapped before they are made.
struct Shared {
    // Counts chunks, so a worker multiplies by CHUNK to get the first offset. It runs on past the
    // last chunk, as each worker takes one number too many before it stops.
    std::atomic<uint64_t> next_chunk{0};
    // Raised after both runs of an input are over. When the work ends early, it tells the report
    // how many inputs were really compared.
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> differences{0};
    // Set by the parent after a break key and read by the workers before each input.
    std::atomic<bool> stop{false};
};
// A lock-free atomic works directly on the shared memory. One built on a lock might keep that lock
// in memory private to each process, and would then not exclude the others.
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the shared counters must work between processes");

// The file lies beside the worker's directory, w3.counts next to w3, because take_entries would
// report and delete anything placed inside it.
std::string counts_path(const std::string& root, unsigned w) {
    return root + "/w" + std::to_string(w) + ".counts";
}

// All workers write these into the one root directory. Each index is handled by a single worker,
// so the names do not collide.
std::string difference_path(const std::string& root, uint64_t index, const char* suffix) {
    return root + "/difference-" + std::to_string(index) + suffix;
}

void compare_one(const Options& o, uint64_t index, Counts& counts, Shared& shared,
                 const std::string& root) {
    const Case c = make_case(o.seed, index);
    const Outcome a = run_case(o.a, c, o.timeout_seconds);
    const Outcome b = run_case(o.b, c, o.timeout_seconds);
    const std::string p = place(a);
    // A place seen for the first time gets a row of zeros from the map before the count is raised.
    ++counts[p][size_t(c.shape)];
    const bool same = a == b;
    if (o.show)
        std::printf("index %" PRIu64 ": %s, %s, %s\n", index,
                    std::string(shape_name(c.shape)).c_str(), p.c_str(),
                    same ? "same" : "DIFFERENT");
    if (same) return;
    // Raised at once so that the other workers notice the limit before their next input.
    ++shared.differences;
    write_all(difference_path(root, index, ".txt"), difference_text(index, c, a, b));
    if (c.input_entry == InputEntry::FILE) write_all(difference_path(root, index, ".inp"), c.input);
}

// Writes one line per place and shape with a count above zero, such as "2 17 201 at 0437". The
// place goes last because it contains blanks itself, and merge_counts splits at the first two
// only.
void write_counts(const std::string& path, const Counts& counts) {
    std::string s;
    for (const auto& [p, by_shape] : counts)
        for (size_t k = 0; k < SHAPE_COUNT; ++k)
            if (by_shape[k] != 0)
                s += std::to_string(k) + " " + std::to_string(by_shape[k]) + " " + p + "\n";
    write_all(path, s);
}

// Runs in a forked child and leaves through _exit, so it never returns into the parent's loop in
// compare_all. Stopping early is not a failure: the counts are still written and the status is
// still 0.
[[noreturn]] void worker(const Options& o, unsigned w, Shared& shared, const std::string& root) {
    // A break key reaches the whole foreground process group, workers included. Without this they
    // would die in the middle of an input and leave no counts.
    signal(SIGINT, SIG_IGN);  // the parent stops the workers after the current input
    const std::string dir = root + "/w" + std::to_string(w);
    // prepare and take_entries use relative names, so the current directory decides which files a
    // run sees. The root and the two program paths are absolute and stay valid after the change.
    if (mkdir(dir.c_str(), 0755) != 0 || chdir(dir.c_str()) != 0) die("cannot enter " + dir);
    Counts counts;
    for (bool more = true; more;) {
        // fetch_add gives every caller a different number, so no offset is handled twice. A worker
        // that draws 3 takes offsets 48 to 63, and one whose chunk starts at or beyond count is
        // finished.
        const uint64_t from = shared.next_chunk.fetch_add(1) * CHUNK;
        more = from < o.count;
        // The minimum cuts the last chunk short: with a count of 40, chunk 2 covers 32 to 39 only.
        for (uint64_t i = from; more && i < std::min(o.count, from + CHUNK); ++i) {
            // Tested once per input, not within one. Several workers may each be busy with an
            // input when the limit is reached, so slightly more differences than max_differences
            // can be found.
            more = !shared.stop && shared.differences < o.max_differences;
            if (!more) break;
            compare_one(o, o.first + i, counts, shared, root);
            ++shared.done;
        }
    }
    // _exit does not flush stdio, so the lines printed by compare_one would be lost without this.
    if (o.show) std::fflush(stdout);
    write_counts(counts_path(root, w), counts);
    _exit(0);
}

// ---------------------------------------------------------------------------
// The parent

volatile sig_atomic_t interrupted = 0;
// Does nothing but set a flag, as little else is permitted in a signal handler. wait_workers polls
// the flag and passes it on to the workers.
extern "C" void on_interrupt(int) { interrupted = 1; }

std::string make_root() {
    // The path is made absolute because the workers change their directory. mkdtemp replaces the
    // XXXXXX in place, so the string then holds the real name.
    std::string templ = (std::filesystem::absolute(std::filesystem::temp_directory_path()) /
                         "network-compare-XXXXXX")
                            .string();
    if (!mkdtemp(templ.data())) die("cannot make a scratch directory");
    return templ;
}

Shared& map_shared() {
    void* p =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) die("cannot map shared memory");
    return *new (p) Shared;
}

void print_progress(const Options& o, const Shared& shared, Clock::time_point began) {
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    // Goes to standard error, which keeps progress lines out of a redirected report.
    std::fprintf(stderr, "  %" PRIu64 " of %" PRIu64 " inputs, %" PRIu64 " differences, %.0f s\n",
                 shared.done.load(), o.count, shared.differences.load(), seconds);
}

// Waits for every worker; false when one of them failed.
bool wait_workers(const Options& o, std::vector<pid_t> workers, Shared& shared,
                  Clock::time_point began) {
    bool ok = true;
    auto next_progress = began + std::chrono::seconds(PROGRESS_SECONDS);
    while (!workers.empty()) {
        std::this_thread::sleep_for(PARENT_TICK);
        // The flag is private to the parent, so it is carried over into shared memory here.
        if (interrupted) shared.stop = true;
        for (auto it = workers.begin(); it != workers.end();) {
            int status = 0;
            const pid_t r = waitpid(*it, &status, WNOHANG);
            if (r == 0) {
                ++it;
                continue;
            }
            // A worker counts as failed if waitpid itself fails, if a signal ended it or if its
            // status is not 0. The loop still waits for the remaining ones.
            ok = ok && r == *it && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            it = workers.erase(it);
        }
        if (Clock::now() >= next_progress && !workers.empty()) {
            print_progress(o, shared, began);
            // Adding to the planned time, not to the current one, keeps the lines at 15, 30, 45
            // seconds without drift.
            next_progress += std::chrono::seconds(PROGRESS_SECONDS);
        }
    }
    return ok;
}

// Counts lines "shape count place" of every worker, merged.
Counts merge_counts(const std::string& root, unsigned jobs) {
    Counts all;
    for (unsigned w = 0; w < jobs; ++w) {
        const std::string text = read_all(counts_path(root, w).c_str());
        size_t from = 0;
        for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
            const std::string line = text.substr(from, at - from);
            // In "2 17 201 at 0437" the first two blanks are at 1 and 4. That gives shape 2, count
            // 17 and everything from 5 on as the place, blanks included.
            const size_t b1 = line.find(' ');
            const size_t b2 = line.find(' ', b1 + 1);
            const size_t shape = std::stoul(line.substr(0, b1));
            all[line.substr(b2 + 1)][shape] += std::stoull(line.substr(b1 + 1, b2 - b1 - 1));
        }
    }
    return all;
}

std::vector<uint64_t> difference_indices(const std::string& root) {
    std::vector<uint64_t> found;
    for (const std::string& n : names_in(root.c_str())) {
        constexpr std::string_view PREFIX = "difference-";
        if (n.rfind(PREFIX, 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0)
            found.push_back(std::stoull(n.substr(PREFIX.size())));
    }
    // The names came sorted as text, where difference-10.txt stands before difference-9.txt. The
    // numeric sort puts the lowest index first, which print_differences relies on.
    std::sort(found.begin(), found.end());
    return found;
}

uint64_t total(const ShapeCounts& c) {
    uint64_t t = 0;
    for (const uint64_t n : c) t += n;
    return t;
}

// The places in report order: the known ones first, then any others.
std::vector<std::string> report_order(const Counts& counts) {
    std::vector<std::string> order;
    // Known places are listed even when no input reached them, so that print_places can mark them
    // as missing.
    for (const KnownPlace& k : KNOWN_PLACES) order.emplace_back(k.place);
    for (const auto& entry : counts)
        if (std::find(order.begin(), order.end(), entry.first) == order.end())
            order.push_back(entry.first);
    return order;
}

const char* what_of(const std::string& p) {
    for (const KnownPlace& k : KNOWN_PLACES)
        if (p == k.place) return k.what;
    return p == TIMEOUT_PLACE ? "a run of A took longer than the time limit"
                              : "not a place inputs are meant to reach";
}

void print_places(const Counts& counts, uint64_t inputs) {
    std::printf(
        "\nplaces reached (the outcome of A; B's was the same wherever no difference is shown):\n");
    std::printf("  %10s  %7s  %-26s  %s\n", "inputs", "share", "place", "what");
    for (const std::string& p : report_order(counts)) {
        // find is used because a known place may have no entry, which then counts as 0.
        const auto it = counts.find(p);
        const uint64_t n = it == counts.end() ? 0 : total(it->second);
        std::printf("  %10" PRIu64 "  %6.2f%%  %-26s  %s%s\n", n,
                    inputs ? 100.0 * double(n) / double(inputs) : 0.0, p.c_str(), what_of(p),
                    n == 0 ? "   <- NOT REACHED" : "");
    }
}

void print_shapes(const Counts& counts) {
    std::printf("\nshapes: inputs, and the places they reached\n");
    for (size_t k = 0; k < SHAPE_COUNT; ++k) {
        // compare_one counts each input under exactly one place, so the sum over the places is the
        // number of inputs of this shape.
        uint64_t n = 0;
        std::string reached;
        for (const std::string& p : report_order(counts)) {
            const auto it = counts.find(p);
            if (it == counts.end() || it->second[k] == 0) continue;
            n += it->second[k];
            reached += (reached.empty() ? "" : ", ") + p + " " + std::to_string(it->second[k]);
        }
        std::printf("  %-17s %10" PRIu64 "  %s\n", std::string(shape_name(Shape(k))).c_str(), n,
                    reached.c_str());
    }
}

std::string replay_command(const char* self, const Options& o, uint64_t index) {
    // A case depends only on the seed and the index, so starting at the index with a count of 1
    // repeats it exactly. The time limit is passed along because it can change the outcome.
    return std::string(self) + " --a '" + o.a + "' --b '" + o.b + "' --seed " +
           std::to_string(o.seed) + " --first " + std::to_string(index) +
           " --count 1 --jobs 1 --timeout " + std::to_string(o.timeout_seconds) + " --show";
}

// Prints the differences found (at most max_differences of them, lowest
// index first) and keeps the input of the first one.
void print_differences(const char* self, const Options& o, const std::string& root,
                       const std::vector<uint64_t>& found) {
    for (size_t i = 0; i < found.size() && i < o.max_differences; ++i)
        std::printf("\n%s", read_all(difference_path(root, found[i], ".txt").c_str()).c_str());
    if (found.size() > o.max_differences)
        std::printf("\n(%zu more differences not shown)\n",
                    found.size() - size_t(o.max_differences));
    // The list must not be empty here, and report calls this function only when something was
    // found.
    const uint64_t first = found.front();
    const std::string input = difference_path(root, first, ".inp");
    // The .inp file exists only if the case supplied network.inp as a file. A missing or directory
    // input leaves nothing to keep.
    if (access(input.c_str(), F_OK) == 0) {
        const std::string kept = o.keep + "/compare-difference-" + std::to_string(first) + ".inp";
        // Copied out of the scratch directory, which compare_all removes at the end.
        write_all(kept, read_all(input.c_str()));
        std::printf("\nthe input of index %" PRIu64 " is kept in %s\n", first, kept.c_str());
    }
    std::printf("replay it:  %s\n", replay_command(self, o, first).c_str());
    std::printf("its input:  %s --seed %" PRIu64 " --print-input %" PRIu64 " > network.inp\n", self,
                o.seed, first);
}

// The --require-... checks; false when one fails.
bool requirements_met(const Options& o, const Counts& counts) {
    bool met = true;
    // Notes the failure without returning, so one run lists every requirement that was not met.
    const auto fail = [&met](const std::string& what) {
        std::printf("requirement not met: %s\n", what.c_str());
        met = false;
    };
    for (size_t k = 0; o.require_shapes && k < SHAPE_COUNT; ++k) {
        uint64_t n = 0;
        for (const auto& entry : counts) n += entry.second[k];
        if (n == 0) fail("no input of shape " + std::string(shape_name(Shape(k))));
    }
    for (const KnownPlace& p : KNOWN_PLACES)
        if (o.require_places && !counts.count(p.place))
            fail(std::string("place ") + p.place + " not reached");
    if (o.require_no_timeouts && counts.count(TIMEOUT_PLACE)) fail("runs timed out");
    return met;
}

// Must run after all the workers have ended, since each writes its counts file as its last step.
int report(const char* self, const Options& o, const std::string& root, const Shared& shared,
           double seconds) {
    const Counts counts = merge_counts(root, o.jobs);
    // May be lower than o.count after a break key or once the limit of differences is reached. The
    // shares are computed from this number.
    const uint64_t inputs = shared.done.load();
    const std::vector<uint64_t> found = difference_indices(root);
    std::printf("compare: %" PRIu64 " of %" PRIu64 " inputs (indices from %" PRIu64
                ", seed %" PRIu64 "), %u workers: %.1f s, %.0f inputs a second\n",
                inputs, o.count, o.first, o.seed, o.jobs, seconds,
                seconds > 0 ? double(inputs) / seconds : 0.0);
    std::printf("  A  %s\n  B  %s\n", o.a.c_str(), o.b.c_str());
    if (interrupted) std::printf("interrupted by the break key\n");
    if (found.empty())
        std::printf("no differences: on every input the same exit status, standard output and "
                    "error, network.out, network.inp and directory\n");
    else
        std::printf("%zu DIFFERENCES\n", found.size());
    if (!found.empty()) print_differences(self, o, root, found);
    print_places(counts, inputs);
    print_shapes(counts);
    const bool met = requirements_met(o, counts);
    // A difference outranks the break key, and that outranks an unmet requirement. The unmet ones
    // have been printed by then in each case.
    if (!found.empty()) return EXIT_DIFFERENT;
    if (interrupted) return EXIT_INTERRUPTED;
    return met ? EXIT_SAME : EXIT_UNMET;
}

int compare_all(const char* self, const Options& o) {
    const std::string root = make_root();
    // Mapped before the first fork, so that every worker inherits the same mapping.
    Shared& shared = map_shared();
    signal(SIGINT, on_interrupt);
    // Text still in the buffer at fork would be copied into each worker, and printed again by
    // those that flush.
    std::fflush(stdout);
    const auto began = Clock::now();
    std::vector<pid_t> workers;
    for (unsigned w = 0; w < o.jobs; ++w) {
        const pid_t pid = fork();
        if (pid < 0) die("fork");
        if (pid == 0) worker(o, w, shared, root);
        workers.push_back(pid);
    }
    const bool ok = wait_workers(o, workers, shared, began);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    // After a failure the counts may be incomplete, so no report is made from them.
    const int status = ok ? report(self, o, root, shared, seconds) : EXIT_ERROR;
    if (!ok) std::fprintf(stderr, "compare_driver: a worker failed\n");
    std::error_code ec;
    // An error in the cleanup is ignored on purpose through ec, so it cannot replace the status of
    // the comparison.
    std::filesystem::remove_all(root, ec);
    return status;
}

// ---------------------------------------------------------------------------
// Options

constexpr char USAGE[] =
    "usage: compare_driver --a BINARY --b BINARY [--count N] [--seed S] [--first I]\n"
    "                      [--jobs J] [--timeout SECONDS] [--max-differences K] [--keep DIR]\n"
    "                      [--show] [--require-shapes] [--require-places] [--require-no-timeouts]\n"
    "       compare_driver [--seed S] --print-input I\n";

uint64_t number(const std::string& flag, const char* text) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Empty text leaves end at text, and "12x" leaves it at the x. The sign is tested because
    // strtoull accepts "-1" and wraps it around to a huge number.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-')
        throw std::invalid_argument(flag + " needs a number, not \"" + text + "\"");
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Captures i by reference and moves it on, so the loop does not take the value for another
        // option.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
            return argv[++i];
        };
        if (flag == "--a")
            o.a = value();
        else if (flag == "--b")
            o.b = value();
        else if (flag == "--count")
            o.count = number(flag, value());
        else if (flag == "--seed")
            o.seed = number(flag, value());
        else if (flag == "--first")
            o.first = number(flag, value());
        else if (flag == "--jobs")
            o.jobs = unsigned(std::max<uint64_t>(1, number(flag, value())));
        else if (flag == "--timeout")
            o.timeout_seconds = int(std::max<uint64_t>(1, number(flag, value())));
        else if (flag == "--max-differences")
            o.max_differences = std::max<uint64_t>(1, number(flag, value()));
        else if (flag == "--keep")
            o.keep = value();
        else if (flag == "--show")
            o.show = true;
        else if (flag == "--require-shapes")
            o.require_shapes = true;
        else if (flag == "--require-places")
            o.require_places = true;
        else if (flag == "--require-no-timeouts")
            o.require_no_timeouts = true;
        else if (flag == "--print-input")
            o.print_input = number(flag, value());
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    if (!o.print_input && (o.a.empty() || o.b.empty()))
        throw std::invalid_argument("--a and --b are needed");
    // Returns before the programs are checked, as printing an input does not run them.
    if (o.print_input) return o;
    for (std::string* bin : {&o.a, &o.b}) {
        // Checked here in the parent, so a wrong path is reported once with the usage text and not
        // as a failed start for every input.
        if (access(bin->c_str(), X_OK) != 0) throw std::invalid_argument("cannot run " + *bin);
        *bin = std::filesystem::absolute(*bin).string();  // the workers run it elsewhere
    }
    return o;
}

int print_input(const Options& o) {
    const Case c = make_case(o.seed, *o.print_input);
    // The raw bytes go to standard output, so that a redirection yields the exact network.inp. The
    // description below goes to standard error to stay out of that file.
    std::fwrite(c.input.data(), 1, c.input.size(), stdout);
    const std::string setup = setup_text(c);
    std::fprintf(stderr, "index %" PRIu64 ", seed %" PRIu64 ": shape %s%s%s\n", *o.print_input,
                 o.seed, std::string(shape_name(c.shape)).c_str(), setup.empty() ? "" : "; ",
                 setup.c_str());
    return EXIT_SAME;
}

}  // namespace

}  // namespace compare

int main(int argc, char** argv) {
    try {
        // parse reports bad usage by throwing invalid_argument, and the handler below turns that
        // into a message, the usage text and status 2.
        const compare::Options o = compare::parse(argc, argv);
        return o.print_input ? compare::print_input(o) : compare::compare_all(argv[0], o);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "compare_driver: %s\n%s", e.what(), compare::USAGE);
        return compare::EXIT_ERROR;
    }
}
