#include "replay/replay.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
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

// Jobs handed out and not yet taken by a worker, per worker: enough that
// no worker waits for the walk.
constexpr size_t TASKS_PER_WORKER = 64;

// A job that ran short of descriptors or memory with no other job running
// is tried again after a pause (Options::shortage_pause), up to
// SHORTAGE_TRIES times in a row before the replay gives up.
constexpr int SHORTAGE_TRIES = 50;

// Tasks the walk gathers before it hands them to the workers at once: one
// worker is woken for them, and each wakes the next, so the walk spends
// its time walking.
constexpr size_t HAND_OUT_BATCH = 16;

// Results the printing takes from the window at a time, into a batch that
// is made once: a slow job that held up thousands of others lets them go
// a batch at a time, so no thread's heap grows by the window's size.
constexpr size_t PRINT_BATCH = 64;

constexpr double NS_PER_SECOND = 1e9;

// The progress line is written again at most this often.
constexpr int64_t PROGRESS_INTERVAL_NS = int64_t(NS_PER_SECOND) / 10;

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

// "not decided: ..." naming the bound that ended the run, or that kept a
// job from being run.
std::string not_decided_block(const JobResult& result, const RunKey& run) {
    if (result.needed_memory > 0)
        return escape_bytes(result.path) + ": not decided: its run would take up to " +
               std::to_string(result.needed_memory) + " bytes, more than the bound of " +
               std::to_string(run.job_memory) + " bytes a job (--job-memory)\n";
    return escape_bytes(result.path) + ": " +
           predict::not_decided_text(result.reached.expansions, result.by_time_limit, run.budget) +
           "\n";
}

// What is printed of a result: nothing for a job that matched.
std::string result_block(const JobResult& result, const RunKey& run) {
    switch (result.verdict) {
        case Verdict::MATCHED: return {};
        case Verdict::DIFFERED: return difference_block(result);
        case Verdict::WITHOUT_OUTPUT: return escape_bytes(result.path) + ": without network.out\n";
        case Verdict::UNREADABLE:
            return escape_bytes(result.path) + ": unreadable: " + result.reason + "\n";
        case Verdict::NOT_DECIDED: return not_decided_block(result, run);
    }
    return {};
}

JobResult unreadable_directory(const Found& found) {
    JobResult result;
    result.path = found.path;
    result.verdict = Verdict::UNREADABLE;
    result.reason = "directory: " + found.why;
    return result;
}

// A stop tries the printer's lock this many times, this long apart, while
// it waits for a line being printed to be whole (about 200 ms in all).
constexpr int LOCK_TRIES = 200;
constexpr std::chrono::milliseconds LOCK_RETRY{1};

// "7 s to go", "12 min to go": the time the jobs left take at the rate
// of those done so far in this run.
std::string time_to_go(int64_t elapsed_ns, uint64_t done, uint64_t left) {
    if (done == 0) return {};
    const double seconds = double(elapsed_ns) / 1e9 * double(left) / double(done);
    char text[48];
    if (seconds < 120) {
        (void)std::snprintf(text, sizeof text, ", %.0f s to go", seconds);
    } else {
        (void)std::snprintf(text, sizeof text, ", %.0f min to go", seconds / 60);
    }
    return text;
}

// What the progress line knows besides the tally: the jobs of the whole
// run once the walk that counts them has ended (0 until then), and those
// taken from a report gone on from.
struct Outlook {
    uint64_t total = 0;
    uint64_t taken = 0;
};

// The progress line's forms, the longest first: the counts as the summary
// line has them, then fewer words, down to the matched ones of all, each
// with the time the replay has taken and, once the total is known, the
// time to go.
std::vector<std::string> progress_forms(const Tally& tally, int64_t elapsed_ns,
                                        const Outlook& outlook) {
    char seconds[32];
    (void)std::snprintf(seconds, sizeof seconds, "%.1f s", double(elapsed_ns) / 1e9);
    const std::string matched = std::to_string(tally.count[size_t(Verdict::MATCHED)]);
    const std::string differed = std::to_string(tally.count[size_t(Verdict::DIFFERED)]);
    const uint64_t done = tally.total();
    const std::string all = std::to_string(done);
    if (outlook.total == 0 || outlook.total < done) {
        return {summary_line(tally) + ", " + seconds,
                all + (done == 1 ? " job: " : " jobs: ") + matched + " matched, " + differed +
                    " differed, " + seconds,
                matched + "/" + all + " matched, " + seconds, matched + "/" + all + ", " + seconds,
                matched + "/" + all};
    }
    const std::string done_of_all = all + "/" + std::to_string(outlook.total);
    const std::string to_go =
        time_to_go(elapsed_ns, done - std::min(done, outlook.taken), outlook.total - done);
    return {summary_line(tally) + ", " + done_of_all + " jobs, " + seconds + to_go,
            done_of_all + " jobs: " + matched + " matched, " + differed + " differed, " + seconds +
                to_go,
            done_of_all + " jobs, " + matched + " matched, " + seconds + to_go,
            done_of_all + ", " + seconds + to_go,
            done_of_all + ", " + seconds,
            done_of_all};
}

// The progress line's forms while the replay stops: how many jobs it
// waits for, and how to stop it at once.
std::vector<std::string> stopping_forms(int signal, size_t in_flight) {
    const std::string again =
        signal == SIGINT ? "Ctrl-C again stops now" : "a second request stops now";
    const std::string jobs = std::to_string(in_flight) + (in_flight == 1 ? " job" : " jobs");
    return {"stopping after the " + jobs + " running; " + again,
            "stopping after " + jobs + "; " + again, "stopping; " + again,
            signal == SIGINT ? "stopping; ^C: at once" : "stopping", "stopping"};
}

// A word of a shell command: as it is when nothing in it is special to the
// shell, else in single quotes.
std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./,:=+-@%", c);
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that goes on from the report of this run: the tree, its
// shard and its budget, as the report's first line names them.
std::string resume_command(const Options& options) {
    std::string command = "network-check --replay " + shell_word(options.dir);
    if (options.shard.parts > 1)
        command += " --shard " + std::to_string(options.shard.part) + "/" +
                   std::to_string(options.shard.parts);
    // without them, a resume goes on under the budget the report names
    if (options.budget_given && options.budget.expansions != NO_EXPANSION_BUDGET)
        command += " --budget " + std::to_string(options.budget.expansions);
    if (options.budget_given && options.budget.seconds > 0) {
        char seconds[32];
        (void)std::snprintf(seconds, sizeof seconds, "%g", options.budget.seconds);
        command += std::string(" --time-limit ") + seconds;
    }
    if (options.job_memory > 0) command += " --job-memory " + std::to_string(options.job_memory);
    return command + " --resume " + shell_word(options.report);
}

// The printing: the blocks and the summary on out, the report lines, the
// tally, and the progress line on a terminal.  One thread at a time prints;
// a stop at once waits for the line being printed.  Each block is flushed
// and each report line written as the job is printed, so whatever stops
// the process finds whole lines only.
class Printer {
public:
    // resume: the command that goes on from the report, said on err when
    // the replay is stopped; empty without a report.
    // json: no blocks, and the summary as one JSON object.
    // clock: the replay's, on which the progress line is timed.
    Printer(std::FILE* out, std::FILE* err, ReportWriter* report, RunKey run, std::string resume,
            bool json, Clock& clock)
        : out_(out),
          err_(err),
          line_("network-check", fileno(err), clock.now_ns()),
          report_(report),
          run_(std::move(run)),
          resume_(std::move(resume)),
          json_(json),
          clock_(clock) {}

    // The report's first line, in a new report.
    void begin_report(const RunKey& run) { put_report(header_line(run)); }
    // The jobs a report to go on from lists, as if printed.
    void take(const Tally& taken) {
        tally_.add(taken);
        outlook_.taken = taken.total();
    }
    // The jobs of the whole run, once counted.
    void know_total(uint64_t total);
    // Says on the progress line, at once, that the replay stops after the
    // jobs in flight and how to stop it now.
    void stopping(int signal, size_t in_flight);

    void print(const JobResult& result);
    // The report's end line when with_end, and the report closed.
    void close_report(bool with_end);
    // The summary line, or object, of the run with its exit status;
    // interrupted: the replay was stopped before its end.  The error of the
    // first block or summary that could not be written, or 0.
    int print_summary(bool interrupted, int status, double seconds);
    const Tally& tally() const { return tally_; }
    // Whether a report line could not be written: the run starts no new job.
    bool report_failed();
    // Whether a progress line is shown.
    bool watched() const { return line_.watched(); }
    // The progress line drawn again, naming the job that has run longest
    // when it has run longer than LONG_JOB_NS at now.
    void tick(const std::optional<Running>& longest, int64_t now);
    // Erases the progress line, prints the summary of the jobs printed and
    // how to go on, and ends the process with status through requests at
    // once, once no line is half printed.
    void stop_at_once(int status, StopRequests& requests);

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
    bool lock_soon();
    void clear_progress();
    // The summary line of an interrupted replay, and how to go on.
    void put_interrupted_summary();

    std::mutex mutex_;
    std::FILE* out_;
    std::FILE* err_;
    ProgressLine line_;     // on standard error when it is a terminal
    ReportWriter* report_;  // null without --report
    RunKey run_;            // its budget and memory bound: of each job's run
    std::string resume_;
    bool json_;
    Clock& clock_;
    Tally tally_;
    Outlook outlook_;
    std::vector<std::string> stopping_;  // the forms of the line while stopping
    int out_error_ = 0;
    int64_t progress_due_ = 0;  // on clock_
};

void Printer::print(const JobResult& result) {
    const std::lock_guard lock(mutex_);
    ++tally_.count[size_t(result.verdict)];
    const std::string block = json_ ? std::string() : result_block(result, run_);
    if (!block.empty()) {
        clear_progress();
        put_out(block);
    }
    if (report_) put_report(job_line(result));
    if (line_.watched() && clock_.now_ns() >= progress_due_) show_progress();
}

void Printer::tick(const std::optional<Running>& longest, int64_t now) {
    const std::lock_guard lock(mutex_);
    if (!line_.watched() || !stopping_.empty()) return;  // the note of a stop stays
    std::vector<std::string> forms = progress_forms(tally_, line_.elapsed_ns(now), outlook_);
    if (longest && now - longest->since > LONG_JOB_NS) {
        // each form with the note first, then each without
        const std::string note = running_text(*longest, now);
        std::vector<std::string> noted;
        noted.reserve(forms.size());
        for (const std::string& form : forms)
            noted.push_back(std::string(form).append("; ").append(note));
        forms.insert(forms.begin(), noted.begin(), noted.end());
    }
    line_.draw(forms);
    progress_due_ = now + PROGRESS_INTERVAL_NS;
}

bool Printer::report_failed() {
    const std::lock_guard lock(mutex_);
    return report_ && report_->error() != 0;
}

void Printer::show_progress() {
    const int64_t now = clock_.now_ns();
    line_.draw(stopping_.empty() ? progress_forms(tally_, line_.elapsed_ns(now), outlook_)
                                 : stopping_);
    progress_due_ = now + PROGRESS_INTERVAL_NS;
}

void Printer::know_total(uint64_t total) {
    const std::lock_guard lock(mutex_);
    outlook_.total = total;
}

// Takes the printer's lock if it comes free within LOCK_TRIES tries. It is
// tried now and then rather than waited for in one timed wait, which the
// thread checker of the tests' build cannot follow.
bool Printer::lock_soon() {
    for (int tries = 1; !mutex_.try_lock(); ++tries) {
        if (tries == LOCK_TRIES) return false;
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    return true;
}

void Printer::stopping(int signal, size_t in_flight) {
    // a printer that hangs on a full pipe keeps the note from the line, not
    // the second request from being heard
    if (!lock_soon()) return;
    const std::lock_guard lock(mutex_, std::adopt_lock);
    stopping_ = stopping_forms(signal, in_flight);
    if (line_.watched()) show_progress();
}

void Printer::put_interrupted_summary() {
    clear_progress();
    put_out(summary_line(tally_) + ", interrupted after " + std::to_string(tally_.total()) +
            " jobs\n");
    if (!resume_.empty())
        (void)std::fprintf(err_, "network-check: to go on: %s\n", resume_.c_str());
}

void Printer::clear_progress() { line_.erase(); }

void Printer::close_report(bool with_end) {
    const std::lock_guard lock(mutex_);
    if (!report_) return;
    if (with_end) put_report(end_line(tally_));
    (void)report_->close();  // its error is the report's to tell
    report_ = nullptr;
}

int Printer::print_summary(bool interrupted, int status, double seconds) {
    const std::lock_guard lock(mutex_);
    clear_progress();
    const std::string not_whole =
        interrupted ? "interrupted after " + std::to_string(tally_.total()) + " jobs"
                    : std::string();
    if (json_) {
        put_out(summary_object(tally_, status, not_whole, seconds));
    } else if (interrupted) {
        put_interrupted_summary();
    } else {
        put_out(summary_line(tally_) + "\n");
    }
    return out_error_;
}

void Printer::stop_at_once(int status, StopRequests& requests) {
    // a printer that hangs on a full pipe does not keep the process alive,
    // nor does a summary that cannot be written: the process ends soon
    // whatever becomes of it
    requests.end_soon(status);
    if (!lock_soon()) requests.end_now(status);
    const std::lock_guard lock(mutex_, std::adopt_lock);
    put_interrupted_summary();
    requests.end_now(status);
}

// What the walk hands the workers: a job directory and its place in path
// order.
struct Task {
    uint64_t place = 0;
    Found found;
};

// The memory a result holds while it waits to be printed.
size_t held_bytes(const JobResult& result) {
    return result.path.capacity() + result.reason.capacity() +
           result.difference.stored_excerpt.capacity() +
           result.difference.replayed_excerpt.capacity() + result.shortage_what.capacity();
}

// What ended a replay early for want of descriptors or memory.
struct Shortage {
    int error = 0;
    std::string what;  // "open JOB/network.inp"
};

// The walk, the runs and the printing, side by side.  Every result takes a
// place in path order when the walk meets its directory; places are given
// out while the results waiting behind the first one not yet printed hold
// fewer than the window's bytes (their places included), so the memory is
// bounded whatever the tree; a waiting result holds no descriptor.  The
// thread that finishes the result next in order prints it and those after
// it that are finished too, so no thread waits to print.
//
// A job that runs short of descriptors or memory is no verdict: it is run
// again once fewer jobs run at once (the number allowed is lowered to the
// jobs then running); with no other job running it is tried again after a
// pause, and after SHORTAGE_TRIES the replay stops as on a stop request and
// says what ran short.
//
// Asked to stop, it starts no new job: the walk ends, the jobs not yet
// started are let go, the jobs running finish, and the results are printed
// up to the first job let go, so what is printed is always the start of
// the whole in path order.
class Pipeline {
public:
    // clock: the replay's, on which each job's start is taken.
    Pipeline(unsigned workers, Printer& printer, const JobPlace& place, const Options& options,
             Clock& clock)
        : window_bytes_(options.window_bytes),
          shortage_pause_(options.shortage_pause),
          workers_(workers),
          allowed_(workers),
          printer_(printer),
          place_(place),
          budget_(options.budget),
          clock_(clock) {
        ready_.reserve(PRINT_BATCH);
    }

    // The job that has been running longest, if any is.
    std::optional<Running> longest_running();

    // Gives every directory of the shard its place, then lets the workers
    // end once the tasks are done.  The jobs the report to go on from lists
    // are not run again (resume; null for a new report); false when the
    // walk and that report part ways, and then no job was run.
    bool walk(Walker& walker, const Shard& shard, ResumeCheck* resume);
    // After the walk: the jobs it found in the whole tree, of every shard.
    uint64_t found() const { return found_; }
    // A worker's thread: runs tasks until the walk is over and none is left.
    void work();
    // Starts no new job from now on; the jobs running then.
    size_t stop();
    // After the workers have ended: whether a stop came before the end.
    bool stopped();
    // Whether a stop was asked for.
    bool stopping();
    // After the workers have ended: what ran short, if that ended it.
    const Shortage& shortage() const { return shortage_; }

private:
    // Hands the batch of tasks to the workers at once.
    void hand_out(std::vector<Task>& batch);
    // The next place in path order, waiting while the window is full;
    // nullopt once asked to stop.
    std::optional<uint64_t> take_place(std::vector<Task>& batch);
    bool window_full() const {
        return waiting_bytes_ >= window_bytes_ || tasks_.size() >= workers_ * TASKS_PER_WORKER;
    }
    // The next step of the walk, waiting out a shortage; false at its end
    // or once asked to stop.
    bool next_found(Walker& walker, Found& found);
    // Runs the task, again while it runs short; nullopt when the shortage
    // does not pass or a stop came meanwhile.
    std::optional<JobResult> run(Task& task);
    // After a shortage: waits for fewer jobs running, or pauses when none
    // is; false once given up or asked to stop.
    bool wait_out_shortage(std::unique_lock<std::mutex>& lock, int& tries, int error,
                           const std::string& what);
    // Stores a result at its place, and prints it if it is the next in order.
    void finish(uint64_t place, JobResult result);
    void end_walk();
    void stop_locked();

    std::mutex mutex_;
    std::condition_variable room_;       // the walk waits for a free place
    std::condition_variable have_task_;  // the workers wait for a task
    std::condition_variable job_done_;   // a job ends: room for one that ran short
    std::deque<Task> tasks_;
    std::deque<std::optional<JobResult>> waiting_;  // from place printed_ on
    size_t window_bytes_;
    std::chrono::milliseconds shortage_pause_;
    size_t waiting_bytes_ = 0;
    uint64_t given_ = 0;
    uint64_t printed_ = 0;
    size_t workers_;
    size_t allowed_;  // jobs at once, lowered by a shortage
    size_t running_ = 0;
    bool printing_ = false;
    bool walk_over_ = false;
    bool stopping_ = false;
    bool ended_ = false;  // every place given out was printed at the walk's end
    uint64_t found_ = 0;
    std::map<uint64_t, Running> in_flight_;  // the jobs running, by place
    std::vector<JobResult> ready_;           // taken to be printed, by the thread printing
    Shortage shortage_;
    Printer& printer_;
    const JobPlace& place_;
    predict::Budget budget_;  // of each job's run
    Clock& clock_;
};

std::optional<Running> Pipeline::longest_running() {
    const std::lock_guard lock(mutex_);
    std::optional<Running> longest;
    for (const auto& [place, job] : in_flight_)
        if (!longest || job.since < longest->since) longest = job;
    return longest;
}

// A slot of the window: what it costs before a result is in it.
constexpr size_t SLOT_BYTES = sizeof(std::optional<JobResult>);

void Pipeline::hand_out(std::vector<Task>& batch) {
    if (batch.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        if (!stopping_) {
            for (Task& task : batch) tasks_.push_back(std::move(task));
        }
    }
    batch.clear();
    have_task_.notify_one();
}

std::optional<uint64_t> Pipeline::take_place(std::vector<Task>& batch) {
    std::unique_lock lock(mutex_);
    if (window_full() && !stopping_) {
        // the jobs waiting in the batch may be the ones to print first
        lock.unlock();
        hand_out(batch);
        lock.lock();
        room_.wait(lock, [this] { return !window_full() || stopping_; });
    }
    if (stopping_) return std::nullopt;
    waiting_.emplace_back();
    waiting_bytes_ += SLOT_BYTES;
    return given_++;
}

bool Pipeline::wait_out_shortage(std::unique_lock<std::mutex>& lock, int& tries, int error,
                                 const std::string& what) {
    if (running_ > 0) {
        // fewer at once from now on: those running now, and this one after them
        allowed_ = std::max<size_t>(1, running_);
        const size_t before = running_;
        job_done_.wait(lock, [&] { return running_ < before || stopping_; });
        tries = 0;
    } else if (++tries <= SHORTAGE_TRIES) {
        job_done_.wait_for(lock, shortage_pause_, [&] { return stopping_; });
    } else {
        if (shortage_.error == 0) shortage_ = Shortage{error, what};
        stop_locked();
    }
    return !stopping_;
}

bool Pipeline::next_found(Walker& walker, Found& found) {
    int tries = 0;
    for (;;) {
        int error = 0;
        const Step step = walker.next(found, error);
        if (step != Step::SHORTAGE) return step == Step::FOUND;
        std::unique_lock lock(mutex_);
        if (!wait_out_shortage(lock, tries, error,
                               "read the directories of " + escape_bytes(place_.root_path)))
            return false;
    }
}

bool Pipeline::walk(Walker& walker, const Shard& shard, ResumeCheck* resume) {
    std::vector<Task> batch;
    Found found;
    bool parted = false;
    while (next_found(walker, found)) {
        ++found_;
        if (!in_shard(found.path, shard)) continue;
        const ResumeCheck::Step step = resume ? resume->step(found.path) : ResumeCheck::NEW;
        if (step == ResumeCheck::TAKEN) continue;
        if (step == ResumeCheck::PARTED) {
            parted = true;
            break;
        }
        const std::optional<uint64_t> place = take_place(batch);
        if (!place) break;
        if (!found.why.empty()) {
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

void Pipeline::stop_locked() {
    if (ended_) return;
    stopping_ = true;
    tasks_.clear();
    room_.notify_all();
    have_task_.notify_all();
    job_done_.notify_all();
}

size_t Pipeline::stop() {
    const std::lock_guard lock(mutex_);
    stop_locked();
    return running_;
}

bool Pipeline::stopped() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    return stopping_;
}

std::optional<JobResult> Pipeline::run(Task& task) {
    int tries = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            job_done_.wait(lock, [this] { return running_ < allowed_ || stopping_; });
            if (stopping_) return std::nullopt;
            ++running_;
            in_flight_[task.place] = Running{task.found.path, clock_.now_ns()};
        }
        JobResult result = replay_job(place_, task.found.path, task.found.listing, budget_);
        std::unique_lock lock(mutex_);
        --running_;
        in_flight_.erase(task.place);
        job_done_.notify_all();
        if (result.shortage == 0) return result;
        if (!wait_out_shortage(lock, tries, result.shortage, result.shortage_what))
            return std::nullopt;
    }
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
        }
        // the walk wakes one worker for a batch; each wakes the next
        if (more) have_task_.notify_one();
        room_.notify_one();
        std::optional<JobResult> result = run(task);
        if (!result) continue;  // let go: nothing after it is printed
        finish(task.place, std::move(*result));
    }
}

void Pipeline::finish(uint64_t place, JobResult result) {
    std::unique_lock lock(mutex_);
    waiting_bytes_ += held_bytes(result);
    waiting_[size_t(place - printed_)] = std::move(result);
    if (printing_ || place != printed_) return;
    printing_ = true;
    while (!waiting_.empty() && waiting_.front().has_value()) {
        // the finished results next in order, a batch at a time, printed
        // outside the lock
        while (ready_.size() < PRINT_BATCH && !waiting_.empty() && waiting_.front().has_value()) {
            waiting_bytes_ -= SLOT_BYTES + held_bytes(*waiting_.front());
            ready_.push_back(std::move(*waiting_.front()));
            waiting_.pop_front();
            ++printed_;
        }
        lock.unlock();
        room_.notify_one();
        for (const JobResult& next : ready_) printer_.print(next);
        ready_.clear();
        if (printer_.report_failed()) stop();
        lock.lock();
    }
    printing_ = false;
}

// The jobs of the shard in the whole tree, counted by a walk of its own
// ahead of the runs for the progress line; nullopt when the count is given
// up: the replay is over first, or the walk runs short.
std::optional<uint64_t> count_jobs(JobFiles& files, const Options& options,
                                   const std::atomic<bool>& over) {
    Walker walker(files);
    if (walker.start(options.dir) != 0) return std::nullopt;
    uint64_t count = 0;
    Found found;
    int error = 0;
    for (Step step; (step = walker.next(found, error)) != Step::END;) {
        if (step == Step::SHORTAGE || over) return std::nullopt;
        if (in_shard(found.path, options.shard)) ++count;
    }
    return count;
}

// Runs the jobs in `workers` threads and the walk in this one, until every
// result is printed or a stop request ends it early; true for the latter.
// SIGINT and SIGTERM ask it to stop; a second request ends the process at
// once with the status of the first.
// On a terminal, the progress line drawn again every PROGRESS_TICK from a
// thread of its own until end().
class Ticker {
public:
    Ticker(Printer& printer, Pipeline& pipeline, Clock& clock) {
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
    void run(Printer* printer, Pipeline* pipeline, Clock* clock) {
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

// Heard from the requests while it lives.
class Listening {
public:
    Listening(StopRequests& requests, StopRequests::Callback on_request) : requests_(requests) {
        requests_.listen(std::move(on_request));
    }
    ~Listening() { requests_.ignore(); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    StopRequests& requests_;
};

Ran run_pipeline(Walker& walker, const JobPlace& place, const Options& options, ResumeCheck* resume,
                 unsigned workers, Printer& printer, StopRequests& requests, int& stop_signal,
                 Shortage& shortage) {
    Pipeline pipeline(workers, printer, place, options, place.clock);
    const Listening listening(requests, [&](int first_signal, bool at_once) {
        if (at_once) printer.stop_at_once(stopped_by_status(first_signal), requests);
        stop_signal = first_signal;
        printer.stopping(first_signal, pipeline.stop());
    });
    // the total is only for the progress line: counted when one is shown
    std::atomic<bool> over{false};
    std::thread counter;
    if (printer.watched()) {
        counter = std::thread([&] {
            const std::optional<uint64_t> total = count_jobs(place.files, options, over);
            if (total) printer.know_total(*total);
        });
    }
    std::vector<std::thread> running;
    running.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) running.emplace_back([&] { pipeline.work(); });
    Ticker ticker(printer, pipeline, place.clock);
    Ran ran;
    ran.parted = !pipeline.walk(walker, options.shard, resume);
    for (std::thread& worker : running) worker.join();
    ticker.end();
    over = true;
    if (counter.joinable()) counter.join();
    ran.stopped = pipeline.stopped();
    ran.found = pipeline.found();
    shortage = pipeline.shortage();
    return ran;
}

int trouble(std::FILE* err, const std::string& why) {
    (void)std::fprintf(err, "network-check: %s\n", why.c_str());
    return EXIT_TROUBLE;
}

// The report, open and locked, and with --resume what it holds, checked;
// its run, the budget named there when none is given.  false with why when
// it cannot be opened, read, or is not a report of this run; the report is
// then left as it was.
bool open_report(ReportFiles& files, JobFiles& dirs, const Options& options, OpenedReport& opened,
                 Resumed& resumed, RunKey& run, std::string& why) {
    if (!open_report_file(files, options.report, true, opened, why)) return false;
    if (!options.resume) return true;
    const OurRun ours{run, dirs};
    if (read_resumed(files, opened.file, options.report, &ours, resumed, why) != ResumeRead::READ)
        return false;
    if (!resumed.has_header) return true;
    // the run goes on as it began, under the bounds it named; a report
    // begun before the memory bound named none
    const uint64_t named_memory = resumed.run.job_memory;
    if (options.job_memory == 0 && named_memory > 0) run.job_memory = named_memory;
    if (options.job_memory > 0 && named_memory > 0 && named_memory != options.job_memory) {
        why = escape_bytes(options.report) + ":1: a report of the memory bound of " +
              std::to_string(named_memory) + " bytes a job, not " +
              std::to_string(options.job_memory);
        return false;
    }
    if (!options.budget_given) {
        run.budget = resumed.run.budget;
        return true;
    }
    why = other_budget(resumed.run.budget, run.budget);
    if (!why.empty()) why = escape_bytes(options.report) + ":1: " + why;
    return why.empty();
}

// The bytes each job may take: as given, or the memory the process may
// have shared among the runs at a time (0, no bound, when it is not known).
uint64_t memory_bound(const Options& options, JobFiles& files) {
    if (options.job_memory > 0) return options.job_memory;
    return files.memory() / options.jobs;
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

}  // namespace

// What ran short, as the message names it: "the limit of open files is 64".
std::string limit_text(int error, uint64_t open_files) {
    switch (error) {
        case EMFILE: return "the limit of open files is " + std::to_string(open_files);
        case ENFILE: return "the system's table of open files is full";
        case ENOMEM: return "the memory the process may have is used up";
        default: return "the system has no more of what the call needs";
    }
}

namespace {

// The replay once its report is open (file, -1 for none) and its walk has
// begun: the jobs, the report's end, the summary; the exit status.
int replay_from(const Options& options, ReportFiles& report_files, int file, const Resumed& resumed,
                const RunKey& run, Walker& walker, const JobPlace& place, uint64_t open_files,
                std::FILE* out, std::FILE* err, StopRequests& requests) {
    const int64_t begun = report_files.now_ns();
    std::optional<ReportWriter> report;
    if (file >= 0) report.emplace(report_files, file, resumed.whole_bytes);
    Options effective = options;
    effective.budget = run.budget;
    Printer printer(out, err, report ? &*report : nullptr, run,
                    options.report.empty() ? std::string() : resume_command(effective),
                    options.json, report_files);
    if (options.resume && !options.json)
        (void)std::fprintf(out, "%llu jobs taken from the report %s\n",
                           static_cast<unsigned long long>(resumed.tally.total()),
                           escape_bytes(options.report).c_str());
    printer.take(resumed.tally);
    if (report && !resumed.has_header) printer.begin_report(run);
    ResumeCheck check(report_files, file, options.report, resumed);
    int stop_signal = 0;
    Shortage shortage;
    const Ran ran = printer.report_failed()
                        ? Ran{true, false, 0}
                        : run_pipeline(walker, place, effective, options.resume ? &check : nullptr,
                                       options.jobs, printer, requests, stop_signal, shortage);
    if (ran.parted) {
        printer.close_report(false);  // nothing was written: the report is as it was
        return trouble(err, check.why());
    }
    printer.close_report(!resumed.ended && !ran.stopped);
    int status = ending(ran, options, printer, report ? &*report : nullptr, stop_signal, err);
    if (shortage.error != 0 && status != EXIT_TROUBLE)
        status = trouble(err, "cannot " + shortage.what + ": " + std::strerror(shortage.error) +
                                  " (" + limit_text(shortage.error, open_files) + ")");
    const double seconds = double(report_files.now_ns() - begun) / NS_PER_SECOND;
    const int out_error = printer.print_summary(ran.stopped, status, seconds);
    if (out_error != 0 && status != EXIT_TROUBLE)
        return trouble(err, std::string("cannot write the results to standard output: ") +
                                std::strerror(out_error));
    return status;
}

// The replay with the runs at a time chosen.
int replay_chosen(const Options& options, std::FILE* out, std::FILE* err, JobFiles& files,
                  ReportFiles& report_files, StopRequests& requests, uint64_t open_files) {
    RunKey run{options.dir, options.shard, options.budget, memory_bound(options, files)};
    Resumed resumed;
    OpenedReport opened;
    std::string why;
    if (!options.report.empty() &&
        !open_report(report_files, files, options, opened, resumed, run, why)) {
        if (opened.file >= 0) (void)report_files.close(opened.file);  // nothing written
        return trouble(err, why);
    }
    if (!opened.warning.empty()) (void)trouble(err, opened.warning);  // and go on
    Walker walker(files);
    JobPlace place{files, report_files, -1, {}, options.follow_links, run.job_memory};
    int error = walker.start(options.dir);
    if (error == 0) error = files.where(walker.root_fd(), place.root_path);
    if (error != 0) {
        if (opened.file >= 0) (void)report_files.close(opened.file);  // nothing written
        return trouble(err, "cannot read directory '" + escape_bytes(options.dir) +
                                "': " + std::strerror(error));
    }
    place.root_fd = walker.root_fd();
    return replay_from(options, report_files, opened.file, resumed, run, walker, place, open_files,
                       out, err, requests);
}

}  // namespace

int replay(const Options& options, std::FILE* out, std::FILE* err, JobFiles& files,
           ReportFiles& report_files) {
    StopSignals signals;
    return replay(options, out, err, files, report_files, signals);
}

int replay(const Options& options, std::FILE* out, std::FILE* err, JobFiles& files,
           ReportFiles& report_files, StopRequests& requests) {
    const uint64_t open_files = files.raise_open_files();
    Options chosen = options;
    if (chosen.jobs == 0) chosen.jobs = std::min(files.cpus(), MAX_JOBS);
    return replay_chosen(chosen, out, err, files, report_files, requests, open_files);
}

}  // namespace net::replay
