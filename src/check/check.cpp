#include "check/check.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "explain/trace.h"
#include "input/reader.h"
#include "lint/reading.h"
#include "predict/budget.h"
#include "predict/file_bytes.h"
#include "report/escape.h"
#include "report/sentences.h"
#include "run/run.h"

namespace net::check {

namespace {

// The file the reading and the runs read: bytes held in memory, lent to
// the platform of whichever run reads them so that they are held once, or
// an open file that each run reads a window at a time.
class Input {
public:
    explicit Input(std::vector<uint8_t>&& held)
        : held_(std::move(held)),
          bytes_({reinterpret_cast<const char*>(held_.data()), held_.size()}) {}
    Input(JobFiles& files, int file, uint64_t size)
        : files_(&files), file_(file), size_(size), bytes_(files, file, size) {}

    // The held bytes keep their place in memory while lent, so bytes()
    // still shows them.
    void lend(predict::BudgetPlatform& os) {
        if (files_) {
            os.read_input_from(*files_, file_, size_);
        } else {
            os.files[INPUT_NAME] = std::move(held_);
        }
    }
    void take_back(predict::BudgetPlatform& os) {
        if (files_) {
            if (read_error_ == 0) read_error_ = os.input_error();
        } else {
            held_ = std::move(os.files[INPUT_NAME]);
        }
    }

    predict::FileBytes& bytes() { return bytes_; }
    // The first read of the file that failed; 0 when none did.
    int read_error() const { return bytes_.error() != 0 ? bytes_.error() : read_error_; }

private:
    std::vector<uint8_t> held_;
    JobFiles* files_ = nullptr;
    int file_ = -1;
    uint64_t size_ = 0;
    predict::FileBytes bytes_;
    int read_error_ = 0;
};

Summary summary_of_run(predict::BudgetPlatform& os, const Reading& reading, Watch& watch,
                       const predict::Budget& budget) {
    const predict::Prediction run = predict::predict(os, watch);
    Summary s;
    if (!run.decided) {
        s.outcome = Outcome::NOT_DECIDED;
        s.reached = run.reached;
        s.by_time_limit = run.by_time_limit;
        s.text = "the run is " + predict::not_decided_text(run, budget);
        return s;
    }
    const RunResult result = run.result;
    s.status = result.status;
    s.site = result.site;
    s.message = result.message;
    s.network_out = os.file(OUTPUT_NAME);
    if (result.status == 0) {
        // the run ended: its own state says what it wrote
        const Run& ended = *watch.watched.run;
        if (!ended.reach.reaches_end[ended.network.start]) {
            s.outcome = Outcome::NOT_REACHABLE;
            s.text = "the run ends normally: end node " + std::to_string(reading.end) +
                     " cannot be reached from start node " + std::to_string(reading.start) +
                     " (0 0)";
            return s;
        }
        char value_chars[LINE_CAPACITY];
        const std::string value(value_chars,
                                value_text(ended.labels, ended.network.end, value_chars));
        const std::string count = std::to_string(ended.route.length - 1);
        s.outcome = Outcome::ROUTE;
        s.text = "the run ends normally: route of " + count + (count == "1" ? " node" : " nodes") +
                 ", value " + value;
        return s;
    }
    s.outcome = Outcome::STOP;
    std::string what;
    if (result.message && reading.stop && reading.stop->site == result.site) {
        what = reading.stop->what;
        s.line = reading.stop->line;
    } else if (result.message) {
        what = unforeseen_stop_sentence(result.site);
    } else {
        what = "a break request";
    }
    s.text = "the run stops with " + status_text(result.status);
    if (result.message) s.text += " (\"" + stop_message(s.status, s.site) + "\")";
    s.text += ": " + what;
    return s;
}

// Every finding's place as an editor counts lines: its offset in the file
// from the start of its line as a run reads it, then the line ends before
// that offset counted, a line feed, a carriage return and the two together
// each ending one.
// The characters of the bytes from `from` up to `until` as an editor
// counts them, a sequence of the longest a character takes read at a time.
size_t characters_between(predict::FileBytes& bytes, uint64_t from, uint64_t until) {
    constexpr size_t LONGEST_CHARACTER = 4;
    char piece[LONGEST_CHARACTER];
    size_t count = 0;
    for (uint64_t i = from; i < until; ++count) {
        const size_t n = size_t(std::min<uint64_t>(LONGEST_CHARACTER, until - i));
        for (size_t k = 0; k < n; ++k) piece[k] = char(bytes.at(i + k));
        i += std::max<size_t>(utf8_sequence({piece, n}), 1);
    }
    return count;
}

void place_for_editor(predict::FileBytes& bytes, Platform& os,
                      const std::vector<Finding*>& findings, LineStart last_line) {
    if (findings.empty()) return;
    std::vector<int> lines;
    lines.reserve(findings.size());
    for (const Finding* finding : findings) lines.push_back(finding->line);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    const std::vector<size_t> starts = line_starts(bytes, os, lines, last_line);
    std::vector<std::pair<size_t, Finding*>> at_offset;
    at_offset.reserve(findings.size());
    for (Finding* finding : findings) {
        const size_t k =
            size_t(std::lower_bound(lines.begin(), lines.end(), finding->line) - lines.begin());
        at_offset.emplace_back(starts[k] + size_t(finding->column - 1), finding);
    }
    std::sort(at_offset.begin(), at_offset.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    int line = 1;
    size_t line_start = 0;
    size_t i = 0;
    for (const auto& [offset, finding] : at_offset) {
        for (; i < offset && i < bytes.size(); ++i) {
            const uint8_t c = bytes.at(i);
            const bool ends =
                c == LF || (c == CR && (i + 1 >= bytes.size() || bytes.at(i + 1) != LF));
            if (ends) {
                ++line;
                line_start = i + 1;
            }
        }
        finding->editor_line = line;
        finding->editor_column = int(offset - line_start) + 1;
        // a place past the end of the text counts a character a byte there
        const size_t in_text = size_t(std::min<uint64_t>(offset, bytes.size()));
        finding->editor_character =
            int(characters_between(bytes, line_start, in_text) + (offset - in_text)) + 1;
    }
}

// Whether the run stopped with 205 in the search or in the end node's value:
// a product grew past what the real type holds.
bool overflowed_in_search(const Summary& s) {
    if (s.outcome != Outcome::STOP || s.status != ERR_REAL_OVERFLOW) return false;
    switch (s.site) {
        case Site::SEARCH_PRODUCT_OVERFLOW:
        case Site::SEARCH_CANDIDATE_OVERFLOW:
        case Site::SEARCH_CURRENT_OVERFLOW:
        case Site::VALUE_OVERFLOW: return true;
        default: return false;
    }
}

// What overflowed, told from the run made again with its last new labels
// kept (the first run keeps none, so that a run that ends costs nothing
// more).
void name_overflow(Summary& s, Input& input, const predict::Budget& budget) {
    predict::BudgetPlatform again(budget, false);
    input.lend(again);
    Watch recent(false, 0, OVERFLOW_WINDOW);
    predict::predict(again, recent);
    input.take_back(again);
    const std::string words = overflow_reason(recent.watched);
    if (!words.empty()) s.text += ": " + words;
}

// The line a stop while reading stopped at, for the picture: the place of
// the error the reading found, and the line's text as the run reads it.
std::optional<StopLine> stop_line(predict::FileBytes& bytes, Platform& os, const Reading& reading,
                                  const std::vector<Finding>& findings) {
    if (!reading.stop) return std::nullopt;
    const auto error = std::find_if(findings.begin(), findings.end(), [&](const Finding& finding) {
        return finding.severity == Severity::ERROR && finding.line == reading.stop->line;
    });
    if (error == findings.end()) return std::nullopt;
    StopLine stop{error->line, error->column, "", error->text};
    const size_t start = line_starts(bytes, os, {stop.line}, reading.last_line)[0];
    for (uint64_t i = start; i < bytes.size() && i - start < LINE_CAPACITY && bytes.at(i) != CR;
         ++i)
        stop.text += char(bytes.at(i));
    return stop;
}

// The first NUL byte of the file, if it has one.
std::optional<uint64_t> first_nul(predict::FileBytes& bytes) {
    for (uint64_t i = 0; i < bytes.size(); ++i)
        if (bytes.at(i) == 0) return i;
    return std::nullopt;
}

// The run is explained once it has ended.
Report check(Input& input, const AnswerOptions& options) {
    const predict::Budget& budget = options.run_budget;
    predict::BudgetPlatform os(budget, options.show_progress);
    input.lend(os);
    predict::FileBytes& bytes = input.bytes();
    Report r;
    Reading reading = read_findings(bytes, os);
    r.findings = std::move(reading.findings);
    // a file with a NUL byte is no text: one finding says so, in place of
    // what its bytes read as
    if (const std::optional<uint64_t> nul = first_nul(bytes))
        r.findings = {make_finding(1, 1, Severity::WARNING, Code::NOT_A_TEXT_FILE,
                                   {{"offset", std::to_string(*nul)}})};
    Watch watch(options.trace, options.trace_limit);
    r.summary = summary_of_run(os, reading, watch, budget);
    input.take_back(os);
    const TraceAgain trace_again = [&]() {
        predict::BudgetPlatform again(budget, false);
        input.lend(again);
        Watch traced(true, EARNED_TRACE_LIMIT);
        predict::predict(again, traced);
        input.take_back(again);
        return std::move(traced.watched);
    };
    r.explanation = explain(std::move(watch.watched), options, trace_again);
    input.lend(os);
    if (options.dot) r.explanation.stop_line = stop_line(bytes, os, reading, r.findings);
    if (r.summary.outcome == Outcome::ROUTE) {
        r.summary.text += ": " + r.explanation.route_text;
        if (r.explanation.parallel)
            r.summary.text += " over " + lines_text(r.explanation.printed.lines);
    }
    if (!r.explanation.stop_reason.empty()) r.summary.text += ": " + r.explanation.stop_reason;
    std::vector<Finding*> all;
    for (Finding& finding : r.findings) all.push_back(&finding);
    for (Finding& finding : r.explanation.findings) all.push_back(&finding);
    place_for_editor(bytes, os, all, reading.last_line);
    input.take_back(os);
    if (overflowed_in_search(r.summary)) name_overflow(r.summary, input, budget);
    r.read_error = input.read_error();
    return r;
}

}  // namespace

Report check_input(std::string_view bytes, const AnswerOptions& options) {
    Input input(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return check(input, options);
}

Report check_file(JobFiles& files, int file, uint64_t size, const AnswerOptions& options) {
    Input input(files, file, size);
    return check(input, options);
}

void leave_out(Report& report, const std::vector<Code>& ignored) {
    const auto left_out = [&](const Finding& finding) {
        return std::find(ignored.begin(), ignored.end(), finding.code) != ignored.end();
    };
    std::erase_if(report.findings, left_out);
    std::erase_if(report.explanation.findings, left_out);
}

namespace {

// How severe a finding is, the more the larger.
int weight(Severity s) {
    switch (s) {
        case Severity::NOTE: return 1;
        case Severity::WARNING: return 2;
        case Severity::ERROR: return 3;
    }
    return 0;
}

int weight(FailOn level) {
    switch (level) {
        case FailOn::NOTE: return 1;
        case FailOn::WARNING: return 2;
        case FailOn::ERROR: return 3;
        case FailOn::NONE: break;
    }
    return 4;  // above every finding
}

// The statuses of a file in the order that picks the status of several:
// the first wins.
constexpr int STATUS_ORDER[] = {2, 3, 4, 1, 0};

size_t rank(int status) {
    for (size_t k = 0; k < std::size(STATUS_ORDER); ++k)
        if (STATUS_ORDER[k] == status) return k;
    return 0;  // a status of its own (an interruption) wins as well
}

}  // namespace

int exit_status(const Report& report, const Choice& choice) {
    if (choice.fail_on == FailOn::NONE) return 0;
    if (report.summary.outcome == Outcome::NOT_DECIDED) return 4;
    if (report.summary.status != 0) return 3;
    const auto fails = [&](const Finding& finding) {
        return weight(finding.severity) >= weight(choice.fail_on);
    };
    const bool failed =
        std::any_of(report.findings.begin(), report.findings.end(), fails) ||
        std::any_of(report.explanation.findings.begin(), report.explanation.findings.end(), fails);
    return failed ? 1 : 0;
}

int combined_status(int so_far, int status) {
    return rank(status) < rank(so_far) ? status : so_far;
}

namespace {

// Why the run's count of lines differs from an editor's at a place.  Every
// line end of the run (a carriage return) ends an editor's line too, so the
// run is ahead only on lines it reads past the end of the text, and behind
// only where line feeds alone end lines for an editor.
const char* count_words(const Finding& finding) {
    if (finding.editor_line > finding.line)
        return "(as network counts lines, for which a line feed alone ends none: ";
    if (finding.editor_line < finding.line)
        return "(as network counts lines, reading on past the end of the text: ";
    return "(as network counts: ";
}

// "FILE:LINE:COLUMN: severity: ... [code]", the place as an editor counts
// lines, and where a run counts them otherwise, its count too: a line feed
// alone ends no line for the run, and a line read past the end of the text
// (after an end-of-text byte) begins where the text ends.
void append_findings(std::string& out, const std::vector<Finding>& findings,
                     std::string_view file) {
    for (const Finding& finding : findings) {
        out.append(file).append(":").append(std::to_string(finding.editor_line));
        out.append(":").append(std::to_string(finding.editor_column)).append(": ");
        out.append(severity_name(finding.severity)).append(": ");
        if (finding.editor_line != finding.line || finding.editor_column != finding.column)
            out.append(count_words(finding))
                .append("line ")
                .append(std::to_string(finding.line))
                .append(", column ")
                .append(std::to_string(finding.column))
                .append(") ");
        // the code last, in brackets, where editors take it as part of the message
        out.append(finding.text).append(" [").append(code_name(finding.code)).append("]\n");
    }
}

void append_trace(std::string& out, const Explanation& e, std::string_view file) {
    // The count of labels given includes the traced ones, which keeps this unsigned difference
    // from wrapping: 1200 given and 1000 traced leave 200.
    const uint64_t left_out = e.labels_given - e.trace.size();
    for (const TraceEntry& t : e.trace) {
        const auto value = value_of(t.label);
        out.append(file).append(": trace: node ").append(std::to_string(t.node));
        out.append(" takes a new label from edge line ").append(std::to_string(t.line));
        out.append(": value ").append(value ? value_text(*value) : "none (it overflows)");
        out.append(", depth ").append(std::to_string(t.depth)).append("\n");
    }
    if (left_out > 0)
        out.append(file)
            .append(": trace: ")
            .append(std::to_string(left_out))
            .append(left_out == 1 ? " more new label left out" : " more new labels left out")
            .append(" (--trace-limit)\n");
}

}  // namespace

std::string format_findings(const std::vector<Finding>& findings, std::string_view file) {
    std::string out;
    append_findings(out, findings, file);
    return out;
}

std::string format_report(const Report& report, std::string_view file, TextLayout layout) {
    std::string out;
    append_findings(out, report.findings, file);
    if (layout.trace) append_trace(out, report.explanation, file);
    append_findings(out, report.explanation.findings, file);
    if (layout.named_summary) out.append(file).append(": ");
    out += report.summary.text + "\n";
    return out;
}

}  // namespace net::check
