#include "replay/report.h"

#include <cstdio>
#include <cstdlib>

#include "replay/text.h"
#include "report/json.h"

namespace net::replay {

namespace {

// The words of each verdict, in the order of Verdict: in the summary line,
// and as the outcome of a report line.
constexpr std::array<const char*, VERDICT_COUNT> SUMMARY_WORDS = {
    "matched", "differed", "without network.out", "unreadable", "not decided"};
constexpr std::array<const char*, VERDICT_COUNT> REPORT_WORDS = {
    "matched", "differed", "without-network.out", "unreadable", "not-decided"};

// The bounds that can end a run not decided, as a job line names them.
constexpr char BY_BUDGET[] = "budget";
constexpr char BY_TIME_LIMIT[] = "time-limit";

// Digits enough that a number of seconds reads back as the same double.
constexpr int SECONDS_DIGITS = 17;

std::string schema_member() {
    return "{\"schema\":\"" + std::string(SCHEMA_NAME) + "/" + std::to_string(SCHEMA_MAJOR) + "." +
           std::to_string(SCHEMA_MINOR) + "\"";
}

std::string seconds_text(double seconds) {
    if (seconds <= 0) return "null";
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.*g", SECONDS_DIGITS, seconds);
    return text;
}

std::string stop_member(const RunResult& run) {
    std::string member = ",\"stop\":{\"status\":";
    member += std::to_string(run.status);
    member += ",\"place\":";
    if (run.message) {
        member += '"';
        member += place_text(run.site);
        member += '"';
    } else {
        member += "null";
    }
    member += '}';
    return member;
}

// A count: a JSON number of digits only, within 64 bits.
bool count_of(const Json* value, uint64_t& count) {
    if (!value || value->kind != Json::NUMBER || value->text.empty() || value->text.size() > 19)
        return false;
    count = 0;
    for (const char c : value->text) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + uint64_t(c - '0');
    }
    return true;
}

const Json* object_member(const Json& object, std::string_view key) {
    const Json* value = object.member(key);
    return value && value->kind == Json::OBJECT ? value : nullptr;
}

// The schema's name and version: empty when this reader reads it.
std::string check_schema(const Json& line) {
    const Json* schema = line.member("schema");
    if (!schema || schema->kind != Json::STRING) return "not a line of a replay report";
    const std::string prefix = std::string(SCHEMA_NAME) + "/";
    if (schema->text.compare(0, prefix.size(), prefix) != 0)
        return "not a line of a replay report (schema '" + escape_bytes(schema->text) + "')";
    const std::string version = schema->text.substr(prefix.size());
    const size_t dot = version.find('.');
    const std::string major = version.substr(0, dot);
    if (dot == std::string::npos || major != std::to_string(SCHEMA_MAJOR))
        return "a report of schema version " + escape_bytes(version) + ", not " +
               std::to_string(SCHEMA_MAJOR) + ".x";
    return {};
}

std::string read_header(const Json& json, ReportLine& line) {
    line.kind = ReportLine::HEADER;
    const Json* dir = json.member("dir");
    const Json* shard = object_member(json, "shard");
    const Json* budget = object_member(json, "budget");
    if (!dir || dir->kind != Json::STRING || !shard || !budget)
        return "a first line without dir, shard and budget";
    line.run.dir = dir->text;
    if (!count_of(shard->member("part"), line.run.shard.part) ||
        !count_of(shard->member("parts"), line.run.shard.parts))
        return "a shard that is not two counts";
    if (!count_of(budget->member("expansions"), line.run.budget.expansions))
        return "a budget that is not a count of expansions";
    const Json* seconds = budget->member("seconds");
    if (!seconds) return "a budget without seconds";
    line.run.budget.seconds = 0;
    if (seconds->kind == Json::NUMBER) {
        line.run.budget.seconds = std::strtod(seconds->text.c_str(), nullptr);
    } else if (!(seconds->kind == Json::LITERAL && seconds->text == "null")) {
        return "a time limit that is not a number of seconds";
    }
    return {};
}

std::string read_job(const Json& json, ReportLine& line) {
    line.kind = ReportLine::JOB;
    const Json* path = json.member("path");
    const Json* outcome = json.member("outcome");
    if (!path || path->kind != Json::STRING) return "a job without a path";
    line.path = path->text;
    if (!outcome || outcome->kind != Json::STRING) return "a job without an outcome";
    for (size_t i = 0; i < VERDICT_COUNT; ++i) {
        if (outcome->text == REPORT_WORDS[i]) {
            line.verdict = Verdict(i);
            return {};
        }
    }
    return "an unknown outcome '" + escape_bytes(outcome->text) + "'";
}

}  // namespace

std::string shard_text(const Shard& shard) {
    return std::to_string(shard.part) + "/" + std::to_string(shard.parts);
}

uint64_t Tally::total() const {
    uint64_t sum = 0;
    for (const uint64_t n : count) sum += n;
    return sum;
}

void Tally::add(const Tally& other) {
    for (size_t i = 0; i < VERDICT_COUNT; ++i) count[i] += other.count[i];
}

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

std::string header_line(const RunKey& run) {
    return schema_member() + ",\"dir\":" + json_string(run.dir) +
           ",\"shard\":{\"part\":" + std::to_string(run.shard.part) +
           ",\"parts\":" + std::to_string(run.shard.parts) +
           "},\"budget\":{\"expansions\":" + std::to_string(run.budget.expansions) +
           ",\"seconds\":" + seconds_text(run.budget.seconds) + "}}\n";
}

std::string job_line(const JobResult& result) {
    std::string line = schema_member() + ",\"path\":" + json_string(result.path) +
                       ",\"outcome\":\"" + REPORT_WORDS[size_t(result.verdict)] + "\",\"offset\":";
    line += result.verdict == Verdict::DIFFERED ? std::to_string(result.difference.offset)
                                                : std::string("null");
    if (result.verdict == Verdict::UNREADABLE) line += ",\"reason\":" + json_string(result.reason);
    if (result.verdict == Verdict::NOT_DECIDED) {
        line += ",\"expansions\":" + std::to_string(result.reached.expansions) + ",\"bound\":\"" +
                (result.by_time_limit ? BY_TIME_LIMIT : BY_BUDGET) + "\"";
    }
    if (result.run.status != 0) line += stop_member(result.run);
    return line + "}\n";
}

std::string end_line(uint64_t jobs) {
    return schema_member() + ",\"end\":{\"jobs\":" + std::to_string(jobs) + "}}\n";
}

std::string read_report_line(std::string_view text, ReportLine& line) {
    Json json;
    if (!read_json(text, json) || json.kind != Json::OBJECT) return "not a JSON object";
    if (std::string why = check_schema(json); !why.empty()) return why;
    if (json.member("path")) return read_job(json, line);
    if (json.member("dir")) return read_header(json, line);
    const Json* end = object_member(json, "end");
    if (!end) return "neither a first line, a job nor an end";
    line.kind = ReportLine::END;
    if (!count_of(end->member("jobs"), line.jobs)) return "an end without a count of jobs";
    return {};
}

bool before_in_walk(std::string_view a, std::string_view b) {
    // the root, ".", comes before everything it holds
    if (a == ".") return b != ".";
    if (b == ".") return false;
    for (;;) {
        const size_t a_end = a.find('/');
        const size_t b_end = b.find('/');
        const std::string_view a_name = a.substr(0, a_end);
        const std::string_view b_name = b.substr(0, b_end);
        if (a_name != b_name) return a_name < b_name;
        if (a_end == std::string_view::npos) return b_end != std::string_view::npos;
        if (b_end == std::string_view::npos) return false;
        a.remove_prefix(a_end + 1);
        b.remove_prefix(b_end + 1);
    }
}

}  // namespace net::replay
