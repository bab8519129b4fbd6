// network-check's explainer on arbitrary bytes: the file read line by line,
// the prediction run, the answer explained, the trace and the picture.
//
// Input layout: the low four bits of byte 0 give the length of the file's
// name (0..15 bytes, taken next, any bytes: the picture's title shows it);
// the rest is the file.
//
// Checked: the report is formed and its exit status agrees with the
// outcome; a run predicted to stop at a check while reading has an error
// finding on the line it stops at; after a normal end with a route, the
// summary's route runs from the start node to the end node along edges of
// the file, each node once, and each of the route's edge lines leads from
// one of its nodes to the next; the picture is a DOT graph whose every
// token is well formed, every quoted string closed and of printable ASCII
// with nothing but a character after each backslash, every HTML string of
// printable ASCII with its brackets balanced and its ampersands entities,
// and every label a quoted or an HTML string (a prediction run that runs out of its budget draws
// none); the JSON line is one line of strictly valid JSON, every string valid UTF-8 with only
// JSON's escapes, and its file name, summary and route read back to the report's own.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "fuzz_common.h"
#include "fuzz_json.h"
#include "render/json_report.h"
#include "render/picture.h"

namespace net::fuzz {
namespace {

constexpr size_t NAME_LENGTH_MASK = 0x0F;
// Small budgets keep every input fast; the fuzzer's own time limit is 2 s.
constexpr uint64_t RUN_BUDGET = 200000;
constexpr uint64_t ROUTE_BUDGET = 20000;
constexpr uint64_t TRACE_LIMIT = 40;
constexpr uint64_t DOT_LIMIT = 200;

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void check_status(const check::Report& r) {
    const int status = check::exit_status(r);
    switch (r.summary.outcome) {
        case check::Outcome::NOT_DECIDED: FUZZ_CHECK(status == 4); break;
        case check::Outcome::STOP:
            FUZZ_CHECK(status == 3);
            FUZZ_CHECK(r.summary.status != 0);
            break;
        case check::Outcome::ROUTE:
        case check::Outcome::NOT_REACHABLE:
            FUZZ_CHECK(status == 0 || status == 1);
            FUZZ_CHECK(r.summary.status == 0);
            break;
    }
}

// A stop while reading is told where it happens; a file that is no text
// (it holds a NUL byte) gets that one warning and the summary alone.
void check_stop_has_its_error(const check::Report& r) {
    if (r.summary.outcome != check::Outcome::STOP || r.summary.line == 0) return;
    bool found = false;
    for (const check::Finding& f : r.findings) {
        if (f.severity == check::Severity::ERROR && f.line == r.summary.line) found = true;
        if (f.text.rfind("not a text file", 0) == 0) return;
    }
    FUZZ_CHECK(found);
}

// The nodes after the summary's last ": ", blank-separated decimals, up to
// the edge lines they are joined by.
std::vector<int32_t> summary_route(const std::string& text) {
    const size_t at = text.rfind(": ");
    FUZZ_CHECK(at != std::string::npos);
    std::vector<int32_t> nodes;
    std::string rest = text.substr(at + 2);
    // the edge lines the route takes may follow its nodes
    rest = rest.substr(0, rest.find(" over edge line")) + " ";
    while (!rest.empty()) {
        const std::string node = first_token(rest);
        FUZZ_CHECK(is_digits(node) && node.size() <= 4);
        nodes.push_back(std::stoi(node));
    }
    return nodes;
}

void check_route(const check::Report& r, const std::string& file) {
    if (r.summary.outcome != check::Outcome::ROUTE) return;
    const Network net = read_network(file);
    const std::vector<int32_t> nodes = summary_route(r.summary.text);
    const std::string count =
        std::to_string(nodes.size()) + (nodes.size() == 1 ? " node" : " nodes");
    FUZZ_CHECK(r.summary.text.find("route of " + count + ", value ") != std::string::npos);
    FUZZ_CHECK(!nodes.empty() && nodes.front() == net.C && nodes.back() == net.D);
    std::set<int32_t> seen;
    for (size_t i = 0; i < nodes.size(); ++i) {
        FUZZ_CHECK(seen.insert(nodes[i]).second);
        if (i > 0) FUZZ_CHECK(net.edges.count({nodes[i - 1], nodes[i]}) == 1);
    }
    // the explanation's own copy of the route and its edge lines
    const check::RouteLines& printed = r.explanation.printed;
    FUZZ_CHECK(printed.nodes.size() == nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) FUZZ_CHECK(printed.nodes[i] == nodes[i]);
    FUZZ_CHECK(printed.lines.size() + 1 == nodes.size());
    for (size_t i = 0; i < printed.lines.size(); ++i) {
        const int32_t k = printed.lines[i];
        FUZZ_CHECK(k >= 1 && size_t(k) <= net.lines.size());
        FUZZ_CHECK(net.lines[size_t(k - 1)] == std::make_pair(nodes[i], nodes[i + 1]));
    }
}

// A small tokenizer of DOT as the picture writes it: names, quoted
// strings, the edge arrow, punctuation and line comments.
class DotTokens {
public:
    explicit DotTokens(std::string_view text) : s_(text) {}

    // The next token; empty at the end.  Aborts on anything else.
    std::string_view next() {
        skip_space_and_comments();
        if (i_ == s_.size()) return {};
        const size_t from = i_;
        const char c = s_[i_];
        if (c == '"') {
            quoted();
        } else if (c == '<') {
            html();
        } else if (s_.compare(i_, 2, "->") == 0) {
            i_ += 2;
        } else if (std::string_view("{}[];=,").find(c) != std::string_view::npos) {
            ++i_;
        } else {
            while (i_ < s_.size() && name_char(s_[i_])) ++i_;
            FUZZ_CHECK(i_ > from);  // a byte that begins no token
        }
        return s_.substr(from, i_ - from);
    }

private:
    static bool name_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.';
    }

    void skip_space_and_comments() {
        for (;;) {
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n')) ++i_;
            if (s_.compare(i_, 2, "//") != 0) return;
            const size_t eol = s_.find('\n', i_);
            FUZZ_CHECK(eol != std::string_view::npos);
            i_ = eol + 1;
        }
    }

    // A quoted string: printable ASCII, a backslash always followed by a
    // character, closed by an unescaped quote.
    void quoted() {
        ++i_;
        for (;;) {
            FUZZ_CHECK(i_ < s_.size());
            const auto c = static_cast<unsigned char>(s_[i_++]);
            FUZZ_CHECK(c >= 32 && c < 127);
            if (c == '"') return;
            if (c == '\\') {
                FUZZ_CHECK(i_ < s_.size());
                const auto escaped = static_cast<unsigned char>(s_[i_++]);
                FUZZ_CHECK(escaped >= 32 && escaped < 127);
            }
        }
    }

    // An HTML string: printable ASCII, its angle brackets balanced, every
    // ampersand beginning an entity, so no text can end it early.
    void html() {
        int depth = 0;
        for (;;) {
            FUZZ_CHECK(i_ < s_.size());
            const auto c = static_cast<unsigned char>(s_[i_++]);
            FUZZ_CHECK(c >= 32 && c < 127);
            if (c == '<') ++depth;
            if (c == '>' && --depth == 0) return;
            if (c == '&') entity();
        }
    }

    void entity() {
        const size_t from = i_;
        if (i_ < s_.size() && s_[i_] == '#') ++i_;
        while (i_ < s_.size() && name_char(s_[i_]) && s_[i_] != '.') ++i_;
        FUZZ_CHECK(i_ > from && i_ < s_.size() && s_[i_] == ';');
        ++i_;
    }

    std::string_view s_;
    size_t i_ = 0;
};

void check_picture(const std::string& dot) {
    FUZZ_CHECK(dot.rfind("digraph network {\n", 0) == 0);
    FUZZ_CHECK(dot.size() >= 2 && dot.compare(dot.size() - 2, 2, "}\n") == 0);
    DotTokens tokens(dot);
    int depth = 0;
    std::string_view previous;
    std::string_view before;
    for (std::string_view t = tokens.next(); !t.empty(); t = tokens.next()) {
        if (t == "{" || t == "[") ++depth;
        if (t == "}" || t == "]") FUZZ_CHECK(--depth >= 0);
        if (before == "label" && previous == "=") FUZZ_CHECK(t.front() == '"' || t.front() == '<');
        before = previous;
        previous = t;
    }
    FUZZ_CHECK(depth == 0);
    FUZZ_CHECK(previous == "}");
}

const nlohmann::json& member_of(const nlohmann::json& object, const char* name) {
    FUZZ_CHECK(object.is_object() && object.contains(name));
    return object.at(name);
}

void check_json(const check::Report& r, const std::string& name) {
    const int status = check::exit_status(r);
    const std::string line = cli::json_report(r, name, true, status);
    FUZZ_CHECK(!line.empty() && line.find('\n') == line.size() - 1);
    const std::optional<nlohmann::json> json = read_strict_json(line);
    FUZZ_CHECK(json && json->is_object());
    FUZZ_CHECK(bytes_of(member_of(*json, "schema")) == cli::EXPLANATION_SCHEMA);
    FUZZ_CHECK(bytes_of(member_of(*json, "file")) == name);
    FUZZ_CHECK(member_of(*json, "status") == status);
    const nlohmann::json& outcome = member_of(*json, "outcome");
    FUZZ_CHECK(bytes_of(member_of(outcome, "summary")) == r.summary.text);
    FUZZ_CHECK(member_of(*json, "findings").is_array());
    if (r.summary.outcome != check::Outcome::ROUTE) return;
    const nlohmann::json& nodes = member_of(member_of(*json, "route"), "nodes");
    FUZZ_CHECK(nodes.is_array() && nodes.size() == r.explanation.printed.nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        FUZZ_CHECK(nodes[i] == r.explanation.printed.nodes[i]);
}

}  // namespace
}  // namespace net::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace net;
    using namespace net::fuzz;
    if (size == 0) return 0;
    const size_t name_length = std::min(size_t(data[0]) & NAME_LENGTH_MASK, size - 1);
    check::AnswerOptions options;
    options.name.assign(reinterpret_cast<const char*>(data + 1), name_length);
    options.run_budget.expansions = RUN_BUDGET;
    options.route_budget = ROUTE_BUDGET;
    options.trace = true;
    options.trace_limit = TRACE_LIMIT;
    options.dot = true;
    options.dot_limit = DOT_LIMIT;
    const std::string file(reinterpret_cast<const char*>(data + 1 + name_length),
                           size - 1 - name_length);

    const check::Report report = check::check_input(std::string_view(file), options);
    const std::string text =
        check::format_report(report, options.name, check::TextLayout{true, true});
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    FUZZ_CHECK(text.find(report.summary.text) != std::string::npos);
    check_status(report);
    check_stop_has_its_error(report);
    check_route(report, file);
    check_json(report, options.name);
    // a prediction run cut short by its budget leaves no picture
    const std::string dot = check::draw_picture(report, options);
    if (report.summary.outcome != check::Outcome::NOT_DECIDED || !dot.empty()) check_picture(dot);
    return 0;
}
