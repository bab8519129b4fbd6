/*
 * Repairs one file's bytes, checks the text before and after the repair, and turns the comparison
 * into an exit status and the closing words. fix_file comes first: it fills the Checked that
 * fix_status and told_after then only read. told_after draws on the remaining findings, the
 * edge-line counts and both run outcomes, and returns text without printing it.
 */
#include "fix/fix.h"

#include <algorithm>

#include "bestroute/label.h"
#include "report/sentences.h"

namespace net::fix {

namespace {

using check::Code;
using check::Outcome;

bool is_end_of_text(const check::Finding& finding) { return finding.code == Code::END_OF_TEXT; }

// The count the lines suggest, when the first line's count disagrees with
// it and findings remain: never changed, since which of the two is wrong
// is not certain.  Past an end-of-text byte the lines are never read, and
// suggest nothing.
std::string count_hint(const Checked& checked, std::string_view shown) {
    const Repaired& r = checked.repaired;
    const auto& found = checked.after.findings;
    if (r.edge_line_count == r.lines_suggest || found.empty() ||
        std::any_of(found.begin(), found.end(), is_end_of_text))
        return {};
    return std::string(shown) + ":1:1: note: the first line gives " +
           std::to_string(r.edge_line_count) + " edge lines, the lines after it suggest " +
           std::to_string(r.lines_suggest) + "; the count is not changed\n";
}

}  // namespace

Checked fix_file(std::string_view bytes, const check::AnswerOptions& options) {
    // One copy of the options serves both checks, so the two outcomes come from the same budget
    // and can be compared.
    check::AnswerOptions plain = options;
    plain.route_budget = 0;
    plain.trace = false;
    plain.dot = false;
    Checked checked{repair(bytes), {}, {}};
    checked.before = check::check_input(bytes, plain);
    checked.after = check::check_input(checked.repaired.text, plain);
    return checked;
}

int fix_status(const Checked& checked) {
    // a note (a negative coefficient) tells of no fault to repair
    const auto& found = checked.after.findings;
    const bool remain = std::any_of(found.begin(), found.end(), [](const check::Finding& finding) {
        return finding.severity != check::Severity::NOTE;
    });
    // Remaining findings outrank repairs: two repairs with one finding above a note left give 3,
    // not 1.
    if (remain) return FINDINGS_REMAIN;
    return checked.repaired.repairs.empty() ? NOTHING_TO_REPAIR : REPAIRED;
}

std::string outcome_words(const check::Report& report) {
    const check::Summary& s = report.summary;
    switch (s.outcome) {
        case Outcome::ROUTE: {
            const size_t nodes = report.explanation.printed.nodes.size();
            return "route of " + std::to_string(nodes) + (nodes == 1 ? " node" : " nodes") +
                   ", value " + check::value_text(report.explanation.value);
        }
        case Outcome::NOT_REACHABLE: return "no route: the end node cannot be reached (0 0)";
        case Outcome::NOT_DECIDED: return "not decided within the prediction run's budget";
        // Only a stop leaves the switch; its words are put together below.
        case Outcome::STOP: break;
    }
    std::string words = "stops with " + check::status_text(s.status);
    if (!s.message) return words + " (a break request)";
    words += " at 0000:" + check::place_text(s.site);
    if (s.line > 0) words += " (line " + std::to_string(s.line) + ")";
    return words;
}

bool same_outcome(const check::Summary& a, const check::Summary& b) {
    // Two undecided runs are not the same outcome, since neither ending is known. Testing `a`
    // alone is enough once the outcomes are equal.
    return a.outcome == b.outcome && a.outcome != Outcome::NOT_DECIDED && a.status == b.status &&
           a.site == b.site && a.network_out == b.network_out;
}

std::string told_after(const Checked& checked, std::string_view shown) {
    std::string out = check::format_findings(checked.after.findings, shown);
    out += count_hint(checked, shown);
    out.append(shown).append(": ");
    // With no repairs both texts are equal, so the first report speaks for both.
    if (checked.repaired.repairs.empty()) {
        out += "nothing to repair: " + outcome_words(checked.before);
    } else if (same_outcome(checked.before.summary, checked.after.summary)) {
        out += "the same outcome: " + outcome_words(checked.after);
    } else {
        // Two undecided runs come here too, and are told as before and after.
        out +=
            "before: " + outcome_words(checked.before) + "; after: " + outcome_words(checked.after);
    }
    return out + "\n";
}

}  // namespace net::fix
