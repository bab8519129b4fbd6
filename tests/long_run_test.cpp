// Long runs: the search's count of expansions and its reports to the
// platform, and a run watched from a terminal (a pseudo-terminal): the
// progress line, the first break key kept as before, a second one stopping
// the run at once; and with no terminal, none of it.  The watch is run
// in-process on a clock the test moves, so its timing is exact and costs no
// waiting; the built program's own second break key, through SIGINT and the
// monotonic clock, is timed for real.
//
// The long runs come from a doubling input, steps 1..k of two parallel
// edges each: node i+1 is relabelled twice for every label of node i, so a
// run makes 2^(k+1) - 1 expansions.  The built program's run length is
// taken from a short timed run first, so it lasts about as long on a slow
// machine or under the sanitizers.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <utility>
#include <vector>

#include "platform/run_watch.h"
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

// The search of a doubling input, made here so the run's progress can be
// looked at afterwards.
Progress search_doubling(int steps, WatchingPlatform& os) {
    const DoublingSearch d = doubling_search(steps);
    auto labels = std::make_unique<Labels>();
    Progress progress;
    search_routes(*d.store, *d.reach, d.start, *labels, progress, os);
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
    int far_fd() const { return far_; }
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
// file, standard error to the terminal.
class LongRun {
public:
    LongRun(int steps, const Terminal& terminal) {
        write_file(dir_.file("network.inp"), doubling_input(steps));
        pid_ = spawn(dir_.path(), network_binary(), "network", {}, dir_.file("stdout"),
                     terminal.far_end());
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
    // meanwhile.  A run still going is killed.
    Exit wait_end(milliseconds limit, Terminal& terminal) {
        const auto until = Clock::now() + limit;
        Exit e;
        while (Clock::now() < until) {
            terminal.read_for(milliseconds(20));
            int w = 0;
            if (waitpid(pid_, &w, WNOHANG) == pid_) {
                pid_ = -1;
                e.exited = WIFEXITED(w);
                e.status = e.exited ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
                terminal.read_for(milliseconds(50));
                return e;
            }
        }
        ADD_FAILURE() << "the run did not end in time";
        return e;
    }

    std::string console() const { return read_file(dir_.file("stdout")); }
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

// ---- a watched run on a clock the test moves ----

// The clock moves this far at each of the search's pauses (every
// PROGRESS_EVERY expansions): the line is due at every pause from the
// fourth on.
constexpr int64_t STEP_NS = 250'000'000;
constexpr int64_t MS = 1'000'000;

// The memory platform watched from a terminal as the POSIX platform is,
// through the same watch: the progress line on `terminal`, the break keys
// pressed at the times given (on the platform's clock), and the console
// written to the terminal too, as when standard output is the same
// terminal.  A full disk fails every write to a file.
class WatchedPlatform final : public MemoryPlatform {
public:
    WatchedPlatform(int terminal, std::vector<int64_t> presses)
        : watch_("network", terminal, 0, keys_),
          terminal_(terminal),
          presses_(std::move(presses)) {}

    bool full_disk = false;
    int clock_reads = 0;

    int64_t now_ns() override {
        ++clock_reads;
        return clock_ns;
    }

    bool break_requested() override { return keys_.requested(); }
    void console_put(char c) override {
        console.push_back(c);
        watch_.console_put(terminal_, c);
    }
    int write(Handle handle, const uint8_t* buf, size_t size, size_t& stored) override {
        if (!full_disk) return MemoryPlatform::write(handle, buf, size, stored);
        stored = 0;
        return ERR_SHORT_WRITE;
    }
    void progress(const Progress& p) override {
        clock_ns += STEP_NS;
        while (next_ < presses_.size() && presses_[next_] <= clock_ns)
            keys_.press(presses_[next_++]);
        watch_.pause(p, *this);
    }

private:
    BreakKeys keys_;
    RunWatch watch_;
    int terminal_;
    std::vector<int64_t> presses_;
    size_t next_ = 0;
};

// A doubling run of 2^23 - 1 expansions: seven pauses, at 0.25 .. 1.75 s
// on the moved clock.
constexpr int WATCHED_STEPS = 22;

struct Watched {
    int status;
    std::string out;
    std::string shown;  // on the terminal, the platform gone
};

// The run on `terminal`, and what it showed there up to its end: the line
// erased, or with a full disk the message's line end.
Watched watched_run(Terminal& terminal, const std::vector<int64_t>& presses,
                    bool full_disk = false) {
    Watched w;
    {
        WatchedPlatform os(terminal.far_fd(), presses);
        os.full_disk = full_disk;
        os.put_file("network.inp", doubling_input(WATCHED_STEPS));
        w.status = run_program(os).status;
        w.out = os.file("network.out");
    }
    terminal.read_for(milliseconds(5000), [full_disk](const std::string& shown) {
        return full_disk ? !shown.empty() && shown.back() == '\n' : ends_erased(shown);
    });
    w.shown = terminal.shown();
    return w;
}

// The line waits for the first second of the run, then shows the whole
// progress at each pause, within the width with room for the "^C" echo,
// and is erased at the end.
TEST(WatchedRun, ProgressLineAfterASecondWithinTheWidth) {
    struct Row {
        const char* label;
        int columns;  // 0: the terminal does not tell
        size_t widest;
    };
    const Row rows[] = {
        {"width unknown: 80 columns", 0, 77},
        {"40 columns", 40, 37},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Terminal terminal(r.columns);
        ASSERT_TRUE(terminal.ready());
        const Watched w = watched_run(terminal, {});
        EXPECT_EQ(w.status, 0);
        EXPECT_EQ(w.out, doubling_output(WATCHED_STEPS));
        EXPECT_TRUE(ends_erased(w.shown)) << w.shown;
        const std::vector<std::string> lines = drawn_lines(w.shown);
        ASSERT_EQ(lines.size(), 4u) << w.shown;  // at the pauses of 1.0, 1.25, 1.5, 1.75 s
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), r.widest) << line;
            EXPECT_EQ(line.rfind("network: ", 0), 0u) << line;
        }
        if (r.columns != 0) continue;
        EXPECT_EQ(lines[0].rfind("network: 4194304 expansions, depth ", 0), 0u) << lines[0];
        const std::vector<Shown> full = full_lines(w.shown);
        ASSERT_EQ(full.size(), lines.size()) << w.shown;
        EXPECT_EQ(w.shown.find("press Ctrl-C"), std::string::npos);
        for (size_t i = 0; i < full.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            EXPECT_EQ(full[i].expansions, (4 + i) * PROGRESS_EVERY);
            EXPECT_NEAR(full[i].seconds, 1.0 + 0.25 * double(i), 0.05 + 1e-9);
            EXPECT_GE(full[i].depth, 1);
            EXPECT_LE(full[i].depth, WATCHED_STEPS + 1);
        }
    }
}

// The line's own timing, to the nanosecond: due once the run has gone on
// for a second, then at most every quarter second; a note makes it due at
// once, but not sooner than a quarter second after the last drawing.
TEST(WatchedRun, LineDueAfterASecondThenAtMostEveryQuarter) {
    struct Row {
        const char* label;
        int64_t now;
        const char* note;
    };
    constexpr const char* NOTE = "a note";
    const Row rows[] = {
        {"a nanosecond short of a second", 999'999'999, nullptr},
        {"a second: drawn", 1'000'000'000, nullptr},
        {"a nanosecond short of a quarter later", 1'249'999'999, nullptr},
        {"a quarter later: drawn", 1'250'000'000, nullptr},
        {"a note within the quarter", 1'300'000'000, NOTE},
        {"a note a quarter later: drawn", 1'500'000'000, NOTE},
    };
    Terminal terminal(0);
    ASSERT_TRUE(terminal.ready());
    {
        ProgressLine line("network", terminal.far_fd(), 0);
        Progress p;
        for (const Row& r : rows) {
            p.expansions += PROGRESS_EVERY;
            line.update(p, r.note, r.now);
        }
    }
    terminal.read_for(milliseconds(5000), ends_erased);
    const std::vector<std::string> lines = drawn_lines(terminal.shown());
    ASSERT_EQ(lines.size(), 3u) << terminal.shown();
    EXPECT_EQ(lines[0], "network: 2097152 expansions, depth 0, 1.0 s, 2.1 M/s");
    EXPECT_EQ(lines[1], "network: 4194304 expansions, depth 0, 1.2 s, 3.4 M/s");
    EXPECT_EQ(lines[2], "network: a note; 6291456 expansions, depth 0, 1.5 s, 4.2 M/s");
    // a note draws a line that was never shown at once, before the second
    Terminal early(0);
    ASSERT_TRUE(early.ready());
    {
        ProgressLine line("network", early.far_fd(), 0);
        line.update(Progress{}, NOTE, 100'000'000);
    }
    early.read_for(milliseconds(5000), ends_erased);
    EXPECT_EQ(drawn_lines(early.shown()),
              std::vector<std::string>{"network: a note; 0 expansions, depth 0, 0.1 s, 0.0 M/s"});
}

// A first break key lets the run go to its end with 255, the line telling
// at once how to stop now; a key SECOND_BREAK_GAP or more after the first
// stops it at the next pause, with 255 and network.out empty; one sooner
// is the same press, however many come, and the gap counts from the first
// press, not from the latest.
TEST(WatchedRun, BreakKeys) {
    struct Row {
        const char* label;
        std::vector<int64_t> presses_ms;
        bool at_once;
        size_t lines;  // drawn
    };
    const Row rows[] = {
        // drawn at the pause after the press (0.5 s), then at each pause;
        // a stop at once comes at the pause of 1.0 s
        {"one press at 0.3 s", {300}, false, 6},
        {"a second 0.6 s later", {300, 900}, true, 2},
        {"a second 0.5 s later", {300, 800}, true, 2},
        {"a second 0.499 s later: one press", {300, 799}, false, 6},
        {"0.1 s apart: one press", {300, 400}, false, 6},
        {"0.3 s apart three times: the third is 0.6 s after the first", {300, 600, 900}, true, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<int64_t> presses;
        for (const int64_t ms : r.presses_ms) presses.push_back(ms * MS);
        Terminal terminal(0);
        ASSERT_TRUE(terminal.ready());
        const Watched w = watched_run(terminal, presses);
        EXPECT_EQ(w.status, 255);
        EXPECT_EQ(w.out, r.at_once ? "" : doubling_output(WATCHED_STEPS));
        const std::vector<std::string> lines = drawn_lines(w.shown);
        EXPECT_EQ(lines.size(), r.lines) << w.shown;
        // the note first, so that a narrow terminal shows it too
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind("network: press Ctrl-C again to stop now; ", 0), 0u) << line;
        }
        EXPECT_TRUE(ends_erased(w.shown)) << w.shown;
    }
}

// A stop with a message on standard output, which is the same terminal:
// the line is erased just before the message and not drawn again.  (A full
// disk: network.out's one write at the close fails.)
TEST(WatchedRun, LineErasedBeforeTheMessage) {
    Terminal terminal(0);
    ASSERT_TRUE(terminal.ready());
    const Watched w = watched_run(terminal, {}, true);
    EXPECT_EQ(w.status, 101);
    const size_t message = w.shown.find("Runtime error 101 at 0000:");
    ASSERT_NE(message, std::string::npos) << w.shown;
    ASSERT_GE(message, 4u);
    EXPECT_EQ(w.shown.compare(message - 4, 4, ERASE_LINE), 0) << w.shown;
    EXPECT_EQ(full_lines(w.shown.substr(0, message)).size(), 4u) << w.shown;
    EXPECT_EQ(w.shown.find("network: ", message), std::string::npos) << w.shown;
}

// With no terminal to draw on, the break keys change nothing but the
// status: the run goes to its end, nothing is drawn, and the clock is
// never read for the line.
TEST(UnwatchedRun, BreakKeysChangeNothing) {
    struct Row {
        const char* label;
        std::vector<int64_t> presses_ms;
        int status;
    };
    const Row rows[] = {
        {"no break key", {}, 0},
        {"two break keys 0.6 s apart", {300, 900}, 255},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        const std::string errors = dir.file("stderr");
        write_file(errors, "");
        const int file = ::open(errors.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        std::vector<int64_t> presses;
        for (const int64_t ms : r.presses_ms) presses.push_back(ms * MS);
        {
            WatchedPlatform os(file, presses);
            os.put_file("network.inp", doubling_input(WATCHED_STEPS));
            EXPECT_EQ(run_program(os).status, r.status);
            EXPECT_EQ(os.file("network.out"), doubling_output(WATCHED_STEPS));
            EXPECT_EQ(os.clock_reads, 0);
        }
        ::close(file);
        EXPECT_EQ(read_file(errors), "");
    }
}

// ---- the built program on the real clock ----

// The second break key of a person at a terminal, through SIGINT and the
// monotonic clock: 0.6 s after the first it stops the run at once, as a
// stop in the search: 255, no message, network.out empty, the line erased.
TEST(WatchedRun, SecondBreakKeyStopsTheProgramAtOnce) {
    // a run far longer than the test, so that only the key ends it, however
    // fast the machine is at the moment
    const int steps = steps_lasting(120.0, seconds_per_expansion());
    Terminal terminal(0);
    ASSERT_TRUE(terminal.ready());
    LongRun run(steps, terminal);
    terminal.read_for(milliseconds(300));
    run.break_key();
    terminal.read_for(milliseconds(600));
    run.break_key();
    const double last_at = run.seconds();
    const Exit e = run.wait_end(milliseconds(60000), terminal);
    EXPECT_LT(run.seconds() - last_at, 1.5) << "the run of about 2 minutes did not stop at once";
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 255);
    EXPECT_EQ(run.console(), "");
    EXPECT_TRUE(run.out_exists());
    EXPECT_EQ(run.out(), "");
    EXPECT_TRUE(ends_erased(terminal.shown())) << terminal.shown();
}

}  // namespace
}  // namespace net::test
