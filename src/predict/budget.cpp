/*
 * Runs the program in memory under a budget of expansions and optional seconds, and turns its
 * outcome into a Prediction or the words for an undecided one. The run calls back into
 * BudgetPlatform: progress ends it when a bound is reached, and the input comes through open_read,
 * read and close, from a windowed file if read_input_from was called before the run, otherwise
 * from memory. prediction_of then reads what progress left in the platform, and the
 * not_decided_text functions put it into words.
 */
#include "predict/budget.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/posix.h"
#include "predict/file_bytes.h"

#include "base/stop.h"

namespace net::predict {

namespace {
constexpr double NS_PER_SECOND = 1e9;

// network.inp's handle when it is read from a file: past any the memory
// platform hands out.
constexpr Handle FILE_INPUT_HANDLE = 1 << 30;
}  // namespace

// The clock starts here, not at the run's start, so time spent between construction and predict
// counts against the time limit.
BudgetPlatform::BudgetPlatform(Budget budget, bool show_progress)
    : budget_(budget), line_("network-check"), show_(show_progress), begun_(monotonic_ns()) {}

double BudgetPlatform::seconds() const { return double(monotonic_ns() - begun_) / NS_PER_SECOND; }

void BudgetPlatform::progress(const Progress& p) {
    // With a limit of 0 seconds the clock is not read for this test.
    const bool over_time = budget_.seconds > 0 && seconds() >= budget_.seconds;
    if (p.expansions >= budget_.expansions || over_time) {
        line_.erase();
        // Stored before end_of_budget, because prediction_of reads both fields after the run has
        // ended. If both bounds are reached at the same call, the expansions count as the cause:
        // 100 made of a budget of 100 gives false even when over time.
        reached_ = p;
        by_time_limit_ = p.expansions < budget_.expansions;
        end_of_budget();
    }
    if (show_) line_.update(p, nullptr, monotonic_ns());
}

void BudgetPlatform::read_input_from(JobFiles& files, int file, uint64_t size) {
    input_ = FileInput{};
    input_.files = &files;
    input_.fd = file;
    // a byte more than the file, so its end is seen in the first read
    input_.window_size = size_t(std::clamp<uint64_t>(size + 1, PIECE, INPUT_WINDOW));
}

int BudgetPlatform::open_read(const char* name, Handle& handle) {
    if (!input_.files || std::string_view(name) != INPUT_NAME)
        return MemoryPlatform::open_read(name, handle);
    // the program reads its input once, from the start
    input_.open = true;
    input_.offset = 0;
    // The window must be empty here: refill adds its size to offset, so a leftover window would
    // make the first read start past byte 0.
    input_.window.clear();
    input_.used = 0;
    handle = FILE_INPUT_HANDLE;
    return 0;
}

int BudgetPlatform::refill() {
    // Steps past the old window, so this must come before the resize. After a full window of 65536
    // bytes at offset 0, the next read is at 65536.
    input_.offset += input_.window.size();
    input_.used = 0;
    input_.window.resize(input_.window_size);
    size_t got = 0;
    const int err = input_.files->read_at(input_.fd, input_.offset, input_.window.data(),
                                          input_.window_size, got);
    // A failed read or the end of the file leaves the window empty, so a further refill adds 0 and
    // tries the same offset again.
    input_.window.resize(err == 0 ? got : 0);
    if (err != 0 && input_.error == 0) input_.error = err;
    return err;
}

int BudgetPlatform::read(Handle handle, uint8_t* buf, size_t size, size_t& got) {
    if (handle != FILE_INPUT_HANDLE) return MemoryPlatform::read(handle, buf, size, got);
    got = 0;
    if (!input_.open) return ERR_INVALID_HANDLE;
    // Refills only once the window is used up, so a read can return fewer bytes than asked: with
    // 10 left and 512 wanted, got is 10.
    if (input_.used == input_.window.size()) {
        if (const int err = refill()) return program_error(err, false);
    }
    got = std::min(size, input_.window.size() - input_.used);
    std::copy_n(input_.window.data() + input_.used, got, buf);
    input_.used += got;
    return 0;
}

int BudgetPlatform::close(Handle handle) {
    if (handle != FILE_INPUT_HANDLE) return MemoryPlatform::close(handle);
    if (!input_.open) return ERR_INVALID_HANDLE;
    // Only the handle is closed; the caller's file stays open and can be read again through
    // open_read.
    input_.open = false;
    return 0;
}

namespace {

Prediction prediction_of(const BudgetPlatform& os, const RunResult& result) {
    Prediction out;
    out.result = result;
    if (result.out_of_budget) {
        out.decided = false;
        out.reached = os.reached();
        out.by_time_limit = os.by_time_limit();
    }
    out.seconds = os.seconds();
    return out;
}

}  // namespace

Prediction predict(BudgetPlatform& os) { return prediction_of(os, run_program(os)); }

Prediction predict(BudgetPlatform& os, const std::string& bytes) {
    // Has no effect on the input after read_input_from, as open_read prefers the file.
    os.put_file(INPUT_NAME, bytes);
    return predict(os);
}

Prediction predict(BudgetPlatform& os, RunObserver& observer) {
    return prediction_of(os, run_program(os, observer));
}

namespace {

std::string made_words(uint64_t expansions) {
    return "not decided: the search made " + std::to_string(expansions) + " expansions";
}

// The bound that ended the run, and the option that sets it.
std::string bound_words(bool by_time_limit, const Budget& b) {
    char bound[96];
    if (by_time_limit) {
        (void)std::snprintf(bound, sizeof bound, " within the time limit of %g s (--time-limit)",
                            b.seconds);
    } else {
        (void)std::snprintf(bound, sizeof bound, ", the budget of %llu (--budget)",
                            static_cast<unsigned long long>(b.expansions));
    }
    return bound;
}

constexpr char LONGER_WORDS[] = ", and the run would take longer";

}  // namespace

std::string not_decided_text(const Prediction& p, const Budget& b) {
    char pace[96];
    // Millions a second, with 0 for a run too short to time: 50000000 expansions in 4 s give 12.5.
    const double rate = p.seconds > 0 ? double(p.reached.expansions) / p.seconds / 1e6 : 0;
    (void)std::snprintf(pace, sizeof pace, ", at depth %d, %.1f M expansions a second",
                        p.reached.depth, rate);
    return made_words(p.reached.expansions) + bound_words(p.by_time_limit, b) + pace + LONGER_WORDS;
}

std::string not_decided_text(uint64_t expansions, bool by_time_limit, const Budget& b) {
    return made_words(expansions) + bound_words(by_time_limit, b) + LONGER_WORDS;
}

}  // namespace net::predict
