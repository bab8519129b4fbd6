// Bytes shown as text: the one escaping of network-check's findings,
// pictures and replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/escape.h"

namespace net {
namespace {

// Runs escape_bytes over a table of byte strings and compares the whole result. A quote of 0
// leaves both quote marks as they are, while a given quote is escaped and the other mark is not;
// the backslash is doubled either way.
TEST(EscapedBytes, EveryByteOnOneLine) {
    struct Case {
        const char* label;
        std::string bytes;
        char quote;
        std::string text;
    };
    // The string that starts with a zero byte is given its length, 7, or it would end there.
    const std::vector<Case> cases = {
        {"printable ASCII as it is", "6.250000 3 x~'\"", 0, "6.250000 3 x~'\""},
        {"line ends and tab", "a\r\nb\tc", 0, "a\\r\\nb\\tc"},
        {"the backslash doubled", "a\\b", 0, "a\\\\b"},
        {"other bytes in upper-case hexadecimal", std::string("\x00\x01\x1a\x7f\x80\xbb\xff", 7), 0,
         "\\x00\\x01\\x1A\\x7F\\x80\\xBB\\xFF"},
        {"a byte-order mark",
         "\xef\xbb\xbf"
         "3",
         0, "\\xEF\\xBB\\xBF3"},
        {"the quote given", "a\"b'c\\", '"', "a\\\"b'c\\\\"},
        {"the other quote given", "a\"b'c", '\'', "a\"b\\'c"},
        {"nothing", "", '"', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escape_bytes(c.bytes, c.quote), c.text);
    }
}

}  // namespace
}  // namespace net
