/*
 * Helpers that let tests run the program in two ways, on an in-memory platform inside the test
 * process or as the built binary in a temporary directory, and gather both results in the same
 * Outcome. Every binary run goes through spawn and then wait_exit, and its output files are read
 * only after the wait. A second group generates networks with known answers, including doubling
 * inputs whose running time can be predicted from a measured cost per expansion. The rest drives a
 * private tmux server to see what a terminal shows, takes root's file powers from a child, and
 * checks JSON lines with an outside validator.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#else
#include <grp.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "input/parse.h"
#include "run/run.h"

namespace net::test {

const char* network_binary() { return NETWORK_BINARY; }

namespace {
// The log of the product of all the worse coefficients.
constexpr double TOTAL_LOG = 2.0;
}  // namespace

// Steps 1..k: line 2i - 1 is "i i+1 CAP 1", line 2i the worse edge, tried
// first (an out-list holds the later lines first).  The worse coefficient
// of step i is e^-(eps 2^(k-i)), eps = TOTAL_LOG / 2^k: binary weights, so
// the labels each node is offered come in strictly increasing order, each
// at least e^eps above the last, far above the rounding of the products.
std::vector<std::string> doubling_edges(int steps) {
    // With 2 steps eps is 2 / 4 = 0.5, so step 1 gets e^-1 and step 2 gets e^-0.5. The four paths
    // then have the products 1, e^-0.5, e^-1 and e^-1.5, evenly spaced by the factor e^0.5.
    const double eps = TOTAL_LOG / std::ldexp(1.0, steps);
    std::vector<std::string> lines;
    for (int i = 1; i <= steps; ++i) {
        const std::string pair = std::to_string(i) + " " + std::to_string(i + 1) + " ";
        // The exponent is at most 1 in size, so the coefficient lies between 0 and 1 and prints as
        // 17 characters, which fits with its terminator.
        char worse[32];
        std::snprintf(worse, sizeof worse, "%.15f", std::exp(-eps * std::ldexp(1.0, steps - i)));
        lines.push_back(pair + std::to_string(DOUBLING_CAPACITY) + " 1");
        lines.push_back(pair + std::to_string(DOUBLING_CAPACITY) + " " + worse);
    }
    return lines;
}

std::string doubling_input(int steps) {
    // The first line counts nodes and edges, the last names start and end: 2 steps give "3 4",
    // four edge lines and "1 3".
    std::string s = std::to_string(steps + 1) + " " + std::to_string(2 * steps) + "\r\n";
    for (const std::string& line : doubling_edges(steps)) s += line + "\r\n";
    return s + "1 " + std::to_string(steps + 1) + "\r\n";
}

// The last label of the end node: every step through its better edge.
std::string doubling_output(int steps) {
    return route_out(std::to_string(DOUBLING_CAPACITY) + ".000000", steps + 1);
}

// Node i+1 gets 2^i labels, so the sum over all nodes is 1 + 2 + ... + 2^k; 2 steps give 1 + 2 + 4
// = 7. The 64-bit one keeps the shift from overflowing an int at larger step counts.
uint64_t doubling_expansions(int steps) { return (uint64_t{1} << (steps + 1)) - 1; }

DoublingSearch doubling_search(int steps) {
    DoublingSearch d{std::make_unique<EdgeStore>(), std::make_unique<Reach>(), 1,
                     int16_t(steps + 1)};
    for (const std::string& text : doubling_edges(steps)) {
        LineText line;
        line.len = text.size();
        // std::string::copy writes no terminating null, so the length is carried by line.len
        // alone.
        text.copy(line.s, text.size());
        read_and_store_edge_line(line, *d.store);
    }
    // The marking runs between the two cuts: it sees the start's in-list already emptied and the
    // end's out-list still whole. Keep this order so that the search gets the state described for
    // DoublingSearch.
    d.store->in_head[d.start] = NO_RECORD;
    mark_nodes_reaching_end(*d.store, d.end, *d.reach);
    d.store->out_head[d.end] = NO_RECORD;
    return d;
}

std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    // Inside single quotes the shell has no escape, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

double seconds_per_expansion() {
    constexpr int TIMED_STEPS = 22;
    constexpr int TIMED_RUNS = 3;
    double best = 1.0;
    for (int i = 0; i < TIMED_RUNS; ++i) {
        const auto begun = std::chrono::steady_clock::now();
        // The time includes making the directory, starting the process and reading the results
        // back; 22 steps spread that over 2^23 - 1 = 8388607 expansions.
        const Outcome o = run_binary(doubling_input(TIMED_STEPS));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
        if (o.status != 0) throw std::runtime_error("the timed run did not end normally");
        best = std::min(best, took.count() / double(doubling_expansions(TIMED_STEPS)));
    }
    return best;
}

int steps_lasting(double seconds, double per_expansion) {
    constexpr int FEWEST = 22;
    constexpr int MOST = 36;
    // A run makes about 2^(steps+1) expansions, hence the minus one. For 10 seconds at 1e-7 each,
    // log2(1e8) is about 26.6, rounded up to 27, giving 26 steps and about 13.4 seconds. The
    // result is then held within FEWEST and MOST, whatever time was asked for.
    const int steps = int(std::ceil(std::log2(seconds / per_expansion))) - 1;
    return std::min(std::max(steps, FEWEST), MOST);
}

namespace {

// The standard output of a shell command.
std::string output_of(const std::string& command) {
    // Stays empty when the pipe cannot be opened, and the command's exit status is dropped, so
    // callers see a failure only as missing output.
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

constexpr int TMUX_ROWS = 12;

}  // namespace

// The server's socket and configuration live in the scratch directory; the
// pane stays after its command ends, so its last picture can be read.
Tmux::Tmux(int columns, const std::string& dir, const std::string& command) {
    write_file(scratch_.file("tmux.conf"), "set -g remain-on-exit on\nset -g status off\n");
    // The trailing blank matters: every later call appends its tmux arguments directly to base_.
    base_ = "tmux -S " + shell_quoted(scratch_.file("socket")) + " -f " +
            shell_quoted(scratch_.file("tmux.conf")) + " ";
    // the shell tells the status (tmux may miss it when the pane dies); its
    // trap only keeps it waiting through a Ctrl-C, and is not inherited
    const std::string shell = "trap : INT; " + command + "; echo \"(exit status $?)\"";
    // The session is detached, so the tests need no terminal themselves. The command is quoted
    // once more here because std::system passes the whole line through a shell before tmux gets
    // it.
    const std::string start = "new-session -d -s run -x " + std::to_string(columns) + " -y " +
                              std::to_string(TMUX_ROWS) + " -c " + shell_quoted(dir) + " " +
                              shell_quoted(shell);
    started_ = std::system((base_ + start + " >/dev/null 2>&1").c_str()) == 0;
}

Tmux::~Tmux() {
    // The body of a destructor runs before the members are destroyed, so the server is stopped
    // while its socket in scratch_ still exists.
    if (started_) (void)std::system((base_ + "kill-server >/dev/null 2>&1").c_str());
}

std::string Tmux::tmux(const std::string& arguments) const {
    return output_of(base_ + arguments + " 2>/dev/null");
}

std::vector<std::string> Tmux::rows() const {
    std::vector<std::string> rows;
    // from the top of the history: tmux scrolls the pane to tell it is dead
    std::istringstream lines(tmux("capture-pane -p -S - -t run"));
    for (std::string row; std::getline(lines, row);) {
        // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Tmux::written_rows() const {
    std::vector<std::string> written;
    for (const std::string& row : rows()) {
        if (!row.empty()) written.push_back(row);
    }
    return written;
}

void Tmux::press_ctrl_c() const { tmux("send-keys -t run C-c"); }

bool Tmux::wait_for(double seconds,
                    const std::function<bool(const std::vector<std::string>&)>& enough) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The test comes before the clock check, so the rows are looked at once even when seconds is
    // 0. Each look starts a tmux command, so the wait can overrun the limit by one look and one
    // sleep.
    do {
        if (enough(rows())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

int Tmux::wait_end(double seconds) const {
    int status = -1;
    wait_for(seconds, [&status](const std::vector<std::string>& rows) {
        // the status may follow the echo of a break key on its row
        for (const std::string& row : rows) {
            // A row such as "^C(exit status 130)" is read from the parenthesis on and gives 130.
            // If no row matches in time, status keeps its -1.
            const size_t told = row.find("(exit status ");
            if (told != std::string::npos &&
                std::sscanf(row.c_str() + told, "(exit status %d)", &status) == 1)
                return true;
        }
        return false;
    });
    return status;
}

pid_t spawn(const std::string& dir, const char* program, const char* name,
            const std::vector<std::string>& args, const std::string& out, const std::string& err,
            const std::function<void()>& child_setup) {
    // execv wants pointers to non-const char. The array is built before the fork and points into
    // args, which outlives the call, so the child needs no allocation for it.
    std::vector<char*> argv{const_cast<char*>(name)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The directory changes first, so relative paths for out, err and program are resolved
        // inside dir. Failures in the child leave through _exit, which neither flushes the stdio
        // buffers copied from the parent nor runs its exit handlers.
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // Called after the redirection, so what it writes to standard error lands in the err file,
        // and after the opens, so powers or limits it takes away cannot hinder them.
        if (child_setup) child_setup();
        execv(program, argv.data());
        // Reached only when execv fails, since a successful call does not return.
        _exit(127);
    }
    return pid;
}

Exit wait_exit(pid_t pid) {
    Exit e;
    int w = 0;
    if (pid < 0 || waitpid(pid, &w, 0) != pid) return e;
    e.exited = WIFEXITED(w);
    // A child killed by signal 9 gives 137; exited tells it from a program that itself returned
    // 137. A failed fork arrives here as a negative pid and keeps the default status -1.
    e.status = e.exited ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    return e;
}

CommandRun run_to_end(const std::string& dir, const char* program, const char* name,
                      const std::vector<std::string>& args) {
    const TempDir scratch;
    CommandRun r;
    r.status =
        wait_exit(spawn(dir, program, name, args, scratch.file("stdout"), scratch.file("stderr")))
            .status;
    r.out = read_file(scratch.file("stdout"));
    r.err = read_file(scratch.file("stderr"));
    return r;
}

namespace {

void refuse_in_child(const char* why) {
    const std::string text = std::string("obey_file_modes: ") + why + "\n";
    // The child ends with 126 whether or not the message could be written; the test only uses the
    // result of write.
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) _exit(126);
    _exit(126);
}

}  // namespace

#ifdef __linux__
// The two capabilities that let root past a mode: out of the bounding and
// inheritable sets, so the program exec'd next never gets them back, and
// out of the effective and permitted sets now.
void obey_file_modes() {
    if (geteuid() != 0) return;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) refuse_in_child("cannot drop a capability");
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads the capabilities over two 32-bit words. Both bits cleared
    // below have numbers under 32, so only word 0 changes. Reading the sets first keeps root's
    // other capabilities as they were.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) refuse_in_child("capget failed");
    const uint32_t mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~mask;
    data[0].permitted &= ~mask;
    data[0].inheritable &= ~mask;
    if (syscall(SYS_capset, &header, data) != 0) refuse_in_child("capset failed");
}
#else
// Without capabilities, root becomes the user nobody.
void obey_file_modes() {
    constexpr uid_t NOBODY = 65534;
    constexpr gid_t NOGROUP = 65534;
    if (geteuid() != 0) return;
    // The user id must go last: once it is no longer root's, the process may not change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0) {
        refuse_in_child("cannot become nobody");
    }
}
#endif

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place with a unique suffix, so it needs a writable buffer, and
    // templ holds the real path afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "network-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing a filesystem error, which
    // must not escape a destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string crlf_lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

std::string chain(int n, int capacity) {
    // The tail shared by all edge lines. chain(3, 10) gives the lines "3 2", "1 2 10 1", "2 3 10
    // 1" and "1 3".
    const std::string coefficient = std::string(" ").append(std::to_string(capacity)) + " 1\r\n";
    std::string s = std::to_string(n) + " " + std::to_string(n - 1) + "\r\n";
    for (int i = 1; i < n; ++i)
        s.append(std::to_string(i)).append(" ").append(std::to_string(i + 1)).append(coefficient);
    return s + "1 " + std::to_string(n) + "\r\n";
}

std::string route_out(const std::string& value, int n) {
    std::string s = value + " " + std::to_string(n) + "\r\n";
    // Each node is followed by a blank, the last one too, and no line end follows: the value
    // 10.000000 with n = 3 ends in "1 2 3 ".
    for (int i = 1; i <= n; ++i) s.append(std::to_string(i)).append(" ");
    return s;
}

Outcome run_in_process(FaultPlatform& os) {
    Outcome o;
    o.status = run_program(os).status;
    o.console = os.console;
    // Kept apart from the contents, so a test can tell an empty network.out from an absent one.
    o.out_exists = os.has_file("network.out");
    o.out = os.file("network.out");
    return o;
}

namespace {

// With NETWORK_TEST_INPUTS naming a directory, every input a test runs the
// program on is kept there, named by a hash of its bytes, so that other
// tools (tests/compare/check_compare.sh) can run on the tests' inputs too.
void keep_input(const std::string& input) {
    const char* dir = std::getenv("NETWORK_TEST_INPUTS");
    if (dir == nullptr || *dir == '\0') return;
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : input) {
        // Going through uint8_t keeps bytes of 0x80 and above from being sign-extended into the
        // upper bits of the hash. Equal inputs get equal names, so repeats overwrite one file.
        hash ^= uint8_t(c);
        hash *= 1099511628211ULL;
    }
    // Sixteen hexadecimal digits, ".inp" and the terminator take 21 bytes.
    char name[24];
    (void)std::snprintf(name, sizeof name, "%016llx.inp", static_cast<unsigned long long>(hash));
    write_file(std::string(dir) + "/" + name, input);
}

}  // namespace

Outcome run_in_process(const std::string& input, const std::function<void(FaultPlatform&)>& setup) {
    keep_input(input);
    FaultPlatform os;
    os.put_file("network.inp", input);
    // Called after network.inp is in place, so a setup can also replace the input or put faults on
    // it.
    if (setup) setup(os);
    return run_in_process(os);
}

Outcome run_binary(const std::string& input, bool input_present,
                   const std::function<void(const std::string& dir)>& prepare) {
    TempDir dir;
    if (input_present) {
        keep_input(input);
        write_file(dir.file("network.inp"), input);
    }
    // Comes after the input is written, so prepare can still alter or remove it. The two capture
    // files made below share this directory with the program, unlike in run_to_end.
    if (prepare) prepare(dir.path());
    const std::string out_path = dir.file("stdout");
    const std::string err_path = dir.file("stderr");
    Outcome o;
    o.status =
        wait_exit(spawn(dir.path(), NETWORK_BINARY, "network", {}, out_path, err_path)).status;
    o.console = read_file(out_path);
    o.errors = read_file(err_path);
    o.out_exists = std::filesystem::exists(dir.file("network.out"));
    o.out = read_file(dir.file("network.out"));
    return o;
}

std::string stop_message(int status, Site site) {
    char text[48];
    // The status is padded to three decimal digits and the site to four hexadecimal ones: status 2
    // at a site of value 0x1A4 gives "Runtime error 002 at 0000:01A4." and a CR LF.
    std::snprintf(text, sizeof text, "Runtime error %03d at 0000:%04X.\r\n", status,
                  unsigned(site));
    return text;
}

std::string schema_faults(const std::string& schema, const std::string& text) {
    TempDir dir;
    write_file(dir.file("lines.jsonl"), text);
    const std::string source = NETWORK_SOURCE_DIR;
    const std::string command = "python3 '" + source + "/tests/schema/validate.py' '" + source +
                                "/doc/schema/" + schema + "' '" + dir.file("lines.jsonl") +
                                "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot start the validator";
    std::string said;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) said.append(buf, got);
    const int status = pclose(pipe);
    // An empty result means success, so a silent failure must be given some text. The number is
    // the wait status from pclose, in which an exit code of 1 usually shows as 256. Output of a
    // successful run is dropped on return.
    if (status != 0 && said.empty())
        said = "the validator ended with status " + std::to_string(status);
    return status == 0 ? std::string() : said;
}

std::string without_sums(const std::string& report) {
    // Static, so the pattern is compiled once. It also matches the closing brace, which the
    // replacement puts back: {"a":1,"sum":"0123456789abcdef"} becomes {"a":1}.
    static const std::regex sum(R"re(,"sum":"[0-9a-f]{16}"\}$)re");
    std::istringstream lines(report);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        // A line without a checksum fails the test but does not stop the loop; it is kept
        // unchanged, so a later comparison still shows it.
        EXPECT_TRUE(std::regex_search(line, sum)) << line;
        kept += std::regex_replace(line, sum, "}") + "\n";
    }
    return kept;
}

}  // namespace net::test
