// The texts of network-check --replay on arbitrary bytes: a job's path
// escaped for a line of the terminal and as the JSON string of its report
// line, the report's lines written and read back, and the first difference
// between a stored and a replayed network.out.
//
// Input layout: byte 0 says where the rest is cut in two for the
// comparison (the stored bytes first); the whole rest is also the path.
// Byte 0's top bit says the replayed network.out is absent.
//
// Checked: the escaped line is printable ASCII and reads back, by a decoder
// of the escapes written here, to the bytes; the JSON string is valid UTF-8
// with no control character, so a report line can never be broken by a
// path, and a strict JSON string decoder written here, which takes
// \udcXX for the stray byte XX (the convention a script reads file names
// back with), gives the bytes back; the difference is at the first byte
// where the two differ (the shorter one's end when one is the beginning of
// the other; 0 when the replayed one is absent), none when they are the
// same, and the excerpts are both texts from the same offset before it.
// The report's lines: a job line and a first line made of the path (as the
// path, the reason and DIR) read back to what they were made of, and an end
// line to its count; any bytes read as a line are refused, or read as a
// line that, written again, reads back the same; the walk's order of the
// two halves is a strict order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "fuzz_json.h"
#include "replay/job.h"
#include "replay/report.h"
#include "replay/text.h"
#include "report/json.h"

namespace net::fuzz {
namespace {

constexpr uint8_t ABSENT_BIT = 0x80;
constexpr unsigned CUT_STEPS = 128;

// The line escapes read back: \\ \" \r \n \t \xHH, any other printable
// ASCII as it is.
std::optional<std::string> unescape_line(std::string_view s) {
    std::string bytes;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 32 || c >= 127 || c == '"') return std::nullopt;
        if (c != '\\') {
            bytes += char(c);
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
            case '\\': bytes += '\\'; break;
            case '"': bytes += '"'; break;
            case 'r': bytes += '\r'; break;
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'x': {
                const std::optional<unsigned> v = hex_at(s, i + 1, 2);
                if (!v) return std::nullopt;
                bytes += char(*v);
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return bytes;
}

void check_texts(std::string_view path) {
    const std::string line = replay::escape_bytes(path);
    const std::optional<std::string> back = unescape_line(line);
    FUZZ_CHECK(back && *back == path);

    std::string json;
    put_json_string(json, path);
    FUZZ_CHECK(json.find('\n') == std::string::npos && json.find('\r') == std::string::npos);
    const std::optional<nlohmann::json> read = read_strict_json(json);
    FUZZ_CHECK(read && bytes_of(*read) == path);
}

void check_difference(std::string_view stored, std::string_view replayed, bool absent) {
    replay::Difference d;
    const bool differs = replay::first_difference(stored, replayed, absent, d);
    const size_t common = std::min(stored.size(), replayed.size());
    size_t first = 0;
    while (first < common && stored[first] == replayed[first]) ++first;
    if (!absent && stored == replayed) {
        FUZZ_CHECK(!differs);
        return;
    }
    FUZZ_CHECK(differs);
    FUZZ_CHECK(d.offset == (absent ? 0 : first));
    FUZZ_CHECK(d.stored_size == stored.size());
    FUZZ_CHECK(d.replayed_present == !absent);
    FUZZ_CHECK(d.replayed_size == (absent ? 0 : replayed.size()));
    FUZZ_CHECK(d.excerpt_start <= d.offset && d.offset - d.excerpt_start <= replay::EXCERPT_BEFORE);
    FUZZ_CHECK(d.offset - d.excerpt_start == std::min<uint64_t>(d.offset, replay::EXCERPT_BEFORE));
    const auto expect_excerpt = [&](std::string_view bytes, const std::string& got) {
        const size_t from = std::min<size_t>(d.excerpt_start, bytes.size());
        const std::string_view want =
            bytes.substr(from, replay::EXCERPT_BEFORE + replay::EXCERPT_AFTER);
        FUZZ_CHECK(got == want);
    };
    expect_excerpt(stored, d.stored_excerpt);
    if (absent) {
        FUZZ_CHECK(d.replayed_excerpt.empty());
    } else {
        expect_excerpt(replayed, d.replayed_excerpt);
    }
}

void check_report_lines(std::string_view bytes, uint8_t pick, std::string_view a,
                        std::string_view b) {
    replay::JobResult result;
    result.path = std::string(bytes);
    result.verdict = replay::Verdict(pick % replay::VERDICT_COUNT);
    result.reason = std::string(bytes);
    result.difference.offset = bytes.size();
    result.reached.expansions = bytes.size();
    result.run.status = pick;
    result.run.message = (pick & 1) != 0;
    std::string line = replay::job_line(result);
    FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
    line.pop_back();
    const std::optional<nlohmann::json> json = read_strict_json(line);
    FUZZ_CHECK(json && json->is_object() && bytes_of(json->value("path", "")) == bytes);
    replay::ReportLine job;
    FUZZ_CHECK(replay::read_report_line(line, job).empty());
    FUZZ_CHECK(job.kind == replay::ReportLine::JOB && job.path == bytes &&
               job.verdict == result.verdict);

    const replay::RunKey run{std::string(bytes), replay::Shard{1, uint64_t(pick) + 1},
                             predict::Budget{uint64_t(bytes.size()) + 1, pick / 8.0}};
    std::string first = replay::header_line(run);
    first.pop_back();
    replay::ReportLine header;
    FUZZ_CHECK(replay::read_report_line(first, header).empty());
    FUZZ_CHECK(header.kind == replay::ReportLine::HEADER && header.run.dir == run.dir &&
               header.run.shard == run.shard &&
               header.run.budget.expansions == run.budget.expansions &&
               header.run.budget.seconds == run.budget.seconds);

    FUZZ_CHECK(!replay::before_in_walk(a, a));
    FUZZ_CHECK(!(replay::before_in_walk(a, b) && replay::before_in_walk(b, a)));
    FUZZ_CHECK(a == b || replay::before_in_walk(a, b) || replay::before_in_walk(b, a));
}

// One line written: a single line, read back without its line end.
replay::ReportLine read_back(const std::string& written) {
    FUZZ_CHECK(!written.empty() && written.back() == '\n');
    FUZZ_CHECK(written.find('\n') == written.size() - 1);
    replay::ReportLine line;
    FUZZ_CHECK(
        replay::read_report_line(std::string_view(written).substr(0, written.size() - 1), line)
            .empty());
    return line;
}

// An end line reads back to its counts: `jobs` of the one outcome `which`.
void check_end_line(uint64_t jobs, size_t which) {
    replay::Tally tally;
    tally.count[which % replay::VERDICT_COUNT] = jobs;
    const replay::ReportLine end = read_back(replay::end_line(tally));
    FUZZ_CHECK(end.kind == replay::ReportLine::END && end.jobs == jobs);
    FUZZ_CHECK(end.counted && end.counts.count == tally.count);
}

// The bytes read as a line of a report, as --resume reads one it is given.
void check_foreign_line(std::string_view bytes) {
    replay::ReportLine line;
    if (!replay::read_report_line(bytes, line).empty()) return;
    switch (line.kind) {
        case replay::ReportLine::JOB: {
            replay::JobResult job;
            job.path = line.path;
            job.verdict = line.verdict;
            const replay::ReportLine again = read_back(replay::job_line(job));
            FUZZ_CHECK(again.path == line.path && again.verdict == line.verdict);
            break;
        }
        case replay::ReportLine::HEADER: {
            const replay::ReportLine again = read_back(replay::header_line(line.run));
            FUZZ_CHECK(again.run.dir == line.run.dir && again.run.shard == line.run.shard);
            FUZZ_CHECK(again.run.budget.expansions == line.run.budget.expansions);
            break;
        }
        case replay::ReportLine::END: {
            // an end of the first version has no counts: all of one outcome
            replay::Tally tally = line.counts;
            if (!line.counted) tally.count[0] = line.jobs;
            FUZZ_CHECK(read_back(replay::end_line(tally)).jobs == line.jobs);
            break;
        }
    }
}

}  // namespace
}  // namespace net::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace net::fuzz;
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    check_texts(rest);
    const size_t cut = rest.size() * (data[0] & (CUT_STEPS - 1)) / (CUT_STEPS - 1);
    check_difference(rest.substr(0, cut), rest.substr(cut), (data[0] & ABSENT_BIT) != 0);
    check_report_lines(rest, data[0], rest.substr(0, cut), rest.substr(cut));
    check_end_line(rest.size(), data[0]);
    check_foreign_line(rest);
    return 0;
}
