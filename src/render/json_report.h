// network-check --format json: the explanation of one file as one line of
// JSON, every member the text report tells and the data behind it, named by
// doc/schema/explanation.schema.json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "fix/fix.h"
#include "replay/text.h"

namespace net::cli {

// One JSON object or array being written: its members are put one after
// the other, a comma between them.
class Json {
public:
    Json& open(char bracket) {
        item();
        text_ += bracket;
        first_.push_back(true);
        return *this;
    }
    Json& close(char bracket) {
        text_ += bracket;
        first_.pop_back();
        return *this;
    }
    // The name of the member that follows.
    Json& key(std::string_view name) {
        item();
        text_ += '"';
        text_ += name;
        text_ += "\":";
        named_ = true;
        return *this;
    }
    Json& raw(std::string_view json) {
        item();
        text_ += json;
        return *this;
    }
    Json& string(std::string_view bytes) { return raw(replay::json_string(bytes)); }
    Json& number(int64_t n) { return raw(std::to_string(n)); }
    Json& boolean(bool b) { return raw(b ? "true" : "false"); }
    Json& null() { return raw("null"); }
    Json& numbers(const std::vector<int16_t>& nodes) {
        open('[');
        for (const int16_t v : nodes) number(v);
        return close(']');
    }
    Json& numbers(const std::vector<int32_t>& lines) {
        open('[');
        for (const int32_t k : lines) number(k);
        return close(']');
    }
    std::string take() { return std::move(text_); }

private:
    // A comma before every member but the first, none after a name.
    void item() {
        if (named_) {
            named_ = false;
            return;
        }
        if (!first_.empty() && !first_.back()) text_ += ',';
        if (!first_.empty()) first_.back() = false;
    }

    std::string text_;
    std::vector<bool> first_;
    bool named_ = false;
};

// The status of a FILE that could not be read.
constexpr int UNREAD_STATUS = 2;

// The schema's name and version; a version that only adds members keeps
// its major version.
constexpr char EXPLANATION_SCHEMA[] = "network-check-explanation/1.2";

// The report of the file `file` as one JSON object and a line feed, with
// the file's status; the trace when `traced`.
std::string json_report(const check::Report& report, std::string_view file, bool traced,
                        int status);
// The object of a FILE that could not be read: its name, status 2 and why.
std::string json_unread(std::string_view file, std::string_view why);

// Of --fix: the explanation of the repaired text, with a member "fix" that
// holds the repairs, the diff, the outcome of the file before them and the
// count of edge lines its lines suggest; `beside_output` when a stored
// network.out lies beside the file.
std::string json_fix_report(const fix::Checked& checked, std::string_view file,
                            std::string_view diff, bool beside_output);

}  // namespace net::cli
