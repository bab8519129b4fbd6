#include "replay/report.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "replay/text.h"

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
// The time a replay took, in the JSON summary: to the millisecond.
constexpr int SUMMARY_SECONDS_DECIMALS = 3;

std::string schema_member() {
    return "{\"schema\":\"" + std::string(SCHEMA_NAME) + "/" + std::to_string(SCHEMA_MAJOR) + "." +
           std::to_string(SCHEMA_MINOR) + "\"";
}

// The member that ends every line: the checksum of the bytes before it.
constexpr std::string_view SUM_START = ",\"sum\":\"";
constexpr std::string_view SUM_END = "\"}";
constexpr size_t SUM_DIGITS = 16;

std::string sum_text(std::string_view body) {
    char digits[SUM_DIGITS + 1];
    (void)std::snprintf(digits, sizeof digits, "%016llx",
                        static_cast<unsigned long long>(fnv1a_64(body)));
    return digits;
}

// The line of the members in body (its opening brace and members, without
// the closing one), sealed with its checksum, and its line end.
std::string sealed(const std::string& body) {
    return body + std::string(SUM_START) + sum_text(body) + std::string(SUM_END) + "\n";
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

// ---------------------------------------------------------------------------
// A small JSON reader: objects, strings, numbers, literals.  A string's
// \udcXX (a lone surrogate U+DC80..U+DCFF) gives back the byte XX, as the
// writer made it from a byte that is not part of valid UTF-8.

// Nested objects deeper than this are refused, so no line can exhaust the
// stack.
constexpr int MAX_DEPTH = 8;

struct JsonMember;

struct Json {
    enum Kind { OBJECT, STRING, NUMBER, LITERAL } kind = LITERAL;
    std::string text;  // a string's bytes, a number's or a literal's text
    std::vector<JsonMember> members;

    const Json* member(std::string_view key) const;
};

struct JsonMember {
    std::string name;
    Json value;
};

const Json* Json::member(std::string_view key) const {
    for (const JsonMember& each : members)
        if (each.name == key) return &each.value;
    return nullptr;
}

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // One value and nothing after it.
    bool whole(Json& value) {
        blanks();
        if (!this->value(value, 0)) return false;
        blanks();
        return at_ == text_.size();
    }

private:
    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    bool take(char c) {
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool value(Json& v, int depth) {
        if (at_ == text_.size()) return false;
        if (text_[at_] == '{') return object(v, depth + 1);
        if (text_[at_] == '"') {
            v.kind = Json::STRING;
            return string(v.text);
        }
        for (const std::string_view literal : {"null", "true", "false"}) {
            if (text_.substr(at_, literal.size()) == literal) {
                v.kind = Json::LITERAL;
                v.text = literal;
                at_ += literal.size();
                return true;
            }
        }
        v.kind = Json::NUMBER;
        return number(v.text);
    }
    bool object(Json& v, int depth) {
        if (depth > MAX_DEPTH || !take('{')) return false;
        v.kind = Json::OBJECT;
        blanks();
        if (take('}')) return true;
        for (;;) {
            std::string key;
            Json member;
            blanks();
            if (!string(key)) return false;
            blanks();
            if (!take(':')) return false;
            blanks();
            if (!value(member, depth) || v.member(key)) return false;
            v.members.push_back(JsonMember{std::move(key), std::move(member)});
            blanks();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }
    bool digits() {
        const size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > from;
    }
    bool number(std::string& text) {
        const size_t from = at_;
        take('-');
        if (!take('0') && !digits()) return false;
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        text = std::string(text_.substr(from, at_ - from));
        return true;
    }
    bool hex4(uint32_t& unit) {
        if (text_.size() - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return false;
            unit = unit * 16 + uint32_t(digit);
        }
        return true;
    }
    static void put_utf8(std::string& bytes, uint32_t code) {
        if (code < 0x80) {
            bytes += char(code);
        } else if (code < 0x800) {
            bytes += char(0xC0 | code >> 6);
            bytes += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += char(0xE0 | code >> 12);
            bytes += char(0x80 | (code >> 6 & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        } else {
            bytes += char(0xF0 | code >> 18);
            bytes += char(0x80 | (code >> 12 & 0x3F));
            bytes += char(0x80 | (code >> 6 & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        }
    }
    bool unicode_escape(std::string& bytes) {
        uint32_t unit = 0;
        if (!hex4(unit)) return false;
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += char(unit - 0xDC00);  // a byte of a name that is not UTF-8
            return true;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        put_utf8(bytes, unit);
        return true;
    }
    bool escape(std::string& bytes) {
        if (at_ == text_.size()) return false;
        const char c = text_[at_++];
        if (c == 'u') return unicode_escape(bytes);
        constexpr std::string_view ESCAPED = "\"\\/bfnrt";
        constexpr std::string_view UNESCAPED = "\"\\/\b\f\n\r\t";
        const size_t which = ESCAPED.find(c);
        if (which == std::string_view::npos) return false;
        bytes += UNESCAPED[which];
        return true;
    }
    bool string(std::string& bytes) {
        if (!take('"')) return false;
        for (;;) {
            if (at_ == text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            ++at_;
            if (c == '\\') {
                if (!escape(bytes)) return false;
            } else {
                bytes += char(c);
            }
        }
    }

    std::string_view text_;
    size_t at_ = 0;
};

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
    if (tally.count[size_t(Verdict::DIFFERED)] > 0) return EXIT_DIFFERED;
    return tally.count[size_t(Verdict::MATCHED)] == tally.total() ? EXIT_ALL_MATCHED
                                                                  : EXIT_NOT_ALL_COMPARED;
}

std::string header_line(const RunKey& run) {
    const std::string expansions = run.budget.expansions == NO_EXPANSION_BUDGET
                                       ? std::string("null")
                                       : std::to_string(run.budget.expansions);
    return sealed(schema_member() + ",\"dir\":" + json_string(run.dir) + ",\"shard\":{\"part\":" +
                  std::to_string(run.shard.part) + ",\"parts\":" + std::to_string(run.shard.parts) +
                  "},\"budget\":{\"expansions\":" + expansions +
                  ",\"seconds\":" + seconds_text(run.budget.seconds) + "}");
}

std::string job_line(const JobResult& result) {
    std::string line = schema_member() + ",\"path\":" + json_string(result.path) +
                       ",\"outcome\":\"" + REPORT_WORDS[size_t(result.verdict)] + "\",\"offset\":";
    line += result.verdict == Verdict::DIFFERED ? std::to_string(result.difference.offset)
                                                : std::string("null");
    if (result.verdict == Verdict::UNREADABLE) line += ",\"reason\":" + json_string(result.reason);
    // every job that was run: what its search took, so a report can size a budget
    if (was_run(result.verdict)) line += ",\"expansions\":" + std::to_string(result.expansions);
    if (result.verdict == Verdict::NOT_DECIDED)
        line += std::string(",\"bound\":\"") + (result.by_time_limit ? BY_TIME_LIMIT : BY_BUDGET) +
                "\"";
    if (result.run.status != 0) line += stop_member(result.run);
    return sealed(line);
}

namespace {

// "jobs":N and the count of each outcome.
std::string count_members(const Tally& tally) {
    std::string members = "\"jobs\":" + std::to_string(tally.total());
    for (size_t i = 0; i < VERDICT_COUNT; ++i)
        members += ",\"" + std::string(REPORT_WORDS[i]) + "\":" + std::to_string(tally.count[i]);
    return members;
}

}  // namespace

std::string end_line(const Tally& tally) {
    return sealed(schema_member() + ",\"end\":{" + count_members(tally) + "}");
}

std::string summary_object(const Tally& tally, int status, const std::string& not_whole,
                           std::optional<double> seconds) {
    char timed[32] = "null";
    if (seconds)
        (void)std::snprintf(timed, sizeof timed, "%.*f", SUMMARY_SECONDS_DECIMALS, *seconds);
    return schema_member() + ",\"summary\":{" + count_members(tally) +
           "},\"status\":" + std::to_string(status) +
           ",\"not_whole\":" + (not_whole.empty() ? std::string("null") : json_string(not_whole)) +
           ",\"seconds\":" + timed + "}\n";
}

std::string read_report_line(std::string_view text, ReportLine& line) {
    Json json;
    if (!JsonReader(text).whole(json) || json.kind != Json::OBJECT) return "not a JSON object";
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
