// A prediction run that may not end soon.  The search can relabel a node
// every time it is offered a better value, so a small file can keep a run
// busy for hours; network-check's in-memory run therefore has a budget of
// expansions (so that its answer does not depend on the machine), and
// optionally of seconds, and says "not decided" when it runs out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/job_files.h"
#include "base/progress.h"
#include "platform/memory.h"
#include "platform/progress_line.h"
#include "run/run.h"

namespace net::predict {

// The prediction run's budget of expansions.  The time it takes grows with
// the out-degree of the nodes expanded, so it is counted, not timed.
constexpr uint64_t DEFAULT_RUN_BUDGET = uint64_t{1} << 28;

struct Budget {
    uint64_t expansions = DEFAULT_RUN_BUDGET;
    double seconds = 0;  // 0: no time limit
};

// How a prediction run ended: as the program's run would, or not decided,
// with how far the search got.
struct Prediction {
    bool decided = true;
    RunResult result{0, false, Site::START_ALLOC};
    Progress reached;            // when not decided
    bool by_time_limit = false;  // when not decided: the time limit ended it, not the budget
    double seconds = 0;          // the time the prediction run took
};

// The memory platform of a prediction run: it stops the run once the search
// has used up the budget, and on a terminal shows the progress line.
class BudgetPlatform final : public MemoryPlatform {
public:
    BudgetPlatform(Budget budget, bool show_progress);

    // Ends the run (end_of_budget, base/stop.h) once the budget is used up.
    void progress(const Progress& p) override;

    // network.inp is read from the open file `file` through files, a window at
    // a time, in place of bytes held in memory, so a run costs the same
    // memory whatever the size of the file; it stays the caller's.  size:
    // the file's size when it was opened, so a small file takes a small
    // window (one that has grown since is still read to its end).
    void read_input_from(JobFiles& files, int file, uint64_t size);
    // The system's error number of the first read of that file that
    // failed; 0 when none did.
    int input_error() const { return input_.error; }

    int open_read(const char* name, Handle& handle) override;
    int read(Handle handle, uint8_t* buf, size_t size, size_t& got) override;
    int close(Handle handle) override;

    double seconds() const;
    // Where the search was when the budget ended the run, and whether the
    // time limit ended it rather than the count of expansions.
    const Progress& reached() const { return reached_; }
    bool by_time_limit() const { return by_time_limit_; }

private:
    // The file network.inp is read from, and the window of it at hand.
    struct FileInput {
        JobFiles* files = nullptr;
        int fd = -1;
        bool open = false;
        uint64_t offset = 0;  // of the window's first byte in the file
        size_t window_size = 0;
        std::vector<uint8_t> window;
        size_t used = 0;  // bytes of the window handed out
        int error = 0;
    };
    int refill();

    FileInput input_;
    Budget budget_;
    ProgressLine line_;
    bool show_;
    int64_t begun_;
    Progress reached_;
    bool by_time_limit_ = false;
};

// The whole program run in memory on the network.inp `os` holds, within the
// budget; `os` keeps the files the run leaves.
Prediction predict(BudgetPlatform& os);
// The same with `bytes` put there as network.inp first.
Prediction predict(BudgetPlatform& os, const std::string& bytes);

// The same with an observer of the run.
Prediction predict(BudgetPlatform& os, RunObserver& observer);

// "not decided: the search made N expansions, the budget of B (--budget),
// at depth D, R M expansions a second, and the run would take longer", or
// "... N expansions within the time limit of S s (--time-limit), ...".
std::string not_decided_text(const Prediction& p, const Budget& b);
// The same without the depth and the pace, for a run known only by its count
// of expansions and the bound that ended it.
std::string not_decided_text(uint64_t expansions, bool by_time_limit, const Budget& b);

}  // namespace net::predict
