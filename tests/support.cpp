#include "support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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
    const double eps = TOTAL_LOG / std::ldexp(1.0, steps);
    std::vector<std::string> lines;
    for (int i = 1; i <= steps; ++i) {
        const std::string pair = std::to_string(i) + " " + std::to_string(i + 1) + " ";
        char worse[32];
        std::snprintf(worse, sizeof worse, "%.15f", std::exp(-eps * std::ldexp(1.0, steps - i)));
        lines.push_back(pair + std::to_string(DOUBLING_CAPACITY) + " 1");
        lines.push_back(pair + std::to_string(DOUBLING_CAPACITY) + " " + worse);
    }
    return lines;
}

std::string doubling_input(int steps) {
    std::string s = std::to_string(steps + 1) + " " + std::to_string(2 * steps) + "\r\n";
    for (const std::string& line : doubling_edges(steps)) s += line + "\r\n";
    return s + "1 " + std::to_string(steps + 1) + "\r\n";
}

// The last label of the end node: every step through its better edge.
std::string doubling_output(int steps) {
    std::string s =
        std::to_string(DOUBLING_CAPACITY) + ".000000 " + std::to_string(steps + 1) + "\r\n";
    for (int i = 1; i <= steps + 1; ++i) s += std::to_string(i) + " ";
    return s;
}

uint64_t doubling_expansions(int steps) { return (uint64_t{1} << (steps + 1)) - 1; }

pid_t spawn(const std::string& dir, const char* program, const char* name,
            const std::vector<std::string>& args, const std::string& out, const std::string& err,
            const std::function<void()>& child_setup) {
    std::vector<char*> argv{const_cast<char*>(name)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (child_setup) child_setup();
        execv(program, argv.data());
        _exit(127);
    }
    return pid;
}

Exit wait_exit(pid_t pid) {
    Exit e;
    int w = 0;
    if (pid < 0 || waitpid(pid, &w, 0) != pid) return e;
    e.exited = WIFEXITED(w);
    e.status = e.exited ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    return e;
}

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
    std::string templ = (std::filesystem::temp_directory_path() / "network-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string crlf_lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

Outcome run_in_process(FaultPlatform& os) {
    Outcome o;
    o.status = run_program(os).status;
    o.console = os.console;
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
        hash ^= uint8_t(c);
        hash *= 1099511628211ULL;
    }
    char name[24];
    (void)std::snprintf(name, sizeof name, "%016llx.inp", static_cast<unsigned long long>(hash));
    write_file(std::string(dir) + "/" + name, input);
}

}  // namespace

Outcome run_in_process(const std::string& input, const std::function<void(FaultPlatform&)>& setup) {
    keep_input(input);
    FaultPlatform os;
    os.put_file("network.inp", input);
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
    std::snprintf(text, sizeof text, "Runtime error %03d at 0000:%04X.\r\n", status,
                  unsigned(site));
    return text;
}

}  // namespace net::test
