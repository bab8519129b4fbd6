// What the tests and the fuzz target of --fix hold it against: a unified
// diff applied to a text as patch applies it (every hunk's context and
// removed lines must match the text where the hunk says, or the diff does
// not apply), and the text without the bytes a repair may touch.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"

namespace net::test {

// The text the diff makes of `original`; nullopt when it does not apply.
// Lines after the last hunk are not the diff's and are passed over.
inline std::optional<std::string> apply_diff(std::string_view original, std::string_view diff) {
    if (diff.empty()) return std::string(original);
    const std::vector<std::string_view> old = lines_with_feeds(original);
    const std::vector<std::string_view> lines = lines_with_feeds(diff);
    if (lines.size() < 2 || lines[0].rfind("--- ", 0) != 0 || lines[1].rfind("+++ ", 0) != 0)
        return std::nullopt;
    std::string out;
    size_t next_old = 0;
    for (size_t i = 2; i < lines.size();) {
        int from = 0, count = 0, to = 0, new_count = 0;
        if (std::sscanf(std::string(lines[i]).c_str(), "@@ -%d,%d +%d,%d @@", &from, &count, &to,
                        &new_count) != 4)
            break;
        ++i;
        if (from < 1 || size_t(from - 1) < next_old) return std::nullopt;
        for (; next_old < size_t(from - 1); ++next_old) {
            if (next_old >= old.size()) return std::nullopt;
            out += old[next_old];
        }
        struct Item {
            char mark;
            std::string text;
        };
        std::vector<Item> items;
        int seen_old = 0, seen_new = 0;
        while (i < lines.size() &&
               (seen_old < count || seen_new < new_count || lines[i][0] == '\\')) {
            const std::string_view line = lines[i++];
            if (line[0] == '\\') {
                if (items.empty() || items.back().text.empty() || items.back().text.back() != '\n')
                    return std::nullopt;
                items.back().text.pop_back();
                continue;
            }
            const char mark = line[0];
            if (mark != ' ' && mark != '-' && mark != '+') return std::nullopt;
            seen_old += mark != '+';
            seen_new += mark != '-';
            items.push_back({mark, std::string(line.substr(1))});
        }
        if (seen_old != count || seen_new != new_count) return std::nullopt;
        for (const Item& item : items) {
            if (item.mark != '+') {
                if (next_old >= old.size() || old[next_old] != item.text) return std::nullopt;
                ++next_old;
            }
            if (item.mark != '-') out += item.text;
        }
    }
    for (; next_old < old.size(); ++next_old) out += old[next_old];
    return out;
}

// The text without blanks, tabs, line ends and byte-order marks: what no
// repair may change.
inline std::string numbers_only(std::string_view text) {
    constexpr std::string_view MARK = "\xEF\xBB\xBF";
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, MARK.size()) == MARK) {
            i += MARK.size() - 1;
            continue;
        }
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            kept += text[i];
    }
    return kept;
}

}  // namespace net::test
