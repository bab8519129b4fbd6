// What the fuzz targets share: a check that aborts with a reason (libFuzzer
// then keeps the input), the control byte that sets the read size, and plain
// models of the line read, the first-blank split, the integer conversion and
// the network a file describes to hold the program against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/platform.h"

namespace net::fuzz {

[[noreturn]] inline void violated(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant violated at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                               \
    do {                                                               \
        if (!(cond)) ::net::fuzz::violated(#cond, __FILE__, __LINE__); \
    } while (0)

// The first input byte picks the most bytes one platform read hands out
// (1..128), so short reads meet every position of a line.
inline size_t read_limit_from(uint8_t control) { return size_t(control & 0x7Fu) + 1; }

// The line read written out the slow way, one byte at a time, straight from
// its rules: collect up to a carriage return, the end-of-text mark (byte 26
// or the end of the data) or 255 characters; then drop everything up to and
// including the next carriage return, and one line feed right after it.
class LineModel {
public:
    LineModel(const uint8_t* data, size_t size) : data_(data), end_(size) {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == 26) {
                end_ = i;
                break;
            }
        }
    }

    std::string next() {
        std::string line;
        while (pos_ < end_ && data_[pos_] != '\r' && line.size() < 255) line += char(data_[pos_++]);
        while (pos_ < end_ && data_[pos_] != '\r') ++pos_;
        if (pos_ < end_) {
            ++pos_;  // the carriage return
            if (pos_ < end_ && data_[pos_] == '\n') ++pos_;
        }
        return line;
    }

    // Bytes taken from the data so far.
    size_t taken() const { return pos_; }
    bool at_end() const { return pos_ == end_; }

private:
    const uint8_t* data_;
    size_t end_;
    size_t pos_ = 0;
};

// Splits off the text before the first blank, as the line parsers do; a
// text without a blank gives an empty token and stays whole.
inline std::string first_token(std::string& s) {
    const size_t k = s.find(' ');
    if (k == std::string::npos) return std::string();
    std::string token = s.substr(0, k);
    s.erase(0, k + 1);
    return token;
}

// The integer syntax from position i, read the slow way: an optional sign,
// then decimal digits or "$" and hexadecimal digits, up to the end of the
// text; nullopt when that fails or the number does not fit (decimal above
// 2147483647, hexadecimal beyond 32 bits, read as two's complement).  With
// skip_blanks the blanks in front are passed over first.
inline std::optional<int32_t> model_integer(const std::string& s, size_t i = 0,
                                            bool skip_blanks = true) {
    const auto hex_digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (skip_blanks) {
        while (i < s.size() && s[i] == ' ') ++i;
    }
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    if (s[i] == '$') {
        if (++i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            const int h = hex_digit(s[i]);
            if (h < 0) return std::nullopt;
            v = v * 16 + h;
            if (v > 0xFFFFFFFFll) return std::nullopt;
        }
        v = int64_t(int32_t(uint32_t(v)));  // two's complement
    } else {
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
            if (v > 2147483647) return std::nullopt;
        }
    }
    if (neg) v = int64_t(int32_t(0u - uint32_t(v)));
    return int32_t(v);
}

// What the run must have read from the file, by the models: C and D, and
// the tail and head of every edge line.  Only asked after a normal end, so
// M is no larger than the number of lines the file holds, and every number
// read passed its checks.
struct Network {
    int32_t C = 0;
    int32_t D = 0;
    std::set<std::pair<int32_t, int32_t>> edges;
    std::vector<std::pair<int32_t, int32_t>> lines;  // tail and head of each edge line in turn
};

inline Network read_network(const std::string& file) {
    Network net;
    LineModel lines(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    std::string first = lines.next();
    first_token(first);
    const int32_t M = model_integer(first).value_or(0);
    FUZZ_CHECK(M <= int32_t(file.size()) + 1);
    for (int32_t i = 0; i < M; ++i) {
        std::string edge = lines.next();
        const int32_t I = model_integer(first_token(edge)).value_or(0);
        edge.erase(0, std::min(edge.find_first_not_of(' '), edge.size()));
        const int32_t J = model_integer(first_token(edge)).value_or(0);
        FUZZ_CHECK(I >= 1 && I <= 1000 && J >= 1 && J <= 1000);
        net.edges.insert({I, J});
        net.lines.emplace_back(I, J);
    }
    std::string last = lines.next();
    net.C = model_integer(first_token(last)).value_or(0);
    net.D = model_integer(last).value_or(0);
    return net;
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four or two hex digits at s[i..], or nullopt.
inline std::optional<unsigned> hex_at(std::string_view s, size_t i, size_t digits) {
    if (i + digits > s.size()) return std::nullopt;
    unsigned v = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int h = hex_value(s[i + k]);
        if (h < 0) return std::nullopt;
        v = v * 16 + unsigned(h);
    }
    return v;
}

}  // namespace net::fuzz
