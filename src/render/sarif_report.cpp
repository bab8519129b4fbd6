#include "render/sarif_report.h"

#include "render/json_report.h"
#include "report/sentences.h"

namespace net::cli {

namespace {

constexpr char SARIF_SCHEMA[] = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr char SARIF_VERSION[] = "2.1.0";
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

void rules(Json& j) {
    j.key("rules").open('[');
    for (const check::Code code : check::every_code()) {
        j.open('{');
        j.key("id").string(check::code_name(code));
        j.key("shortDescription").open('{').key("text").string(check::code_about(code));
        j.close('}');
        j.key("defaultConfiguration").open('{');
        j.key("level").string(severity_name(check::usual_severity(code)));
        j.close('}');
        j.close('}');
    }
    j.close(']');
}

// Where a FILE is: its URI, or for standard input the words that say so.
void whereabouts(Json& j, const SarifFile& file) {
    if (file.name.empty()) {
        j.key("description").open('{').key("text").string("standard input").close('}');
    } else {
        j.key("uri").string(file_uri(file.name));
    }
}

// The FILE's place, with its index among the run's artifacts.
void artifact_location(Json& j, const SarifFile& file, size_t index) {
    j.key("artifactLocation").open('{');
    whereabouts(j, file);
    j.key("index").number(int64_t(index));
    j.close('}');
}

void artifacts(Json& j, const std::vector<SarifFile>& files) {
    j.key("artifacts").open('[');
    for (const SarifFile& file : files) {
        j.open('{');
        j.key("location").open('{');
        whereabouts(j, file);
        j.close('}');
        j.key("properties").open('{');
        j.key("status").number(file.status);
        if (file.report) j.key("summary").string(file.report->summary.text);
        j.close('}');
        j.close('}');
    }
    j.close(']');
}

void result(Json& j, const check::Finding& finding, const SarifFile& file, size_t index) {
    j.open('{');
    j.key("ruleId").string(check::code_name(finding.code));
    j.key("ruleIndex").number(int64_t(finding.code));
    j.key("level").string(severity_name(finding.severity));
    j.key("message").open('{').key("text").string(finding.text).close('}');
    j.key("locations").open('[').open('{').key("physicalLocation").open('{');
    artifact_location(j, file, index);
    j.key("region").open('{');
    j.key("startLine").number(finding.editor_line);
    j.key("startColumn").number(finding.editor_character);
    j.close('}');
    j.close('}').close('}').close(']');
    // the place as network counts it, and the file's own status
    j.key("properties").open('{');
    j.key("status").number(file.status);
    j.key("network_line").number(finding.line);
    j.key("network_column").number(finding.column);
    j.close('}');
    j.close('}');
}

void results(Json& j, const std::vector<SarifFile>& files) {
    j.key("results").open('[');
    for (size_t k = 0; k < files.size(); ++k) {
        if (!files[k].report) continue;
        for (const check::Finding& finding : files[k].report->findings)
            result(j, finding, files[k], k);
        for (const check::Finding& finding : files[k].report->explanation.findings)
            result(j, finding, files[k], k);
    }
    j.close(']');
}

// The run's status, and a notification of each FILE that could not be read.
void invocation(Json& j, const std::vector<SarifFile>& files, int status) {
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
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += HEX_DIGITS[byte >> 4];
            uri += HEX_DIGITS[byte & 0xFu];
        }
    }
    return uri;
}

std::string sarif_log(const std::vector<SarifFile>& files, int status, std::string_view version) {
    Json j;
    j.open('{');
    j.key("$schema").string(SARIF_SCHEMA);
    j.key("version").string(SARIF_VERSION);
    j.key("runs").open('[').open('{');
    j.key("tool").open('{').key("driver").open('{');
    j.key("name").string("network-check");
    j.key("version").string(version);
    rules(j);
    j.close('}').close('}');
    j.key("columnKind").string("unicodeCodePoints");
    artifacts(j, files);
    invocation(j, files, status);
    results(j, files);
    j.close('}').close(']');
    j.close('}');
    return j.take() + "\n";
}

}  // namespace net::cli
