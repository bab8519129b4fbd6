// A text cut into its lines, each with its line feed (the last one without
// it when the text does not end in one), for the tests and the fuzz targets.
#pragma once

#include <string_view>
#include <vector>

namespace net::test {

inline std::vector<std::string_view> lines_with_feeds(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t feed = text.find('\n', start);
        const size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace net::test
