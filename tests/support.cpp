#include "support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "run/run.h"

namespace net::test {

const char* network_binary() { return NETWORK_BINARY; }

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

Outcome run_in_process(MemoryPlatform& os) {
    Outcome o;
    o.status = run_network(os);
    o.console = os.console;
    o.out_exists = os.has_file("network.out");
    o.out = os.file("network.out");
    return o;
}

Outcome run_in_process(const std::string& input,
                       const std::function<void(MemoryPlatform&)>& setup) {
    MemoryPlatform os;
    os.put_file("network.inp", input);
    if (setup) setup(os);
    return run_in_process(os);
}

Outcome run_binary(const std::string& input, bool input_present,
                   const std::function<void(const std::string& dir)>& prepare) {
    TempDir dir;
    if (input_present) write_file(dir.file("network.inp"), input);
    if (prepare) prepare(dir.path());
    const std::string out_path = dir.file("stdout");
    const std::string err_path = dir.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nul = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || nul < 0) _exit(127);
        dup2(nul, 0);
        dup2(out, 1);
        dup2(err, 2);
        execl(NETWORK_BINARY, "network", static_cast<char*>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome o;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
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
