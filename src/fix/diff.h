// A unified diff between a file and its repair, for `patch -p0` and
// `git apply -p0`.  Lines end at line feeds, as both tools count them; a
// carriage return is a byte of its line.
#pragma once

#include <string>
#include <string_view>

namespace net::fix {

// The lines of context around each change.
constexpr size_t CONTEXT_LINES = 3;

// A file's name as the headers write it: as it is when it holds only
// printable ASCII other than blanks, quotes and backslashes; otherwise in
// double quotes, with C escapes (\", \\, \t, \n, and three octal digits for
// any other byte), which both tools read back.
std::string header_name(std::string_view name);

// The diff from `before` to `after`, which hold the same count of line
// feeds (a repair adds and removes none, though it may empty the last line
// of its bytes): "--- NAME" and "+++ NAME", then hunks of the changed lines
// with their context.  The empty text when the two are the same.
std::string unified_diff(std::string_view name, std::string_view before, std::string_view after);

}  // namespace net::fix
