#include "fix/diff.h"

#include <stdexcept>
#include <vector>

namespace net::fix {

namespace {

constexpr char LINE_FEED = '\n';
constexpr std::string_view NO_LINE_FEED = "\\ No newline at end of file\n";

// The lines of a text, each with its line feed; the last may have none.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t feed = text.find(LINE_FEED, start);
        const size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void put_line(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != LINE_FEED) {
        out += LINE_FEED;
        out += NO_LINE_FEED;
    }
}

// "@@ -FROM,COUNT +FROM,COUNT @@" of lines [first, last): the texts have
// their lines one for one, but that the repaired text's last line may be
// gone (it held only what the repair removes); a side of no lines names
// the line before it.
std::string hunk_head(size_t first, size_t last, bool last_gone) {
    const size_t new_count = last - first - (last_gone ? 1 : 0);
    return "@@ -" + std::to_string(first + 1) + "," + std::to_string(last - first) + " +" +
           std::to_string(new_count == 0 ? first : first + 1) + "," + std::to_string(new_count) +
           " @@\n";
}

// The hunk of lines [first, last) of both texts.
void put_hunk(std::string& out, const std::vector<std::string_view>& old_lines,
              const std::vector<std::string_view>& new_lines, size_t first, size_t last,
              bool last_gone) {
    out += hunk_head(first, last, last_gone && last == new_lines.size());
    for (size_t i = first; i < last;) {
        if (old_lines[i] == new_lines[i]) {
            put_line(out, ' ', old_lines[i++]);
            continue;
        }
        size_t end = i;
        while (end < last && old_lines[end] != new_lines[end]) ++end;
        for (size_t k = i; k < end; ++k) put_line(out, '-', old_lines[k]);
        for (size_t k = i; k < end; ++k)
            if (!new_lines[k].empty()) put_line(out, '+', new_lines[k]);
        i = end;
    }
}

}  // namespace

std::string header_name(std::string_view name) {
    // printable ASCII above the blank, but for the quote and the backslash
    static constexpr char C_ESCAPED[] = "\"\\";
    bool plain = !name.empty();
    for (const char c : name)
        plain = plain && uint8_t(c) > 0x20 && uint8_t(c) < 0x7F &&
                std::string_view(C_ESCAPED).find(c) == std::string_view::npos;
    if (plain) return std::string(name);
    std::string quoted = "\"";
    for (const char c : name) {
        const auto byte = uint8_t(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            quoted += '\\';
            quoted += char('0' + (byte >> 6));
            quoted += char('0' + ((byte >> 3) & 7));
            quoted += char('0' + (byte & 7));
        }
    }
    return quoted + "\"";
}

std::string unified_diff(std::string_view name, std::string_view before, std::string_view after) {
    const std::vector<std::string_view> old_lines = lines_of(before);
    std::vector<std::string_view> new_lines = lines_of(after);
    const bool last_gone = new_lines.size() + 1 == old_lines.size();
    if (last_gone) new_lines.emplace_back();
    if (old_lines.size() != new_lines.size())
        throw std::logic_error("a repair added or removed a line feed");
    std::string out;
    const size_t count = old_lines.size();
    for (size_t i = 0; i < count; ++i) {
        if (old_lines[i] == new_lines[i]) continue;
        // a hunk runs on while no more than twice the context lies between
        // one change and the next
        size_t last_change = i;
        for (size_t k = i + 1; k < count && k <= last_change + 2 * CONTEXT_LINES + 1; ++k)
            if (old_lines[k] != new_lines[k]) last_change = k;
        if (out.empty()) {
            const std::string shown = header_name(name);
            out.append("--- ").append(shown).append("\n+++ ").append(shown).append("\n");
        }
        const size_t first = i > CONTEXT_LINES ? i - CONTEXT_LINES : 0;
        const size_t last = std::min(count, last_change + 1 + CONTEXT_LINES);
        put_hunk(out, old_lines, new_lines, first, last, last_gone);
        i = last_change;
    }
    return out;
}

}  // namespace net::fix
