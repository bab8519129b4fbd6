/*
 * Turns the reports of a run into one SARIF log, written front to back through a single JsonWriter
 * that every helper appends to, so the order of calls is the order of the output and each helper
 * must close what it opens. sarif_log writes the outer object and calls rules, artifacts,
 * invocation and results in turn. A file is known throughout by its position in the files vector,
 * which ties results and notifications to the artifacts array. Repairs are first shared out among
 * a file's findings by changes_of, then written by fixes inside the result they were given to.
 */
#include "render/sarif_report.h"

#include <algorithm>

#include "render/json_report.h"
#include "report/json.h"
#include "report/escape.h"
#include "report/sentences.h"

namespace net::cli {

namespace {

constexpr char SARIF_SCHEMA[] = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr char SARIF_VERSION[] = "2.1.0";

// The ranges are spelled out, so the locale has no say and bytes from 0x80 up are refused. The
// slash passes too, which keeps the separators of a path.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// The row of the repairs that answers the code, or null.
const fix::Row* repair_of(check::Code code) {
    // The first matching row wins; the pointer leads into the table itself, so nothing is copied.
    const auto* const row = std::find_if(fix::REPAIRS.begin(), fix::REPAIRS.end(),
                                         [code](const fix::Row& r) { return r.answers == code; });
    return row == fix::REPAIRS.end() ? nullptr : &*row;
}

// result uses the numeric value of a code as its ruleIndex, so every_code must list the codes in
// the order of their values, from 0 and without gaps, or results would point at the wrong rule.
void rules(JsonWriter& j) {
    j.key("rules").open('[');
    for (const check::Code code : check::every_code()) {
        j.open('{');
        j.key("id").string(check::code_name(code));
        j.key("shortDescription").open('{').key("text").string(check::code_about(code));
        j.close('}');
        j.key("defaultConfiguration").open('{');
        j.key("level").string(check::severity_name(check::usual_severity(code)));
        j.close('}');
        if (const fix::Row* row = repair_of(code)) {
            j.key("help").open('{');
            j.key("text").string("network-check --fix repairs it: " +
                                 std::string(row->description));
            j.close('}');
            j.key("properties").open('{').key("repair").string(row->name).close('}');
        }
        j.close('}');
    }
    j.close(']');
}

// Where a FILE is: its URI, or for standard input the words that say so.
void whereabouts(JsonWriter& j, const SarifFile& file) {
    // Standard input has no path to make a URI of, so a description takes its place.
    if (file.name.empty()) {
        j.key("description").open('{').key("text").string("standard input").close('}');
    } else {
        j.key("uri").string(file_uri(file.name));
    }
}

// The FILE's place, with its index among the run's artifacts.
void artifact_location(JsonWriter& j, const SarifFile& file, size_t index) {
    j.key("artifactLocation").open('{');
    whereabouts(j, file);
    // The position in the files vector; artifacts writes one entry per file in that same order,
    // unread files included, so the two agree.
    j.key("index").number(int64_t(index));
    j.close('}');
}

void artifacts(JsonWriter& j, const std::vector<SarifFile>& files) {
    j.key("artifacts").open('[');
    for (const SarifFile& file : files) {
        j.open('{');
        j.key("location").open('{');
        whereabouts(j, file);
        j.close('}');
        j.key("properties").open('{');
        j.key("status").number(file.status);
        // A file that was not read has no report to sum up, but keeps its entry so that later
        // indexes do not shift.
        if (file.report) j.key("summary").string(file.report->summary.text);
        j.close('}');
        j.close('}');
    }
    j.close(']');
}

// The changes of a repair, each given to one finding of the code it
// answers: the last one at or above its line, else the first.  A mistake
// can hide behind another (blanks at the end of a line that a line feed
// alone does not end are named only once the line feed is repaired); its
// changes go with the first fix, or the first finding.  Each change is
// given once, so the fixes of a log together make the whole repair.
std::vector<std::vector<const fix::Repair*>> changes_of(
    const std::vector<const check::Finding*>& findings, const fix::Repaired& repaired) {
    // Runs parallel to findings: changes[k] belongs to findings[k]. The pointers lead into
    // repaired.repairs, which must outlive them.
    std::vector<std::vector<const fix::Repair*>> changes(findings.size());
    std::vector<const fix::Repair*> hidden;  // of codes no finding names
    for (const fix::Repair& change : repaired.repairs) {
        const check::Code code = fix::row_of(change.kind).answers;
        // One past the last index stands for "not found".
        const size_t none = findings.size();
        size_t first = none;
        size_t above = none;
        for (size_t k = 0; k < findings.size(); ++k) {
            if (findings[k]->code != code) continue;
            if (first == none) first = k;
            if (findings[k]->editor_line <= change.line) above = k;
        }
        const size_t given = above != none ? above : first;
        (given != none ? changes[given] : hidden).push_back(&change);
    }
    // Without findings there is no result to carry a fix, and changes.front() below needs at least
    // one element.
    if (findings.empty()) return changes;
    const auto fixed = std::find_if(changes.begin(), changes.end(),
                                    [](const auto& some) { return !some.empty(); });
    std::vector<const fix::Repair*>& first_fix = fixed != changes.end() ? *fixed : changes.front();
    first_fix.insert(first_fix.end(), hidden.begin(), hidden.end());
    return changes;
}

// Writes one fix with all the changes as replacements in one file, into the result object the
// caller still has open. With no changes the key is left out altogether.
void fixes(JsonWriter& j, const std::vector<const fix::Repair*>& changes, const SarifFile& file,
           size_t index) {
    if (changes.empty()) return;
    j.key("fixes").open('[').open('{');
    std::string described;
    // Going through the table instead of the changes names each kind once and in table order:
    // three changes of two kinds give two descriptions joined by "; ".
    for (const fix::Row& row : fix::REPAIRS) {
        if (std::none_of(changes.begin(), changes.end(),
                         [&row](const fix::Repair* c) { return c->kind == row.kind; }))
            continue;
        described += (described.empty() ? "" : "; ") + std::string(row.description);
    }
    j.key("description").open('{').key("text").string(described).close('}');
    j.key("artifactChanges").open('[').open('{');
    artifact_location(j, file, index);
    j.key("replacements").open('[');
    for (const fix::Repair* change : changes) {
        j.open('{');
        j.key("deletedRegion").open('{');
        j.key("byteOffset").number(int64_t(change->offset));
        // The length of the text being replaced, in bytes; an empty before gives 0, a pure
        // insertion at the offset.
        j.key("byteLength").number(int64_t(change->before.size()));
        j.close('}');
        j.key("insertedContent").open('{').key("text").string(change->after).close('}');
        j.close('}');
    }
    j.close(']');
    j.close('}').close(']');
    j.close('}').close(']');
}

void result(JsonWriter& j, const check::Finding& finding,
            const std::vector<const fix::Repair*>& changes, const SarifFile& file, size_t index) {
    j.open('{');
    j.key("ruleId").string(check::code_name(finding.code));
    j.key("ruleIndex").number(int64_t(finding.code));
    j.key("level").string(check::severity_name(finding.severity));
    j.key("message").open('{').key("text").string(finding.text).close('}');
    j.key("locations").open('[').open('{').key("physicalLocation").open('{');
    artifact_location(j, file, index);
    j.key("region").open('{');
    j.key("startLine").number(finding.editor_line);
    j.key("startColumn").number(finding.editor_character);
    j.close('}');
    j.close('}').close('}').close(']');
    fixes(j, changes, file, index);
    // the place as network counts it, and the file's own status
    j.key("properties").open('{');
    j.key("status").number(file.status);
    j.key("network_line").number(finding.line);
    j.key("network_column").number(finding.column);
    j.close('}');
    j.close('}');
}

// Unread files are skipped here and reported by invocation instead; k still counts them, so it
// stays the artifact index.
void results(JsonWriter& j, const std::vector<SarifFile>& files) {
    j.key("results").open('[');
    for (size_t k = 0; k < files.size(); ++k) {
        if (!files[k].report) continue;
        std::vector<const check::Finding*> findings;
        for (const check::Finding& finding : files[k].report->findings)
            findings.push_back(&finding);
        // These follow the report's own findings in one list, so a repair can be matched to a
        // finding of either source.
        for (const check::Finding& finding : files[k].report->explanation.findings)
            findings.push_back(&finding);
        // Sized even when there are no repairs, so that changes[at] below is always valid.
        std::vector<std::vector<const fix::Repair*>> changes(findings.size());
        if (files[k].repaired) changes = changes_of(findings, *files[k].repaired);
        for (size_t at = 0; at < findings.size(); ++at)
            result(j, *findings[at], changes[at], files[k], k);
    }
    j.close(']');
}

// The run's status, and a notification of each FILE that could not be read.
void invocation(JsonWriter& j, const std::vector<SarifFile>& files, int status) {
    // Tells only whether every file was read: findings do not make it false, and an empty list
    // leaves it true. The exit code is passed in separately.
    bool all_read = true;
    for (const SarifFile& file : files) all_read = all_read && file.report != nullptr;
    j.key("invocations").open('[').open('{');
    j.key("executionSuccessful").boolean(all_read);
    j.key("exitCode").number(status);
    j.key("toolExecutionNotifications").open('[');
    for (size_t k = 0; k < files.size(); ++k) {
        if (files[k].report) continue;
        j.open('{');
        j.key("level").string("error");
        j.key("message").open('{').key("text").string(files[k].error).close('}');
        j.key("locations").open('[').open('{').key("physicalLocation").open('{');
        artifact_location(j, files[k], k);
        j.close('}').close('}').close(']');
        j.close('}');
    }
    j.close(']');
    j.close('}').close(']');
}

}  // namespace

std::string file_uri(std::string_view name) {
    std::string uri = name.substr(0, 1) == "/" ? "file://" : "";
    for (const char c : name) {
        // A plain char may be negative, which would spoil the byte's value for the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            uri += c;
        } else {
            // The percent sign and the colon are encoded as well, so a name holding "%20" is not
            // decoded into a blank and "a:b" is not taken for a scheme.
            uri += '%';
            put_hex_byte(uri, byte, HexCase::UPPER);
        }
    }
    return uri;
}

std::string sarif_log(const std::vector<SarifFile>& files, int status, std::string_view version) {
    JsonWriter j;
    j.open('{');
    j.key("$schema").string(SARIF_SCHEMA);
    j.key("version").string(SARIF_VERSION);
    j.key("runs").open('[').open('{');
    j.key("tool").open('{').key("driver").open('{');
    j.key("name").string("network-check");
    j.key("version").string(version);
    // Must come before the driver object is closed, since SARIF keeps the rules inside it.
    rules(j);
    j.close('}').close('}');
    // Governs the startColumn that result takes from editor_character; the byte offsets in fixes
    // are not affected.
    j.key("columnKind").string("unicodeCodePoints");
    artifacts(j, files);
    invocation(j, files, status);
    results(j, files);
    j.close('}').close(']');
    j.close('}');
    return j.take_line();
}

}  // namespace net::cli
