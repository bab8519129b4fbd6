// network-check's JSON, written and read in this one place.  The writer
// makes every JSON output (the explanation's line, the SARIF log, the
// replay's report lines and summary).  The reader reads strictly what a
// replay reads back: an object, a string, a number or a literal (no arrays:
// no line read back has one).  A key twice in one object, a lone surrogate
// other than the ones below, a raw byte that is not valid UTF-8, a control
// character in a string and anything after the value are refused.  A
// string's \udcXX (a lone surrogate U+DC80..U+DCFF) gives back the byte XX,
// as the writer makes it from a byte that is not part of valid UTF-8, so a
// name of any bytes reads back as it was written.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// The bytes as a JSON string, quotes included, put at the end of text.
// Valid UTF-8 is kept as it is; the double quote, the backslash and the
// control characters are escaped; a byte that is not part of valid UTF-8
// (a file name may hold any byte) becomes the lone surrogate \udcXX, XX the
// byte: the convention by which a script gets the name's bytes back
// (Python's "surrogateescape"), and by which the reader below does.
void put_json_string(std::string& text, std::string_view bytes);

// One JSON text being written: objects and arrays opened and closed, their
// members and items put one after the other, a comma between them.
class JsonWriter {
public:
    JsonWriter() { text_.reserve(FIRST_ROOM); }
    JsonWriter& open(char bracket) {
        item();
        text_ += bracket;
        first_.push_back(true);
        return *this;
    }
    JsonWriter& close(char bracket) {
        text_ += bracket;
        first_.pop_back();
        return *this;
    }
    // The name of the member that follows: one of the schema's own, plain
    // ASCII, written as it is.
    JsonWriter& key(std::string_view name) {
        item();
        text_ += '"';
        text_ += name;
        text_ += "\":";
        named_ = true;
        return *this;
    }
    // A value already in JSON's form (a number formatted to a schema's
    // digits).
    JsonWriter& raw(std::string_view json) {
        item();
        text_ += json;
        return *this;
    }
    JsonWriter& string(std::string_view bytes) {
        item();
        put_json_string(text_, bytes);
        return *this;
    }
    // An integer of any width; a bool is none (to_chars refuses it).
    template <std::integral Integer>
    JsonWriter& number(Integer n) {
        char digits[MAX_DIGITS];
        const auto end = std::to_chars(digits, digits + MAX_DIGITS, n).ptr;
        return raw(std::string_view(digits, size_t(end - digits)));
    }
    JsonWriter& boolean(bool b) { return raw(b ? "true" : "false"); }
    JsonWriter& null() { return raw("null"); }
    template <std::integral Integer>
    JsonWriter& numbers(const std::vector<Integer>& values) {
        open('[');
        for (const Integer v : values) number(v);
        return close(']');
    }
    // What is written so far (a report line's checksum is of these bytes).
    std::string_view text() const { return text_; }
    // The text written, ended by a line feed: every JSON output is lines.
    std::string take_line() {
        text_ += '\n';
        return std::move(text_);
    }

private:
    // Room for a whole line of the replay's report, made without growing.
    static constexpr size_t FIRST_ROOM = 256;
    // A sign and the digits of the largest 64-bit integer.
    static constexpr size_t MAX_DIGITS = 21;
    static_assert(MAX_DIGITS >= std::numeric_limits<uint64_t>::digits10 + 2);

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

struct JsonMember;

struct Json {
    enum Kind { OBJECT, STRING, NUMBER, LITERAL } kind = LITERAL;
    std::string text;  // a string's bytes, a number's or a literal's text
    std::vector<JsonMember> members;

    // The member named key; null when there is none.
    const Json* member(std::string_view key) const;
};

struct JsonMember {
    std::string name;
    Json value;
};

// Nested objects deeper than this are refused, so no text can exhaust the
// stack.
constexpr int JSON_MAX_DEPTH = 8;

// Reads the one value of `text`, blanks around it allowed; false when the
// text is not one.
bool read_json(std::string_view text, Json& value);

}  // namespace net
