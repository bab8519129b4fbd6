#include "predict/budget.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/posix.h"
#include "predict/file_bytes.h"

namespace net::predict {

namespace {
constexpr double NS_PER_SECOND = 1e9;

// network.inp's handle when it is read from a file: past any the memory
// platform hands out.
constexpr Handle FILE_INPUT_HANDLE = 1 << 30;
}  // namespace

BudgetPlatform::BudgetPlatform(Budget budget, bool show_progress)
    : budget_(budget), line_("network-check"), show_(show_progress), begun_(monotonic_ns()) {}

double BudgetPlatform::seconds() const { return double(monotonic_ns() - begun_) / NS_PER_SECOND; }

void BudgetPlatform::progress(const Progress& p) {
    const bool over_time = budget_.seconds > 0 && seconds() >= budget_.seconds;
    if (p.expansions >= budget_.expansions || over_time) {
        line_.erase();
        throw Exhausted{p, p.expansions < budget_.expansions};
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
    input_.window.clear();
    input_.used = 0;
    handle = FILE_INPUT_HANDLE;
    return 0;
}

int BudgetPlatform::refill() {
    input_.offset += input_.window.size();
    input_.used = 0;
    input_.window.resize(input_.window_size);
    size_t got = 0;
    const int err = input_.files->read_at(input_.fd, input_.offset, input_.window.data(),
                                          input_.window_size, got);
    input_.window.resize(err == 0 ? got : 0);
    if (err != 0 && input_.error == 0) input_.error = err;
    return err;
}

int BudgetPlatform::read(Handle handle, uint8_t* buf, size_t size, size_t& got) {
    if (handle != FILE_INPUT_HANDLE) return MemoryPlatform::read(handle, buf, size, got);
    got = 0;
    if (!input_.open) return ERR_INVALID_HANDLE;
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
    input_.open = false;
    return 0;
}

namespace {

template <class Run>
Prediction predict_with(BudgetPlatform& os, Run run) {
    Prediction out;
    try {
        out.result = run();
    } catch (const BudgetPlatform::Exhausted& stopped) {
        out.decided = false;
        out.reached = stopped.reached;
        out.by_time_limit = stopped.by_time_limit;
    }
    out.seconds = os.seconds();
    return out;
}

}  // namespace

Prediction predict(BudgetPlatform& os) {
    return predict_with(os, [&] { return run_program(os); });
}

Prediction predict(BudgetPlatform& os, const std::string& bytes) {
    os.put_file(INPUT_NAME, bytes);
    return predict(os);
}

Prediction predict(BudgetPlatform& os, RunObserver& observer) {
    return predict_with(os, [&] { return run_program(os, observer); });
}

std::string not_decided_text(const Prediction& p, const Budget& b) {
    char bound[96];
    if (p.by_time_limit) {
        (void)std::snprintf(bound, sizeof bound, " within the time limit of %g s (--time-limit)",
                            b.seconds);
    } else {
        (void)std::snprintf(bound, sizeof bound, ", the budget of %llu (--budget)",
                            static_cast<unsigned long long>(b.expansions));
    }
    char text[320];
    const double rate = p.seconds > 0 ? double(p.reached.expansions) / p.seconds / 1e6 : 0;
    (void)std::snprintf(text, sizeof text,
                        "not decided: the search made %llu expansions%s, at depth %d, %.1f M "
                        "expansions a second, and the run would take longer",
                        static_cast<unsigned long long>(p.reached.expansions), bound,
                        p.reached.depth, rate);
    return text;
}

}  // namespace net::predict
