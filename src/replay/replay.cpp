#include "replay/replay.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/progress_line.h"
#include "replay/job.h"
#include "replay/text.h"
#include "replay/walk.h"

namespace net::replay {

namespace {

// Jobs given out and not yet printed, per worker: room enough that one slow
// job does not hold the others up at once, and few enough that the jobs
// held in memory are a few per worker.  Each waiting job holds its
// directory open, so there are never more than MAX_WINDOW.
constexpr size_t WINDOW_PER_WORKER = 8;
constexpr size_t MAX_WINDOW = 512;

// Tasks the walk gathers before it hands them to the workers at once: one
// worker is woken for them, and each wakes the next, so the walk spends
// its time walking.
constexpr size_t HAND_OUT_BATCH = 16;

// The progress line is written again at most this often.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// The words of each verdict, in the order of Verdict: in the summary line,
// and as the outcome of a report line.
constexpr std::array<const char*, VERDICT_COUNT> SUMMARY_WORDS = {
    "matched", "differed", "without network.out", "unreadable", "not decided"};
constexpr std::array<const char*, VERDICT_COUNT> REPORT_WORDS = {
    "matched", "differed", "without-network.out", "unreadable", "not-decided"};

// The labels of the two excerpts, of one width, so the texts line up.
constexpr std::string_view STORED_LABEL = "    stored:   ";
constexpr std::string_view REPLAYED_LABEL = "    replayed: ";
constexpr std::string_view ELLIPSIS = "...";

bool in_shard(const std::string& path, const Shard& shard) {
    return fnv1a_64(path) % shard.parts == shard.part - 1;
}

// The counts of the verdicts so far.
struct Tally {
    std::array<uint64_t, VERDICT_COUNT> count{};

    uint64_t total() const {
        uint64_t sum = 0;
        for (const uint64_t n : count) sum += n;
        return sum;
    }
};

std::string summary_line(const Tally& tally) {
    std::string line;
    for (size_t i = 0; i < VERDICT_COUNT; ++i) {
        if (i > 0) line += ", ";
        line += std::to_string(tally.count[i]) + " " + SUMMARY_WORDS[i];
    }
    return line;
}

int exit_status(const Tally& tally) {
    return tally.count[size_t(Verdict::MATCHED)] == tally.total() ? EXIT_ALL_MATCHED
                                                                  : EXIT_NOT_ALL_MATCHED;
}

// One excerpt on its line: its escaped bytes in quotes, with an ellipsis
// on each side where the file goes on.
std::string excerpt_line(std::string_view label, const std::string& excerpt, uint64_t start,
                         uint64_t size) {
    std::string line(label);
    if (start > 0) line += ELLIPSIS;
    line += '"' + escape_bytes(excerpt) + '"';
    if (start + excerpt.size() < size) line += ELLIPSIS;
    return line + "\n";
}

// The column of the first differing byte on both excerpt lines: the bytes
// before it are the same in both.
size_t caret_column(const Difference& difference) {
    const size_t before = size_t(difference.offset - difference.excerpt_start);
    const std::string same = difference.stored_excerpt.substr(0, before);
    return STORED_LABEL.size() + (difference.excerpt_start > 0 ? ELLIPSIS.size() : 0) + 1 +
           escape_bytes(same).size();
}

std::string difference_block(const JobResult& result) {
    const Difference& difference = result.difference;
    std::string block = escape_bytes(result.path);
    block += ": differs at byte ";
    block += std::to_string(difference.offset);
    block += " (stored ";
    block += std::to_string(difference.stored_size);
    block += " bytes, replayed ";
    block += difference.replayed_present ? std::to_string(difference.replayed_size) + " bytes)\n"
                                         : std::string("no network.out)\n");
    block += excerpt_line(STORED_LABEL, difference.stored_excerpt, difference.excerpt_start,
                          difference.stored_size);
    if (!difference.replayed_present) return block;
    block += excerpt_line(REPLAYED_LABEL, difference.replayed_excerpt, difference.excerpt_start,
                          difference.replayed_size);
    block += std::string(caret_column(difference), ' ');
    return block + "^\n";
}

// What is printed of a result: nothing for a job that matched.
std::string result_block(const JobResult& result) {
    switch (result.verdict) {
        case Verdict::MATCHED: return {};
        case Verdict::DIFFERED: return difference_block(result);
        case Verdict::WITHOUT_OUTPUT: return escape_bytes(result.path) + ": without network.out\n";
        case Verdict::UNREADABLE:
            return escape_bytes(result.path) + ": unreadable: " + result.reason + "\n";
        case Verdict::NOT_DECIDED:
            return escape_bytes(result.path) + ": not decided: the search made " +
                   std::to_string(result.reached.expansions) +
                   " expansions, more than its budget, and would take longer\n";
    }
    return {};
}

std::string report_line(const JobResult& result) {
    const std::string offset = result.verdict == Verdict::DIFFERED
                                   ? std::to_string(result.difference.offset)
                                   : std::string("null");
    return "{\"path\":" + json_string(result.path) + ",\"outcome\":\"" +
           REPORT_WORDS[size_t(result.verdict)] + "\",\"offset\":" + offset + "}\n";
}

JobResult unreadable_directory(Found& found) {
    JobResult result;
    result.path = std::move(found.path);
    result.verdict = Verdict::UNREADABLE;
    result.reason = "directory: " + found.why;
    return result;
}

// The progress line's forms, the longest first: the counts as the summary
// line has them, then fewer words, down to the matched ones of all, each
// with the time the replay has taken.
std::vector<std::string> progress_forms(const Tally& tally, int64_t elapsed_ns) {
    char seconds[32];
    (void)std::snprintf(seconds, sizeof seconds, "%.1f s", double(elapsed_ns) / 1e9);
    const std::string matched = std::to_string(tally.count[size_t(Verdict::MATCHED)]);
    const std::string differed = std::to_string(tally.count[size_t(Verdict::DIFFERED)]);
    const std::string all = std::to_string(tally.total());
    return {summary_line(tally) + ", " + seconds,
            all + (tally.total() == 1 ? " job: " : " jobs: ") + matched + " matched, " + differed +
                " differed, " + seconds,
            matched + "/" + all + " matched, " + seconds, matched + "/" + all + ", " + seconds,
            matched + "/" + all};
}

// The printing: the blocks and the summary on out, the report lines, the
// tally, and the progress line on a terminal.  One thread at a time prints.
class Printer {
public:
    Printer(std::FILE* out, std::FILE* progress, std::FILE* report)
        : out_(out), progress_(progress), report_(report) {}

    void print(const JobResult& result);
    // The summary line; false when some output could not be written.
    bool finish();
    const Tally& tally() const { return tally_; }

private:
    void put(std::FILE* stream, const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) written_ = false;
    }
    void show_progress();
    void clear_progress();

    std::FILE* out_;
    std::FILE* progress_;  // null when standard error is no terminal
    std::FILE* report_;    // null without --report
    Tally tally_;
    bool written_ = true;
    ProgressLine line_{"network-check"};
    std::chrono::steady_clock::time_point progress_due_{};
};

void Printer::print(const JobResult& result) {
    ++tally_.count[size_t(result.verdict)];
    const std::string block = result_block(result);
    if (!block.empty()) {
        clear_progress();
        put(out_, block);
        if (progress_) (void)std::fflush(out_);
    }
    if (report_) put(report_, report_line(result));
    if (progress_ && std::chrono::steady_clock::now() >= progress_due_) show_progress();
}

void Printer::show_progress() {
    line_.draw(progress_forms(tally_, line_.elapsed_ns()));
    progress_due_ = std::chrono::steady_clock::now() + PROGRESS_INTERVAL;
}

void Printer::clear_progress() { line_.erase(); }

bool Printer::finish() {
    clear_progress();
    put(out_, summary_line(tally_) + "\n");
    if (std::fflush(out_) != 0) written_ = false;
    if (report_ && std::fclose(report_) != 0) written_ = false;
    report_ = nullptr;
    return written_;
}

// What the walk hands the workers: a job directory and its place in path
// order.
struct Task {
    uint64_t place = 0;
    Found found;
};

// The walk, the runs and the printing, side by side.  Every result takes a
// place in path order when the walk meets its directory; places are given
// out only while fewer than the window's size are given out and not yet
// printed, so the jobs in memory, waiting, running or printed, are at most
// that many.  The thread that finishes the result next in order prints it
// and those after it that are finished too, so no thread waits to print.
class Pipeline {
public:
    Pipeline(unsigned workers, Printer& printer, predict::Budget budget)
        : window_(std::min(size_t(workers) * WINDOW_PER_WORKER, MAX_WINDOW)),
          results_(window_),
          printer_(printer),
          budget_(budget) {}

    // Gives every directory of the shard its place, then lets the workers
    // end once the tasks are done.
    void walk(Walker& walker, const Shard& shard);
    // A worker's thread: runs tasks until the walk is over and none is left.
    void work();

private:
    // Hands the batch of tasks to the workers at once.
    void hand_out(std::vector<Task>& batch);
    // The next place in path order, waiting while the window is full.
    uint64_t take_place(std::vector<Task>& batch);
    // Stores a result at its place, and prints it if it is the next in order.
    void finish(uint64_t place, JobResult result);

    std::mutex mutex_;
    std::condition_variable room_;       // the walk waits for a free place
    std::condition_variable have_task_;  // the workers wait for a task
    std::deque<Task> tasks_;
    size_t window_;
    std::vector<std::optional<JobResult>> results_;  // place mod window
    uint64_t given_ = 0;
    uint64_t printed_ = 0;
    bool printing_ = false;
    bool walk_over_ = false;
    Printer& printer_;
    predict::Budget budget_;  // of each job's run
};

void Pipeline::hand_out(std::vector<Task>& batch) {
    if (batch.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        for (Task& task : batch) tasks_.push_back(std::move(task));
    }
    batch.clear();
    have_task_.notify_one();
}

uint64_t Pipeline::take_place(std::vector<Task>& batch) {
    std::unique_lock lock(mutex_);
    if (given_ - printed_ == window_) {
        // the jobs waiting in the batch may be the ones to print first
        lock.unlock();
        hand_out(batch);
        lock.lock();
        room_.wait(lock, [this] { return given_ - printed_ < window_; });
    }
    return given_++;
}

void Pipeline::walk(Walker& walker, const Shard& shard) {
    std::vector<Task> batch;
    Found found;
    while (walker.next(found)) {
        if (!in_shard(found.path, shard)) {
            release(found);
            continue;
        }
        const uint64_t place = take_place(batch);
        if (found.dir_fd < 0) {
            finish(place, unreadable_directory(found));
            continue;
        }
        batch.push_back(Task{place, std::move(found)});
        if (batch.size() == HAND_OUT_BATCH) hand_out(batch);
    }
    hand_out(batch);
    {
        const std::lock_guard lock(mutex_);
        walk_over_ = true;
    }
    have_task_.notify_all();
}

void Pipeline::work() {
    for (;;) {
        Task task;
        bool more = false;
        {
            std::unique_lock lock(mutex_);
            have_task_.wait(lock, [this] { return !tasks_.empty() || walk_over_; });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            more = !tasks_.empty();
        }
        // the walk wakes one worker for a batch; each wakes the next
        if (more) have_task_.notify_one();
        JobResult result =
            replay_job(task.found.dir_fd, std::move(task.found.path), task.found.listing, budget_);
        release(task.found);
        finish(task.place, std::move(result));
    }
}

void Pipeline::finish(uint64_t place, JobResult result) {
    std::unique_lock lock(mutex_);
    results_[place % window_] = std::move(result);
    if (printing_ || place != printed_) return;
    printing_ = true;
    std::vector<JobResult> ready;
    while (results_[printed_ % window_].has_value()) {
        // every finished result next in order, printed outside the lock
        while (std::optional<JobResult>& slot = results_[printed_ % window_]) {
            ready.push_back(std::move(*slot));
            slot.reset();
            ++printed_;
        }
        lock.unlock();
        room_.notify_one();
        for (const JobResult& next : ready) printer_.print(next);
        ready.clear();
        lock.lock();
    }
    printing_ = false;
}

// Runs the jobs in `workers` threads and the walk in this one; every
// result is printed when they end.
void run_pipeline(Walker& walker, const Options& options, unsigned workers, Printer& printer) {
    Pipeline pipeline(workers, printer, options.budget);
    std::vector<std::thread> running;
    running.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) running.emplace_back([&] { pipeline.work(); });
    pipeline.walk(walker, options.shard);
    for (std::thread& worker : running) worker.join();
}

}  // namespace

unsigned available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        // more CPUs than the set has room for: what the machine has
        return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
    }
    return std::clamp(unsigned(CPU_COUNT(&set)), 1u, MAX_JOBS);
}

int replay(const Options& options, std::FILE* out, std::FILE* err) {
    Walker walker;
    if (!walker.start(options.dir)) {
        (void)std::fprintf(err, "network-check: cannot read directory '%s': %s\n",
                           options.dir.c_str(), std::strerror(errno));
        return EXIT_TROUBLE;
    }
    std::FILE* report = nullptr;
    if (!options.report.empty() && !(report = std::fopen(options.report.c_str(), "w"))) {
        (void)std::fprintf(err, "network-check: cannot write '%s': %s\n", options.report.c_str(),
                           std::strerror(errno));
        return EXIT_TROUBLE;
    }
    Printer printer(out, isatty(fileno(err)) ? err : nullptr, report);
    const unsigned workers = options.jobs > 0 ? options.jobs : available_cpus();
    run_pipeline(walker, options, workers, printer);
    if (!printer.finish()) {
        (void)std::fprintf(err, "network-check: the results could not all be written\n");
        return EXIT_TROUBLE;
    }
    return exit_status(printer.tally());
}

}  // namespace net::replay
