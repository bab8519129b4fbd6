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
// job_line writes these words and read_job looks them up again, taking the index found as the
// Verdict. Changing a word makes reports written with the old one fail as an unknown outcome.
constexpr std::array<const char*, VERDICT_COUNT> REPORT_WORDS = {
    "matched", "differed", "without-network.out", "unreadable", "not-decided"};

// The bounds that can end a run not decided, as a job line names them.
constexpr char BY_BUDGET[] = "budget";
constexpr char BY_TIME_LIMIT[] = "time-limit";
constexpr char BY_MEMORY[] = "memory";

// Digits enough that a number of seconds reads back as the same double.
constexpr int SECONDS_DIGITS = 17;
// The time a replay took, in the JSON summary: to the millisecond.
constexpr int SUMMARY_SECONDS_DECIMALS = 3;

// A line's object opened, the schema's name and version its first member.
JsonWriter line_start() {
    static const std::string schema = std::string(SCHEMA_NAME) + "/" +
                                      std::to_string(SCHEMA_MAJOR) + "." +
                                      std::to_string(SCHEMA_MINOR);
    JsonWriter j;
    j.open('{').key("schema").string(schema);
    return j;
}

// The member that ends every line: the checksum of the bytes before it,
// under the key SUM_KEY, which begins as SUM_START after other members.
constexpr std::string_view SUM_KEY = "sum";
constexpr std::string_view SUM_START = ",\"sum\":\"";
constexpr std::string_view SUM_END = "\"}";
constexpr size_t SUM_DIGITS = 16;

std::string sum_text(std::string_view body) {
    char digits[SUM_DIGITS + 1];
    (void)std::snprintf(digits, sizeof digits, "%016llx",
                        static_cast<unsigned long long>(fnv1a_64(body)));
    return digits;
}

// The line of the members written so far (its opening brace and members),
// sealed with their checksum, closed, and its line end.
std::string sealed(JsonWriter& j) {
    const std::string sum = sum_text(j.text());
    j.key(SUM_KEY).string(sum).close('}');
    return j.take_line();
}

// Whether a line of version 2 ends with the checksum of what comes before.
bool sum_holds(std::string_view text) {
    const size_t tail = SUM_START.size() + SUM_DIGITS + SUM_END.size();
    if (text.size() < tail) return false;
    const std::string_view body = text.substr(0, text.size() - tail);
    const std::string_view rest = text.substr(body.size());
    return rest.substr(0, SUM_START.size()) == SUM_START &&
           rest.substr(SUM_START.size(), SUM_DIGITS) == sum_text(body) &&
           rest.substr(SUM_START.size() + SUM_DIGITS) == SUM_END;
}

// Zero or less means no time limit and is written as null, which read_header turns back into 0. A
// limit of 0.1 is written as 0.10000000000000001, longer than needed but the same double once
// strtod reads it.
std::string seconds_text(double seconds) {
    if (seconds <= 0) return "null";
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.*g", SECONDS_DIGITS, seconds);
    return text;
}

// The outcomes of a job that was run: the others were not.
bool was_run(Verdict verdict) {
    return verdict == Verdict::MATCHED || verdict == Verdict::DIFFERED ||
           verdict == Verdict::NOT_DECIDED;
}

// The bound that ended a job not decided.
const char* bound_word(const JobResult& result) {
    if (result.needed_memory > 0) return BY_MEMORY;
    return result.by_time_limit ? BY_TIME_LIMIT : BY_BUDGET;
}

void stop_member(JsonWriter& j, const RunResult& run) {
    j.key("stop").open('{').key("status").number(run.status).key("place");
    if (run.message) {
        j.string(place_text(run.site));
    } else {
        j.null();
    }
    j.close('}');
}

// A count: a JSON number of digits only, within 64 bits.
bool count_of(const Json* value, uint64_t& count) {
    // Nineteen digits are the most that fit whatever they are: 9999999999999999999 is below 2^64,
    // so the loop needs no overflow check. A count of twenty digits is refused even when it would
    // fit.
    if (!value || value->kind != Json::NUMBER || value->text.empty() || value->text.size() > 19)
        return false;
    count = 0;
    for (const char c : value->text) {
        // A number may still hold a sign, a point or an exponent, so -1, 1.0 and 1e3 are turned
        // away here.
        if (c < '0' || c > '9') return false;
        count = count * 10 + uint64_t(c - '0');
    }
    return true;
}

// Null both when the member is absent and when it is not an object, so callers test once.
const Json* object_member(const Json& object, std::string_view key) {
    const Json* value = object.member(key);
    return value && value->kind == Json::OBJECT ? value : nullptr;
}

// The schema's name and version: empty when this reader reads it, with
// major its major version.
std::string check_schema(const Json& line, int& major) {
    const Json* schema = line.member("schema");
    if (!schema || schema->kind != Json::STRING) return "not a line of a replay report";
    const std::string prefix = std::string(SCHEMA_NAME) + "/";
    if (schema->text.compare(0, prefix.size(), prefix) != 0)
        return "not a line of a replay report (schema '" + escape_bytes(schema->text) + "')";
    const std::string version = schema->text.substr(prefix.size());
    const size_t dot = version.find('.');
    const std::string digits = version.substr(0, dot);
    for (const int known : {SCHEMA_MAJOR, SCHEMA_MAJOR_UNCHECKED}) {
        if (dot != std::string::npos && digits == std::to_string(known)) {
            major = known;
            return {};
        }
    }
    return "a report of schema version " + escape_bytes(version) + ", not " +
           std::to_string(SCHEMA_MAJOR_UNCHECKED) + ".x or " + std::to_string(SCHEMA_MAJOR) + ".x";
}

// The budget of expansions: a count, or in version 2 null for none.
bool expansions_of(const Json* value, int major, uint64_t& expansions) {
    if (major == SCHEMA_MAJOR && value && value->kind == Json::LITERAL && value->text == "null") {
        expansions = NO_EXPANSION_BUDGET;
        return true;
    }
    return count_of(value, expansions) && expansions > 0;
}

// The end's counts of each outcome, in version 2.
std::string read_end_counts(const Json& end, ReportLine& line) {
    line.counted = true;
    for (size_t i = 0; i < VERDICT_COUNT; ++i)
        if (!count_of(end.member(REPORT_WORDS[i]), line.counts.count[i]))
            return std::string("an end without a count of ") + REPORT_WORDS[i];
    if (line.counts.total() != line.jobs) return "an end whose counts do not add up to its jobs";
    return {};
}

std::string read_header(const Json& json, int major, ReportLine& line) {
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
    if (!expansions_of(budget->member("expansions"), major, line.run.budget.expansions))
        return "a budget that is not a count of expansions";
    const Json* memory = budget->member("memory");
    line.run.job_memory = 0;
    if (memory && (!count_of(memory, line.run.job_memory) || line.run.job_memory == 0))
        return "a memory bound that is not a count of bytes from 1";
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

// Only the path and the outcome are read back. The offset, reason, bound and stop members are left
// in the tree unread, so a resumed tally rests on the outcome alone.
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
    if (tally.count[size_t(Verdict::DIFFERED)] > 0) return EXIT_DIFFERED;
    return tally.count[size_t(Verdict::MATCHED)] == tally.total() ? EXIT_ALL_MATCHED
                                                                  : EXIT_NOT_ALL_COMPARED;
}

std::string header_line(const RunKey& run) {
    JsonWriter j = line_start();
    j.key("dir").string(run.dir);
    j.key("shard").open('{');
    j.key("part").number(run.shard.part).key("parts").number(run.shard.parts);
    j.close('}');
    j.key("budget").open('{').key("expansions");
    if (run.budget.expansions == NO_EXPANSION_BUDGET) {
        j.null();
    } else {
        j.number(run.budget.expansions);
    }
    j.key("seconds").raw(seconds_text(run.budget.seconds));
    if (run.job_memory > 0) j.key("memory").number(run.job_memory);
    j.close('}');
    return sealed(j);
}

std::string job_line(const JobResult& result) {
    JsonWriter j = line_start();
    j.key("path").string(result.path);
    j.key("outcome").string(REPORT_WORDS[size_t(result.verdict)]);
    j.key("offset");
    if (result.verdict == Verdict::DIFFERED) {
        j.number(result.difference.offset);
    } else {
        j.null();
    }
    if (result.verdict == Verdict::UNREADABLE) j.key("reason").string(result.reason);
    // every job that was run: what its search took, so a report can size a budget
    if (was_run(result.verdict)) j.key("expansions").number(result.expansions);
    if (result.verdict == Verdict::NOT_DECIDED) j.key("bound").string(bound_word(result));
    if (result.needed_memory > 0) j.key("memory").number(result.needed_memory);
    if (result.run.status != 0) stop_member(j, result.run);
    return sealed(j);
}

namespace {

// "jobs":N and the count of each outcome, in an object of their own.
void counts(JsonWriter& j, const Tally& tally) {
    j.open('{').key("jobs").number(tally.total());
    for (size_t i = 0; i < VERDICT_COUNT; ++i) j.key(REPORT_WORDS[i]).number(tally.count[i]);
    j.close('}');
}

}  // namespace

std::string end_line(const Tally& tally) {
    JsonWriter j = line_start();
    counts(j.key("end"), tally);
    return sealed(j);
}

std::string summary_object(const Tally& tally, int status, const std::string& not_whole,
                           std::optional<double> seconds) {
    char timed[32] = "null";
    if (seconds)
        (void)std::snprintf(timed, sizeof timed, "%.*f", SUMMARY_SECONDS_DECIMALS, *seconds);
    JsonWriter j = line_start();
    counts(j.key("summary"), tally);
    j.key("status").number(status).key("not_whole");
    if (not_whole.empty()) {
        j.null();
    } else {
        j.string(not_whole);
    }
    j.key("seconds").raw(timed).close('}');
    return j.take_line();
}

std::string read_report_line(std::string_view text, ReportLine& line) {
    Json json;
    if (!read_json(text, json) || json.kind != Json::OBJECT) return "not a JSON object";
    int major = 0;
    if (std::string why = check_schema(json, major); !why.empty()) return why;
    if (major == SCHEMA_MAJOR && !sum_holds(text))
        return "a line damaged: its checksum does not match its content";
    if (json.member("path")) return read_job(json, line);
    if (json.member("dir")) return read_header(json, major, line);
    const Json* end = object_member(json, "end");
    if (!end) return "neither a first line, a job nor an end";
    line.kind = ReportLine::END;
    if (!count_of(end->member("jobs"), line.jobs)) return "an end without a count of jobs";
    return major == SCHEMA_MAJOR ? read_end_counts(*end, line) : std::string();
}

// Compares name by name, not the paths as whole strings: a/b comes before a-b because the name a
// sorts before a-b, though as characters '-' sorts before '/'. Equal paths give false, which lets
// a caller refuse a repeated path along with one out of order.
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
        // All names so far were equal and a has no more: it comes first only if b goes on, as a
        // does before a/b.
        if (a_end == std::string_view::npos) return b_end != std::string_view::npos;
        if (b_end == std::string_view::npos) return false;
        a.remove_prefix(a_end + 1);
        b.remove_prefix(b_end + 1);
    }
}

}  // namespace net::replay
