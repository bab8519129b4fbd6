// JSON read strictly, for every reader of network-check's own JSON lines:
// an object, a string, a number or a literal (no arrays: no line read back
// has one).  A key twice in one object, a lone surrogate other than the
// ones below, a raw byte that is not valid UTF-8, a control character in a
// string and anything after the value are refused.  A string's \udcXX (a
// lone surrogate U+DC80..U+DCFF) gives back the byte XX, as the writer
// makes it from a byte that is not part of valid UTF-8, so a name of any
// bytes reads back as it was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace net {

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
