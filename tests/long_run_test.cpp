// Long runs: the search's count of expansions and its reports to the
// platform, and the built program watched from a terminal (a pseudo-terminal
// as its standard error): the progress line, the first break key kept as
// before, a second one stopping the run at once; and with standard error no
// terminal, none of it.
//
// The long runs come from a doubling input, steps 1..k of two parallel
// edges each: node i+1 is relabelled twice for every label of node i, so a
// run makes 2^(k+1) - 1 expansions.  Run lengths are taken from a short
// timed run first, so the tests last about as long on a slow machine or
// under the sanitizers.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "input/parse.h"
#include "run/run.h"
#include "support.h"

namespace net::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A platform that records every report and, from the report numbered
// `break_at` on (0: never), takes the break key as pressed twice: the
// second press stops the run there.
class WatchingPlatform final : public MemoryPlatform {
public:
    std::vector<Progress> reports;
    size_t break_at = 0;

    bool break_requested() override { return pressed_; }
    void progress(const Progress& p) override {
        reports.push_back(p);
        if (break_at != 0 && reports.size() >= break_at) {
            pressed_ = true;
            break_now();
        }
    }

private:
    bool pressed_ = false;
};

// The main block's steps from the edge lines to the search, made here so
// the run's progress can be looked at afterwards.
Progress search_doubling(int steps, WatchingPlatform& os) {
    auto store = std::make_unique<EdgeStore>();
    for (const std::string& text : doubling_edges(steps)) {
        LineText line;
        line.len = text.size();
        text.copy(line.s, text.size());
        read_and_store_edge_line(line, *store);
    }
    const auto start = int16_t(1);
    const auto end = int16_t(steps + 1);
    store->in_head[start] = NO_RECORD;
    auto reach = std::make_unique<Reach>();
    mark_nodes_reaching_end(*store, end, *reach);
    store->out_head[end] = NO_RECORD;
    auto labels = std::make_unique<Labels>();
    Progress progress;
    search_routes(*store, *reach, start, *labels, progress, os);
    return progress;
}

TEST(SearchProgress, EveryExpansionCountedAndReportedOncePerStep) {
    struct Row {
        const char* label;
        int steps;
        size_t reports;
    };
    // 2^20 - 1 expansions fall one short of the first report, 2^21 - 1 one
    // short of the second
    const Row rows[] = {
        {"12 steps, no report", 12, 0},
        {"19 steps, one expansion short of a report", 19, 0},
        {"20 steps, one report", 20, 1},
        {"21 steps, three reports", 21, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        WatchingPlatform os;
        const Progress end = search_doubling(r.steps, os);
        EXPECT_EQ(end.expansions, doubling_expansions(r.steps));
        EXPECT_EQ(end.depth, 0);
        ASSERT_EQ(os.reports.size(), r.reports);
        for (size_t i = 0; i < os.reports.size(); ++i) {
            EXPECT_EQ(os.reports[i].expansions, (i + 1) * PROGRESS_EVERY);
            // the expansion just opened is counted in the depth
            EXPECT_GE(os.reports[i].depth, 2);
            EXPECT_LE(os.reports[i].depth, r.steps + 1);
        }
    }
}

// A stop from the platform's report goes the way of every stop: the break
// status, no message, network.out left as the search left it (empty), and
// no file left open.
TEST(SearchProgress, StopFromAReportEndsTheRunAsABreak) {
    WatchingPlatform os;
    os.put_file("network.inp", doubling_input(21));
    os.break_at = 2;
    const RunResult r = run_program(os);
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(os.console, "");
    EXPECT_EQ(os.reports.size(), 2u);
    EXPECT_TRUE(os.has_file("network.out"));
    EXPECT_EQ(os.file("network.out"), "");
    EXPECT_EQ(os.open_handles(), 0);
}

// Deep chains across the search's pauses for a report.  The chain 1 -> 2
// -> ... -> `chain` -> END (capacity 65535, coefficient 1) puts the end
// node's expansion `chain` + 1 deep, one past the stack's room at a chain
// of SEARCH_DEPTH_LIMIT nodes.  Burners spend expansions before and inside
// the chain: a burner hung from chain node c is a run of edge lines c -> X
// of capacity 1 and rising coefficients (walked first: a list is walked
// from its last line), each relabelling X and, through X -> END, the end
// node: two expansions a line, all of them below the chain's value.  Their
// sizes put each pause on the expansion of a chosen chain node, so the
// nested expansions open at the pause are chain nodes, whose depth the
// rest of the chain and every frame kept under it carry on.
constexpr int CHAIN_END = 1000;

struct Burner {
    int from;      // the chain node it hangs from
    int pause_at;  // the chain node whose expansion the next pause falls on
    int via;       // X
};

std::string deep_chain_input(int chain, const std::vector<Burner>& burners) {
    std::vector<std::string> lines;
    const auto edge = [&](int tail, int head, int capacity, const std::string& coefficient) {
        lines.push_back(std::to_string(tail) + " " + std::to_string(head) + " " +
                        std::to_string(capacity) + " " + coefficient);
    };
    for (int i = 1; i < chain; ++i) edge(i, i + 1, 65535, "1");
    edge(chain, CHAIN_END, 65535, "1");
    // expansions before the first burner's: the start node's; a chain node
    // j past the burners hung above it is expanded as number
    // 1 + (j - 1) + twice their lines
    uint64_t burnt = 0;
    uint64_t rank = 0;  // of a burner line in the order the search walks them
    for (size_t b = 0; b < burners.size(); ++b) {
        const Burner& burner = burners[b];
        const uint64_t pause = uint64_t(b + 1) * PROGRESS_EVERY;
        const uint64_t lines_of = (pause - uint64_t(burner.pause_at) - burnt) / 2;
        EXPECT_EQ(uint64_t(burner.pause_at) + burnt + 2 * lines_of, pause) << "burner " << b;
        edge(burner.via, CHAIN_END, 65535, "1");
        // written last to first, so walked with rising coefficients
        const size_t first = lines.size();
        for (uint64_t i = 0; i < lines_of; ++i) {
            char coefficient[32];
            std::snprintf(coefficient, sizeof coefficient, "%.6f",
                          1.0 + double(rank + lines_of - i) * 1e-6);
            edge(burner.from, burner.via, 1, coefficient);
        }
        EXPECT_EQ(lines.size() - first, lines_of);
        rank += lines_of;
        burnt += 2 * lines_of;
    }
    std::string s = std::to_string(CHAIN_END) + " " + std::to_string(lines.size()) + "\r\n";
    for (const std::string& line : lines) s += line + "\r\n";
    return s + "1 " + std::to_string(CHAIN_END) + "\r\n";
}

// The chain's route as network.out shows it.
std::string chain_output(int chain) {
    std::string s = "65535.000000 " + std::to_string(chain + 1) + "\r\n";
    for (int i = 1; i <= chain; ++i) s += std::to_string(i) + " ";
    return s + std::to_string(CHAIN_END) + " ";
}

TEST(SearchPause, DepthCarriedAcrossPausesInADeepChain) {
    struct Row {
        const char* label;
        int chain;
        std::vector<Burner> burners;
        bool stops;  // with 202, at the end node's expansion
    };
    const std::vector<Burner> one = {{1, 300, 900}};
    const std::vector<Burner> two = {{1, 300, 900}, {400, 600, 901}};
    const Row rows[] = {
        {"one pause, end node at the stack's last room", SEARCH_DEPTH_LIMIT - 1, one, false},
        {"one pause, end node one past the room", SEARCH_DEPTH_LIMIT, one, true},
        {"two pauses, end node at the stack's last room", SEARCH_DEPTH_LIMIT - 1, two, false},
        {"two pauses, end node one past the room", SEARCH_DEPTH_LIMIT, two, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        WatchingPlatform os;
        os.put_file("network.inp", deep_chain_input(r.chain, r.burners));
        const RunResult result = run_program(os);
        // each pause fell where it was meant to, a chain node deep
        ASSERT_EQ(os.reports.size(), r.burners.size());
        for (size_t i = 0; i < r.burners.size(); ++i)
            EXPECT_EQ(os.reports[i].depth, r.burners[i].pause_at) << "report " << i;
        if (r.stops) {
            EXPECT_EQ(result.status, 202);
            EXPECT_EQ(result.site, Site::SEARCH_DEPTH);
            EXPECT_EQ(os.console, stop_message(202, Site::SEARCH_DEPTH));
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(os.console, "");
            EXPECT_EQ(os.file("network.out"), chain_output(r.chain));
        }
        EXPECT_EQ(os.open_handles(), 0);
    }
}

// A pseudo-terminal: its far end becomes the program's standard error, and
// what the program shows there is read from the near end.  The test holds
// the far end open too, so the near end never sees it hang up.
class Terminal {
public:
    // columns 0: the terminal does not tell its width.
    explicit Terminal(int columns) {
        near_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (near_ < 0 || grantpt(near_) != 0 || unlockpt(near_) != 0) return;
        const char* name = ptsname(near_);
        if (!name) return;
        name_ = name;
        far_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        fcntl(near_, F_SETFD, FD_CLOEXEC);
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = 24;
        ioctl(near_, TIOCSWINSZ, &size);
    }
    ~Terminal() {
        if (far_ >= 0) close(far_);
        if (near_ >= 0) close(near_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ready() const { return far_ >= 0; }
    const std::string& far_end() const { return name_; }
    const std::string& shown() const { return shown_; }

    // Reads what the program shows for `wait`, or less once `enough` holds.
    void read_for(milliseconds wait,
                  const std::function<bool(const std::string&)>& enough = nullptr) {
        const auto until = Clock::now() + wait;
        while (!(enough && enough(shown_))) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
            if (left <= 0) return;
            struct pollfd p {
                near_, POLLIN, 0
            };
            if (poll(&p, 1, int(left)) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(near_, buf, sizeof buf);
            if (n > 0) shown_.append(buf, size_t(n));
        }
    }

private:
    int near_ = -1;
    int far_ = -1;
    std::string name_;
    std::string shown_;
};

// What the terminal shows, line by line: the texts between carriage
// returns, each without its erase-to-end-of-line.
std::vector<std::string> drawn_lines(const std::string& shown) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < shown.size()) {
        size_t next = shown.find('\r', at + 1);
        if (next == std::string::npos) next = shown.size();
        std::string line = shown.substr(at, next - at);
        if (!line.empty() && line[0] == '\r') line.erase(0, 1);
        const size_t erase = line.find("\033[K");
        if (erase != std::string::npos) line.erase(erase);
        if (!line.empty()) lines.push_back(line);
        at = next;
    }
    return lines;
}

constexpr char ERASE_LINE[] = "\r\033[K";

bool ends_erased(const std::string& shown) {
    return shown.size() >= 4 && shown.compare(shown.size() - 4, 4, ERASE_LINE) == 0;
}

// A run of the built program in a fresh directory, standard output to a
// file, standard error to the terminal or, without one, to a file.
// How standard output goes: to a file, or to the terminal of standard
// error; and a file size limit of 0 for the run, or none.
enum class Console { FILE, TERMINAL };
enum class Room { ANY, NONE };

class LongRun {
public:
    LongRun(int steps, const Terminal* terminal, Console console = Console::FILE,
            Room room = Room::ANY) {
        write_file(dir_.file("network.inp"), doubling_input(steps));
        const std::string err = terminal ? terminal->far_end() : dir_.file("stderr");
        const std::string out = console == Console::TERMINAL ? err : dir_.file("stdout");
        const auto no_room = [] {
            struct rlimit none {};
            if (setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(126);
        };
        pid_ = spawn(dir_.path(), network_binary(), "network", {}, out, err,
                     room == Room::NONE ? std::function<void()>(no_room) : nullptr);
        begun_ = Clock::now();
    }
    ~LongRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait_exit(pid_);
        }
    }
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    void break_key() const { EXPECT_EQ(kill(pid_, SIGINT), 0); }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - begun_).count(); }

    // Waits for the end of the run, at most `limit`, reading the terminal
    // meanwhile when there is one.  A run still going is killed.
    Exit wait_end(milliseconds limit, Terminal* terminal) {
        const auto until = Clock::now() + limit;
        Exit e;
        while (Clock::now() < until) {
            if (terminal)
                terminal->read_for(milliseconds(20));
            else
                std::this_thread::sleep_for(milliseconds(20));
            int w = 0;
            if (waitpid(pid_, &w, WNOHANG) == pid_) {
                pid_ = -1;
                e.exited = WIFEXITED(w);
                e.status = e.exited ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
                if (terminal) terminal->read_for(milliseconds(50));
                return e;
            }
        }
        ADD_FAILURE() << "the run did not end in time";
        return e;
    }

    std::string console() const { return read_file(dir_.file("stdout")); }
    std::string errors() const { return read_file(dir_.file("stderr")); }
    bool out_exists() const { return std::filesystem::exists(dir_.file("network.out")); }
    std::string out() const { return read_file(dir_.file("network.out")); }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    Clock::time_point begun_;
};

const std::regex FULL_LINE(
    R"(network: (press Ctrl-C again to stop now; )?(\d+) expansions, depth (\d+), (\d+\.\d) s, (\d+\.\d) M/s)");

// The lines drawn that show the whole progress, as (expansions, depth,
// seconds).
struct Shown {
    uint64_t expansions;
    int depth;
    double seconds;
};

std::vector<Shown> full_lines(const std::string& shown) {
    std::vector<Shown> full;
    for (const std::string& line : drawn_lines(shown)) {
        std::smatch m;
        if (std::regex_match(line, m, FULL_LINE))
            full.push_back({std::stoull(m[2]), std::stoi(m[3]), std::stod(m[4])});
    }
    return full;
}

TEST(WatchedRun, ProgressLineAfterASecondWithinTheWidth) {
    struct Row {
        const char* label;
        int columns;  // 0: the terminal does not tell
        size_t widest;
    };
    const Row rows[] = {
        // room is left for the terminal's "^C" echo and the cursor after it
        {"width unknown: 80 columns", 0, 77},
        {"40 columns", 40, 37},
    };
    const int steps = steps_lasting(10.0, seconds_per_expansion());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Terminal terminal(r.columns);
        ASSERT_TRUE(terminal.ready());
        LongRun run(steps, &terminal);
        terminal.read_for(milliseconds(5000), [](const std::string& s) { return !s.empty(); });
        const double first_seen = run.seconds();
        ASSERT_FALSE(terminal.shown().empty()) << "no progress line within 5 s";
        EXPECT_GE(first_seen, 0.9) << "the line waits about a second";
        // two more drawings, so the line is seen to move on
        terminal.read_for(milliseconds(3000),
                          [](const std::string& s) { return drawn_lines(s).size() >= 3; });
        const std::vector<std::string> lines = drawn_lines(terminal.shown());
        ASSERT_GE(lines.size(), 3u) << terminal.shown();
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), r.widest) << line;
            EXPECT_EQ(line.rfind("network: ", 0), 0u) << line;
        }
        if (r.columns != 0) continue;
        // the whole line: the count grows with the time, the depth within the chain
        const std::vector<Shown> full = full_lines(terminal.shown());
        ASSERT_EQ(full.size(), lines.size()) << terminal.shown();
        EXPECT_EQ(terminal.shown().find("press Ctrl-C"), std::string::npos);
        for (size_t i = 0; i < full.size(); ++i) {
            EXPECT_GE(full[i].expansions, PROGRESS_EVERY);
            EXPECT_EQ(full[i].expansions % PROGRESS_EVERY, 0u);
            EXPECT_LT(full[i].expansions, doubling_expansions(steps));
            EXPECT_GE(full[i].depth, 1);
            EXPECT_LE(full[i].depth, steps + 1);
            EXPECT_GE(full[i].seconds, 0.9);
            if (i > 0) {
                EXPECT_GT(full[i].expansions, full[i - 1].expansions);
                EXPECT_GE(full[i].seconds, full[i - 1].seconds);
            }
        }
    }
}

// Without a break key the run ends as ever; with one it still runs to its
// end, then ends with 255 and no message, having told on the terminal how
// to stop at once.  Either way the line is gone at the end.
TEST(WatchedRun, OneBreakKeyLetsTheRunEnd) {
    struct Row {
        const char* label;
        bool break_key;
        int status;
    };
    const Row rows[] = {
        {"no break key", false, 0},
        {"one break key", true, 255},
    };
    const int steps = steps_lasting(RUN_SECONDS, seconds_per_expansion());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Terminal terminal(0);
        ASSERT_TRUE(terminal.ready());
        LongRun run(steps, &terminal);
        terminal.read_for(milliseconds(500));
        if (r.break_key) run.break_key();
        const Exit e = run.wait_end(milliseconds(60000), &terminal);
        EXPECT_TRUE(e.exited);
        EXPECT_EQ(e.status, r.status);
        EXPECT_EQ(run.console(), "");
        EXPECT_EQ(run.out(), doubling_output(steps));
        const std::string& shown = terminal.shown();
        const std::vector<std::string> lines = drawn_lines(shown);
        ASSERT_FALSE(lines.empty());
        // after the break key the line tells how to stop now, first, so
        // that a narrow terminal shows it too
        const std::string note = "network: press Ctrl-C again to stop now; ";
        EXPECT_EQ(lines.back().rfind(note, 0) == 0, r.break_key) << lines.back();
        if (!r.break_key) {
            EXPECT_TRUE(std::regex_match(lines.back(), FULL_LINE)) << lines.back();
        }
        EXPECT_TRUE(ends_erased(shown)) << shown;
    }
}

// A break key half a second or more after the first stops the run at once,
// as a stop in the search: 255, no message, network.out empty.  One sooner
// is taken as the same press, however many come, and the half second counts
// from the first press, not from the latest.
TEST(WatchedRun, SecondBreakKeyStopsAtOnce) {
    struct Row {
        const char* label;
        std::vector<int> gaps_ms;  // between one press and the next
        bool at_once;
    };
    const Row rows[] = {
        {"0.6 s apart: stops at once", {600}, true},
        {"0.1 s apart: one press", {100}, false},
        {"0.3 s apart three times: the third is 0.6 s after the first", {300, 300}, true},
    };
    const double per_expansion = seconds_per_expansion();
    // a run the second break key must stop: far longer than the test, so
    // that only the key ends it, however fast the machine is at the moment
    const int long_steps = steps_lasting(120.0, per_expansion);
    const int short_steps = steps_lasting(RUN_SECONDS, per_expansion);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const int steps = r.at_once ? long_steps : short_steps;
        Terminal terminal(0);
        ASSERT_TRUE(terminal.ready());
        LongRun run(steps, &terminal);
        terminal.read_for(milliseconds(300));
        run.break_key();
        for (const int gap : r.gaps_ms) {
            terminal.read_for(milliseconds(gap));
            run.break_key();
        }
        const double last_at = run.seconds();
        const Exit e = run.wait_end(milliseconds(60000), &terminal);
        const double after_last = run.seconds() - last_at;
        EXPECT_TRUE(e.exited);
        EXPECT_EQ(e.status, 255);
        EXPECT_EQ(run.console(), "");
        EXPECT_TRUE(run.out_exists());
        if (r.at_once) {
            EXPECT_LT(after_last, 1.5) << "the run of about 10 s did not stop at once";
            EXPECT_EQ(run.out(), "");
        } else {
            EXPECT_EQ(run.out(), doubling_output(steps));
        }
        EXPECT_TRUE(ends_erased(terminal.shown())) << terminal.shown();
    }
}

// A long search, then a stop with a message on standard output, which is
// the same terminal: the progress line is erased just before the message,
// and not drawn again.  (No room for network.out: its one write at the
// close fails as on a full disk.)
TEST(WatchedRun, LineErasedBeforeTheMessage) {
    const int steps = steps_lasting(RUN_SECONDS, seconds_per_expansion());
    Terminal terminal(0);
    ASSERT_TRUE(terminal.ready());
    LongRun run(steps, &terminal, Console::TERMINAL, Room::NONE);
    const Exit e = run.wait_end(milliseconds(60000), &terminal);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 101);
    const std::string& shown = terminal.shown();
    const size_t message = shown.find("Runtime error 101 at 0000:");
    ASSERT_NE(message, std::string::npos) << shown;
    ASSERT_GE(message, 4u);
    EXPECT_EQ(shown.compare(message - 4, 4, ERASE_LINE), 0) << shown;
    EXPECT_FALSE(full_lines(shown.substr(0, message)).empty()) << shown;
    EXPECT_EQ(shown.find("network: ", message), std::string::npos) << shown;
}

// With standard error a file the break keys change nothing: the run goes to
// its end and nothing at all is written to standard error.
TEST(UnwatchedRun, BreakKeysChangeNothing) {
    struct Row {
        const char* label;
        int break_keys;
        int status;
    };
    const Row rows[] = {
        {"no break key", 0, 0},
        {"two break keys 0.6 s apart", 2, 255},
    };
    const int steps = steps_lasting(RUN_SECONDS, seconds_per_expansion());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        LongRun run(steps, nullptr);
        std::this_thread::sleep_for(milliseconds(300));
        for (int i = 0; i < r.break_keys; ++i) {
            if (i > 0) std::this_thread::sleep_for(milliseconds(600));
            run.break_key();
        }
        const Exit e = run.wait_end(milliseconds(60000), nullptr);
        EXPECT_TRUE(e.exited);
        EXPECT_EQ(e.status, r.status);
        EXPECT_EQ(run.console(), "");
        EXPECT_EQ(run.errors(), "");
        EXPECT_EQ(run.out(), doubling_output(steps));
        EXPECT_GE(run.seconds(), 1.0) << "the run was too short to show anything";
    }
}

}  // namespace
}  // namespace net::test
