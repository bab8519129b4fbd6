// The JSON targets' reading of what the writer makes, through a library's
// parser rather than the program's own reader.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_common.h"

namespace net::fuzz {

// JSON read back by a library's strict parser (nlohmann's), independent of
// the program's own reader: the whole text one value, raw bytes only as
// valid UTF-8, no control character in a string, and here a key twice in
// one object refused as well.  The one convention the library does not
// know is the writer's \udcXX for a byte XX (80 to FF) that is not part of
// valid UTF-8 (Python's "surrogateescape"); it is spelled out first as the
// two characters U+0000 U+00XX, and a U+0000 of the text's own as two
// U+0000, so that `bytes_of` gives each string's bytes back without doubt.
// Any other lone surrogate stays as it is, and the library refuses it.
inline std::string surrogates_spelled_out(std::string_view text) {
    constexpr std::string_view NUL = "u0000";
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text[i] != '\\' || i + 1 == text.size()) continue;
        ++i;  // the escaped character, a backslash among them
        const std::optional<unsigned> unit = text[i] == 'u' ? hex_at(text, i + 1, 4) : std::nullopt;
        if (unit == 0u) {
            plain.append(NUL).append("\\").append(NUL);
            i += NUL.size() - 1;
        } else if (unit && *unit >= 0xDC80 && *unit <= 0xDCFF) {
            plain.append(NUL).append("\\u00").append(text.substr(i + 3, 2));
            i += NUL.size() - 1;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

inline std::optional<nlohmann::json> read_strict_json(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    std::vector<std::set<std::string>> keys;  // of each object still open
    bool twice = false;
    const auto watch = [&keys, &twice](int, Event event, nlohmann::json& parsed) {
        if (event == Event::object_start) keys.emplace_back();
        if (event == Event::object_end) keys.pop_back();
        if (event == Event::key && !keys.back().insert(parsed.get<std::string>()).second)
            twice = true;
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(surrogates_spelled_out(text), watch, false);
    if (value.is_discarded() || twice) return std::nullopt;
    return value;
}

// The bytes of a string that read_strict_json read: U+0000 U+00XX the byte
// XX, U+0000 U+0000 the byte 0; nullopt for a value that is no string.
inline std::optional<std::string> bytes_of(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\0') {
            bytes += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\0') {
            bytes += '\0';
            ++i;
        } else if (i + 2 < text.size() && (byte(i + 1) == 0xC2 || byte(i + 1) == 0xC3)) {
            // U+0080..U+00FF in UTF-8: its two low bits, then six
            bytes += char((byte(i + 1) & 0x03u) << 6 | (byte(i + 2) & 0x3Fu));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace net::fuzz
