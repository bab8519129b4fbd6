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
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/progress_line.h"
#include "platform/stop_signals.h"
#include "replay/job.h"
#include "replay/report.h"
#include "replay/report_file.h"
#include "replay/resume.h"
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

constexpr double NS_PER_SECOND = 1e9;

// The progress line is written again at most this often.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// The labels of the two excerpts, of one width, so the texts line up.
constexpr std::string_view STORED_LABEL = "    stored:   ";
constexpr std::string_view REPLAYED_LABEL = "    replayed: ";
constexpr std::string_view ELLIPSIS = "...";

bool in_shard(const std::string& path, const Shard& shard) {
    return shard_hash(path) % shard.parts == shard.part - 1;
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

// "the run stopped with 201 at 0858"
std::string stop_text(const RunResult& run) {
    std::string text = "the run stopped with " + std::to_string(run.status);
    return run.message ? text + " at " + place_text(run.site) : text;
}

// The replayed side of a difference: the excerpt and the caret, or what
// the run left when that is nothing; a run that stopped says so.
std::string replayed_lines(const JobResult& result) {
    const Difference& difference = result.difference;
    const bool stopped = result.run.status != 0;
    if (stopped && (!difference.replayed_present || difference.replayed_size == 0)) {
        return std::string(REPLAYED_LABEL) + stop_text(result.run) + ", leaving " +
               (difference.replayed_present ? "network.out empty\n" : "no network.out\n");
    }
    if (!difference.replayed_present) return {};
    std::string lines = excerpt_line(REPLAYED_LABEL, difference.replayed_excerpt,
                                     difference.excerpt_start, difference.replayed_size);
    lines += std::string(caret_column(difference), ' ') + "^\n";
    if (stopped) lines += std::string(STORED_LABEL.size(), ' ') + stop_text(result.run) + "\n";
    return lines;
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
    return block + replayed_lines(result);
}

// "not decided: ..." naming the bound that ended the run.
std::string not_decided_block(const JobResult& result, const predict::Budget& budget) {
    std::string block = escape_bytes(result.path) + ": not decided: the search made " +
                        std::to_string(result.reached.expansions) + " expansions";
    if (result.by_time_limit) {
        char seconds[32];
        (void)std::snprintf(seconds, sizeof seconds, "%g", budget.seconds);
        block += std::string(" within the time limit of ") + seconds + " s (--time-limit)";
    } else {
        block += ", the budget of " + std::to_string(budget.expansions) + " (--budget)";
    }
    return block + ", and the run would take longer\n";
}

// What is printed of a result: nothing for a job that matched.
std::string result_block(const JobResult& result, const predict::Budget& budget) {
    switch (result.verdict) {
        case Verdict::MATCHED: return {};
        case Verdict::DIFFERED: return difference_block(result);
        case Verdict::WITHOUT_OUTPUT: return escape_bytes(result.path) + ": without network.out\n";
        case Verdict::UNREADABLE:
            return escape_bytes(result.path) + ": unreadable: " + result.reason + "\n";
        case Verdict::NOT_DECIDED: return not_decided_block(result, budget);
    }
    return {};
}

JobResult unreadable_directory(Found& found) {
    JobResult result;
    result.path = std::move(found.path);
    result.verdict = Verdict::UNREADABLE;
    result.reason = "directory: " + found.why;
    return result;
}

// A stop at once waits this long for a line being printed to be whole.
constexpr std::chrono::milliseconds STOP_AT_ONCE_WAIT{200};

// A job running longer than this is named on the progress line.
constexpr int64_t LONG_JOB_NS = 60 * int64_t(NS_PER_SECOND);

// The progress line is drawn again this often while no job is printed, so
// that it goes on counting the time, and names a long job, while one job
// holds up the printing of those after it.
constexpr std::chrono::milliseconds PROGRESS_TICK{250};

// A job being run, and since when on the replay's clock.
struct Running {
    std::string path;
    int64_t since = 0;
};

// "PATH running for N s"
std::string running_text(const Running& job, int64_t now) {
    return escape_bytes(job.path) + " running for " +
           std::to_string((now - job.since) / int64_t(NS_PER_SECOND)) + " s";
}

// The progress line's forms, the longest first: the counts as the summary
// line has them, then fewer words, down to the matched ones of all, each
// with the time the replay has taken; with a note (a long job), each form
// with the note first, then each without.
std::vector<std::string> progress_forms(const Tally& tally, int64_t elapsed_ns,
                                        const std::string& note) {
    char seconds[32];
    (void)std::snprintf(seconds, sizeof seconds, "%.1f s", double(elapsed_ns) / 1e9);
    const std::string matched = std::to_string(tally.count[size_t(Verdict::MATCHED)]);
    const std::string differed = std::to_string(tally.count[size_t(Verdict::DIFFERED)]);
    const std::string all = std::to_string(tally.total());
    const std::vector<std::string> plain = {
        summary_line(tally) + ", " + seconds,
        all + (tally.total() == 1 ? " job: " : " jobs: ") + matched + " matched, " + differed +
            " differed, " + seconds,
        matched + "/" + all + " matched, " + seconds, matched + "/" + all + ", " + seconds,
        matched + "/" + all};
    std::vector<std::string> forms;
    if (!note.empty())
        for (const std::string& form : plain)
            forms.push_back(std::string(form).append("; ").append(note));
    forms.insert(forms.end(), plain.begin(), plain.end());
    return forms;
}

// The printing: the blocks and the summary on out, the report lines, the
// tally, and the progress line on a terminal.  One thread at a time prints;
// a stop at once waits for the line being printed.  Each block is flushed
// and each report line written as the job is printed, so whatever stops
// the process finds whole lines only.  Once a report line cannot be
// written, no other is.
class Printer {
public:
    // json: no blocks, and the summary as one JSON object.  The progress
    // line is drawn on err when err is a terminal.
    Printer(std::FILE* out, std::FILE* err, ReportWriter* report, predict::Budget budget, bool json)
        : out_(out),
          line_("network-check", fileno(err), monotonic_ns()),
          report_(report),
          budget_(budget),
          json_(json) {}

    // The report's first line, in a new report.
    void begin_report(const RunKey& run) { put_report(header_line(run)); }
    // The jobs a report to go on from lists, as if printed.
    void take(const Tally& taken) { tally_.add(taken); }

    void print(const JobResult& result);
    // Whether the progress line is drawn: err is a terminal.
    bool watched() const { return line_.watched(); }
    // The progress line drawn again, naming the job that has run longest
    // when it has run longer than LONG_JOB_NS at now.
    void tick(const std::optional<Running>& longest, int64_t now);
    // The report's end line when with_end, and the report closed.
    void close_report(bool with_end);
    // The summary line, or object, of the run with its exit status; not
    // whole: why the run is not counted whole (empty when it is).  The
    // error of the first block or summary that could not be written, or 0.
    int print_summary(int status, const std::string& not_whole, double seconds);
    const Tally& tally() const { return tally_; }
    // Whether a report line could not be written: the run starts no new job.
    bool report_failed();
    // Erases the progress line and ends the process with status at once,
    // once no line is half printed.
    [[noreturn]] void stop_at_once(int status);

private:
    // The text on out, flushed.
    void put_out(const std::string& text) {
        if ((std::fwrite(text.data(), 1, text.size(), out_) != text.size() ||
             std::fflush(out_) != 0) &&
            out_error_ == 0)
            out_error_ = errno != 0 ? errno : EIO;
    }
    // The writer keeps the error of a line that could not be written.
    void put_report(const std::string& line) { (void)report_->put(line); }
    void show_progress();
    void clear_progress();

    std::timed_mutex mutex_;
    std::FILE* out_;
    ProgressLine line_;
    ReportWriter* report_;    // null without --report
    predict::Budget budget_;  // of each job's run
    bool json_;
    Tally tally_;
    int out_error_ = 0;
    std::chrono::steady_clock::time_point progress_due_{};
};

void Printer::print(const JobResult& result) {
    const std::lock_guard lock(mutex_);
    ++tally_.count[size_t(result.verdict)];
    const std::string block = json_ ? std::string() : result_block(result, budget_);
    if (!block.empty()) {
        clear_progress();
        put_out(block);
    }
    if (report_) put_report(job_line(result));
    if (line_.watched() && std::chrono::steady_clock::now() >= progress_due_) show_progress();
}

void Printer::tick(const std::optional<Running>& longest, int64_t now) {
    const std::lock_guard lock(mutex_);
    const bool long_job = longest && now - longest->since > LONG_JOB_NS;
    line_.draw(progress_forms(tally_, line_.elapsed_ns(),
                              long_job ? running_text(*longest, now) : std::string()));
    progress_due_ = std::chrono::steady_clock::now() + PROGRESS_INTERVAL;
}

bool Printer::report_failed() {
    const std::lock_guard lock(mutex_);
    return report_ && report_->error() != 0;
}

void Printer::show_progress() {
    line_.draw(progress_forms(tally_, line_.elapsed_ns(), {}));
    progress_due_ = std::chrono::steady_clock::now() + PROGRESS_INTERVAL;
}

void Printer::clear_progress() { line_.erase(); }

void Printer::close_report(bool with_end) {
    const std::lock_guard lock(mutex_);
    if (!report_) return;
    if (with_end) put_report(end_line(tally_));
    (void)report_->close();  // its error is the report's to tell
    report_ = nullptr;
}

int Printer::print_summary(int status, const std::string& not_whole, double seconds) {
    const std::lock_guard lock(mutex_);
    clear_progress();
    put_out(json_ ? summary_object(tally_, status, not_whole, seconds)
                  : summary_line(tally_) + (not_whole.empty() ? "" : ", " + not_whole) + "\n");
    return out_error_;
}

void Printer::stop_at_once(int status) {
    // a printer that hangs on a full pipe does not keep the process alive
    if (mutex_.try_lock_for(STOP_AT_ONCE_WAIT)) {
        clear_progress();
    }
    _exit(status);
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
//
// Asked to stop, it starts no new job: the walk ends, the jobs not yet
// started are let go, the jobs running finish, and the results are printed
// up to the first job let go, so what is printed is always the start of
// the whole in path order.
class Pipeline {
public:
    // clock: the replay's, on which each job's start is taken.
    Pipeline(unsigned workers, Printer& printer, predict::Budget budget, ReportFiles& clock)
        : window_(std::min(size_t(workers) * WINDOW_PER_WORKER, MAX_WINDOW)),
          results_(window_),
          printer_(printer),
          budget_(budget),
          clock_(clock) {}

    // Gives every directory of the shard its place, then lets the workers
    // end once the tasks are done.  The jobs the report to go on from lists
    // are not run again (resume; null for a new report); false when the
    // walk and that report part ways, and then no job was run.
    bool walk(Walker& walker, const Shard& shard, ResumeCheck* resume);
    // After the walk: the jobs it found in the whole tree, of every shard.
    uint64_t found() const { return found_; }
    // The job that has been running longest, if any is.
    std::optional<Running> longest_running();
    // A worker's thread: runs tasks until the walk is over and none is left.
    void work();
    // Starts no new job from now on.
    void stop();
    // After the workers have ended: whether a stop came before the end.
    bool stopped();
    // Whether a stop was asked for.
    bool stopping();

private:
    // Hands the batch of tasks to the workers at once.
    void hand_out(std::vector<Task>& batch);
    // The next place in path order, waiting while the window is full;
    // nullopt once asked to stop.
    std::optional<uint64_t> take_place(std::vector<Task>& batch);
    // Stores a result at its place, and prints it if it is the next in order.
    void finish(uint64_t place, JobResult result);
    void end_walk();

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
    bool stopping_ = false;
    bool ended_ = false;  // every place given out was printed at the walk's end
    uint64_t found_ = 0;
    std::map<uint64_t, Running> running_;  // by place
    Printer& printer_;
    predict::Budget budget_;  // of each job's run
    ReportFiles& clock_;
};

std::optional<Running> Pipeline::longest_running() {
    const std::lock_guard lock(mutex_);
    std::optional<Running> longest;
    for (const auto& [place, job] : running_)
        if (!longest || job.since < longest->since) longest = job;
    return longest;
}

void release_all(std::vector<Task>& tasks) {
    for (Task& task : tasks) release(task.found);
    tasks.clear();
}

void Pipeline::hand_out(std::vector<Task>& batch) {
    if (batch.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        if (!stopping_) {
            for (Task& task : batch) tasks_.push_back(std::move(task));
            batch.clear();
        }
    }
    release_all(batch);
    have_task_.notify_one();
}

std::optional<uint64_t> Pipeline::take_place(std::vector<Task>& batch) {
    std::unique_lock lock(mutex_);
    if (given_ - printed_ == window_ && !stopping_) {
        // the jobs waiting in the batch may be the ones to print first
        lock.unlock();
        hand_out(batch);
        lock.lock();
        room_.wait(lock, [this] { return given_ - printed_ < window_ || stopping_; });
    }
    if (stopping_) return std::nullopt;
    return given_++;
}

bool Pipeline::walk(Walker& walker, const Shard& shard, ResumeCheck* resume) {
    std::vector<Task> batch;
    Found found;
    bool parted = false;
    while (walker.next(found)) {
        ++found_;
        if (!in_shard(found.path, shard)) {
            release(found);
            continue;
        }
        const ResumeCheck::Step step = resume ? resume->step(found.path) : ResumeCheck::NEW;
        if (step != ResumeCheck::NEW) release(found);
        if (step == ResumeCheck::TAKEN) continue;
        if (step == ResumeCheck::PARTED) {
            parted = true;
            break;
        }
        const std::optional<uint64_t> place = take_place(batch);
        if (!place) {
            release(found);
            break;
        }
        if (found.dir_fd < 0) {
            finish(*place, unreadable_directory(found));
            continue;
        }
        batch.push_back(Task{*place, std::move(found)});
        if (batch.size() == HAND_OUT_BATCH) hand_out(batch);
    }
    hand_out(batch);
    end_walk();
    // a stop leaves the rest of the walk, and of the report, unseen
    return !parted && (stopping() || !resume || resume->finish());
}

bool Pipeline::stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void Pipeline::end_walk() {
    {
        const std::lock_guard lock(mutex_);
        walk_over_ = true;
    }
    have_task_.notify_all();
}

void Pipeline::stop() {
    std::vector<Task> let_go;
    {
        const std::lock_guard lock(mutex_);
        if (ended_) return;
        stopping_ = true;
        for (Task& task : tasks_) let_go.push_back(std::move(task));
        tasks_.clear();
    }
    release_all(let_go);
    room_.notify_all();
    have_task_.notify_all();
}

bool Pipeline::stopped() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    return stopping_;
}

void Pipeline::work() {
    for (;;) {
        Task task;
        bool more = false;
        {
            std::unique_lock lock(mutex_);
            have_task_.wait(lock, [this] { return !tasks_.empty() || walk_over_ || stopping_; });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            more = !tasks_.empty();
            running_[task.place] = Running{task.found.path, clock_.now_ns()};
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
    running_.erase(place);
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
        if (printer_.report_failed()) stop();
        lock.lock();
    }
    printing_ = false;
}

// On a terminal, the progress line drawn again every PROGRESS_TICK from a
// thread of its own until end().
class Ticker {
public:
    Ticker(Printer& printer, Pipeline& pipeline, ReportFiles& clock) {
        if (printer.watched())
            thread_ = std::thread(&Ticker::run, this, &printer, &pipeline, &clock);
    }
    ~Ticker() { end(); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void end() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run(Printer* printer, Pipeline* pipeline, ReportFiles* clock) {
        std::unique_lock lock(mutex_);
        while (!woken_.wait_for(lock, PROGRESS_TICK, [this] { return ended_; })) {
            lock.unlock();
            printer->tick(pipeline->longest_running(), clock->now_ns());
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool ended_ = false;
    std::thread thread_;
};

// How the pipeline ended.
struct Ran {
    bool stopped = false;  // a stop request, or a report line not written, ended it early
    bool parted = false;   // the walk and the report to go on from part ways
    uint64_t found = 0;    // the jobs of the whole tree the walk found
};

// Runs the jobs in `workers` threads and the walk in this one, until every
// result is printed or a stop request ends it early.  SIGINT and SIGTERM
// ask it to stop; a second request ends the process at once with the
// status of the first.
Ran run_pipeline(Walker& walker, const Options& options, const predict::Budget& budget,
                 ResumeCheck* resume, Printer& printer, ReportFiles& clock, int& stop_signal) {
    const unsigned workers = options.jobs > 0 ? options.jobs : available_cpus();
    Pipeline pipeline(workers, printer, budget, clock);
    const StopSignals signals([&](int first_signal, bool at_once) {
        if (at_once) printer.stop_at_once(stopped_by_status(first_signal));
        stop_signal = first_signal;
        pipeline.stop();
    });
    std::vector<std::thread> running;
    running.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) running.emplace_back([&] { pipeline.work(); });
    Ticker ticker(printer, pipeline, clock);
    Ran ran;
    ran.parted = !pipeline.walk(walker, options.shard, resume);
    for (std::thread& worker : running) worker.join();
    ticker.end();
    ran.stopped = pipeline.stopped();
    ran.found = pipeline.found();
    return ran;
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

namespace {

int trouble(std::FILE* err, const std::string& why) {
    (void)std::fprintf(err, "network-check: %s\n", why.c_str());
    return EXIT_TROUBLE;
}

// The report, open and locked, and with --resume what it holds, checked;
// its run, the budget named there when none is given.  false with why when
// it cannot be opened, read, or is not a report of this run; the report is
// then left as it was.
bool open_report(ReportFiles& files, const Options& options, OpenedReport& opened, Resumed& resumed,
                 RunKey& run, std::string& why) {
    if (!open_report_file(files, options.report, true, opened, why)) return false;
    if (!options.resume) return true;
    if (read_resumed(files, opened.file, options.report, &run, resumed, why) != ResumeRead::READ)
        return false;
    if (!resumed.has_header) return true;
    if (!options.budget_given) {
        run.budget = resumed.run.budget;  // the run goes on as it began
        return true;
    }
    why = other_budget(resumed.run.budget, run.budget);
    if (!why.empty()) why = escape_bytes(options.report) + ":1: " + why;
    return why.empty();
}

// What the end of a run tells: the status and the message on err.
int ending(const Ran& ran, const Options& options, const Printer& printer,
           const ReportWriter* report, int stop_signal, std::FILE* err) {
    if (report && report->error() != 0)
        return trouble(err, "cannot write '" + escape_bytes(options.report) +
                                "': " + std::strerror(report->error()));
    if (ran.stopped) return stopped_by_status(stop_signal);
    if (ran.found == 0) return trouble(err, "no job under '" + escape_bytes(options.dir) + "'");
    return exit_status(printer.tally());
}

// The replay once its report is open (file, -1 for none) and its walk has
// begun: the jobs, the report's end, the summary; the exit status.
int replay_from(const Options& options, ReportFiles& files, int file, const Resumed& resumed,
                const RunKey& run, Walker& walker, std::FILE* out, std::FILE* err) {
    const int64_t begun = files.now_ns();
    std::optional<ReportWriter> report;
    if (file >= 0) report.emplace(files, file, resumed.whole_bytes);
    Printer printer(out, err, report ? &*report : nullptr, run.budget, options.json);
    if (options.resume && !options.json)
        (void)std::fprintf(out, "%llu jobs taken from the report %s\n",
                           static_cast<unsigned long long>(resumed.tally.total()),
                           escape_bytes(options.report).c_str());
    printer.take(resumed.tally);
    if (report && !resumed.has_header) printer.begin_report(run);
    ResumeCheck check(files, file, options.report, resumed);
    int stop_signal = 0;
    const Ran ran = printer.report_failed() ? Ran{true, false, 0}
                                            : run_pipeline(walker, options, run.budget,
                                                           options.resume ? &check : nullptr,
                                                           printer, files, stop_signal);
    if (ran.parted) {
        printer.close_report(false);  // nothing was written: the report is as it was
        return trouble(err, check.why());
    }
    printer.close_report(!resumed.ended && !ran.stopped);
    const int status = ending(ran, options, printer, report ? &*report : nullptr, stop_signal, err);
    const std::string not_whole =
        ran.stopped ? "interrupted after " + std::to_string(printer.tally().total()) + " jobs"
                    : std::string();
    const double seconds = double(files.now_ns() - begun) / NS_PER_SECOND;
    const int out_error = printer.print_summary(status, not_whole, seconds);
    if (out_error != 0 && status != EXIT_TROUBLE)
        return trouble(err, std::string("cannot write the results to standard output: ") +
                                std::strerror(out_error));
    return status;
}

}  // namespace

int replay(const Options& options, ReportFiles& files, std::FILE* out, std::FILE* err) {
    RunKey run{options.dir, options.shard, options.budget};
    Resumed resumed;
    OpenedReport opened;
    std::string why;
    if (!options.report.empty() && !open_report(files, options, opened, resumed, run, why)) {
        if (opened.file >= 0) (void)files.close(opened.file);  // nothing written
        return trouble(err, why);
    }
    if (!opened.warning.empty()) (void)trouble(err, opened.warning);  // and go on
    Walker walker;
    if (!walker.start(options.dir)) {
        const int cause = errno;
        if (opened.file >= 0) (void)files.close(opened.file);  // nothing written
        return trouble(err, "cannot read directory '" + escape_bytes(options.dir) +
                                "': " + std::strerror(cause));
    }
    return replay_from(options, files, opened.file, resumed, run, walker, out, err);
}

}  // namespace net::replay
