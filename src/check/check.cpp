#include "check/check.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "explain/trace.h"
#include "input/reader.h"
#include "lint/reading.h"
#include "predict/budget.h"
#include "predict/file_bytes.h"
#include "report/sentences.h"
#include "run/run.h"

namespace net::check {

namespace {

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
    }
}

// The first NUL byte of the file, if it has one.
std::optional<uint64_t> first_nul(predict::FileBytes& bytes) {
    for (uint64_t i = 0; i < bytes.size(); ++i)
        if (bytes.at(i) == 0) return i;
    return std::nullopt;
}

// The reading and the run read the file from `os`, and the places of the
// findings are counted in `bytes`, the same file.  The run is explained
// once it has ended.
Report check_bytes(predict::BudgetPlatform& os, predict::FileBytes& bytes,
                   const AnswerOptions& options) {
    Report r;
    Reading reading = read_findings(bytes, os);
    r.findings = std::move(reading.findings);
    // a file with a NUL byte is no text: one finding says so, in place of
    // what its bytes read as
    if (const std::optional<uint64_t> nul = first_nul(bytes))
        r.findings = {make_finding(1, 1, Severity::WARNING, Code::NOT_A_TEXT_FILE,
                                   {{"offset", std::to_string(*nul)}})};
    Watch watch(options.trace, options.trace_limit);
    r.summary = summary_of_run(os, reading, watch, options.run_budget);
    r.explanation = explain(std::move(watch.watched), options);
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
    return r;
}

}  // namespace

// The bytes are held once, by the memory platform both the reading and the
// run read them from.
Report check_input(std::string_view bytes, const AnswerOptions& options) {
    predict::BudgetPlatform os(options.run_budget, options.show_progress);
    std::vector<uint8_t>& file = os.files[INPUT_NAME];
    file.assign(bytes.begin(), bytes.end());
    predict::FileBytes held({reinterpret_cast<const char*>(file.data()), file.size()});
    return check_bytes(os, held, options);
}

// The reading, the run and the places read the file a window at a time.
Report check_file(JobFiles& files, int file, uint64_t size, const AnswerOptions& options) {
    predict::BudgetPlatform os(options.run_budget, options.show_progress);
    os.read_input_from(files, file, size);
    predict::FileBytes bytes(files, file, size);
    Report r = check_bytes(os, bytes, options);
    r.read_error = bytes.error() != 0 ? bytes.error() : os.input_error();
    return r;
}

int exit_status(const Report& report) {
    if (report.summary.outcome == Outcome::NOT_DECIDED) return 4;
    if (report.summary.status != 0) return 3;
    const auto warns = [](const Finding& finding) { return finding.severity == Severity::WARNING; };
    const bool warned =
        std::any_of(report.findings.begin(), report.findings.end(), warns) ||
        std::any_of(report.explanation.findings.begin(), report.explanation.findings.end(), warns);
    return warned ? 1 : 0;
}

namespace {

const char* severity_word(Severity s) {
    switch (s) {
        case Severity::ERROR: return "error: ";
        case Severity::WARNING: return "warning: ";
        case Severity::NOTE: return "note: ";
    }
    return "";
}

// "FILE:LINE:COLUMN: severity: ", the place as an editor counts lines, and
// where a run counts them otherwise, its count too: a line feed alone ends
// no line for the run, and a line read past the end of the text (after an
// end-of-text byte) begins where the text ends.
void append_findings(std::string& out, const std::vector<Finding>& findings,
                     std::string_view file) {
    for (const Finding& finding : findings) {
        out.append(file).append(":").append(std::to_string(finding.editor_line));
        out.append(":").append(std::to_string(finding.editor_column)).append(": ");
        out.append(severity_word(finding.severity));
        if (finding.editor_line != finding.line || finding.editor_column != finding.column)
            out.append(finding.editor_line != finding.line
                           ? "(as network counts lines, for which a line feed alone ends none: "
                           : "(as network counts: ")
                .append("line ")
                .append(std::to_string(finding.line))
                .append(", column ")
                .append(std::to_string(finding.column))
                .append(") ");
        out.append(finding.text).append("\n");
    }
}

void append_trace(std::string& out, const Explanation& e, std::string_view file) {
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
