#include "fix/repair.h"

#include <algorithm>
#include <cstring>

#include "input/convert.h"
#include "input/parse.h"
#include "input/reader.h"

namespace net::fix {

namespace {

constexpr char BLANK = ' ';
constexpr char TAB = '\t';
constexpr std::string_view MARK = "\xEF\xBB\xBF";
constexpr std::string_view CR_LF = "\r\n";

// The numbers a full line holds: N and M, the four of an edge line, C and D.
constexpr size_t FIRST_LINE_FIELDS = 2;
constexpr size_t EDGE_LINE_FIELDS = 4;
constexpr size_t LAST_LINE_FIELDS = 2;

bool is_space(char c) { return c == BLANK || c == TAB; }

// A byte that one of the two number syntaxes takes (the exponent letter is
// a hexadecimal digit too).
bool is_number_byte(char c) {
    return is_digit(c) || is_sign(c) || c == POINT || c == HEX_MARK || hex_value(c) >= 0;
}

// What a line is to a run: the first line, an edge line, the last line, or
// a line it never reads (after the last, or after a first line that stops
// the run).
enum class Role { FIRST, EDGE, LAST, UNREAD };

size_t fields_of(Role role) {
    switch (role) {
        case Role::FIRST: return FIRST_LINE_FIELDS;
        case Role::EDGE: return EDGE_LINE_FIELDS;
        case Role::LAST: return LAST_LINE_FIELDS;
        case Role::UNREAD: return 0;
    }
    return 0;
}

// Whether the text, its tabs taken as blanks, is `fields` words, each made
// of the bytes of a number only.
bool full_of_numbers(std::string_view text, size_t fields) {
    size_t words = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_space(c)) continue;
        if (!is_number_byte(c)) return false;
        if (i == 0 || is_space(text[i - 1])) ++words;
    }
    return words == fields;
}

// The lines of the text as an editor counts them, repaired one by one.
class Repairer {
public:
    explicit Repairer(Repaired& out) : out_(out) {}

    // The line `text` that starts `start` bytes into the file, and its end.
    void line(size_t start, std::string_view text, std::string_view end) {
        ++number_;
        start_ = start;
        const Role role = role_of(number_);
        const size_t held = out_.text.size();
        const size_t from = lead(text, role);
        body(text, from, role);
        if (number_ == 1) first_line_read(std::string_view(out_.text).substr(held));
        if (number_ >= 2 && std::any_of(out_.text.begin() + std::ptrdiff_t(held), out_.text.end(),
                                        [](char c) { return !is_space(c); }))
            last_with_text_ = number_;
        ending(text, end);
    }

    int64_t lines_suggest() const { return std::max<int64_t>(0, last_with_text_ - 2); }

private:
    Role role_of(int64_t k) const {
        if (k == 1) return Role::FIRST;
        if (!first_read_) return Role::UNREAD;
        const int64_t m = std::max<int64_t>(out_.edge_line_count, 0);
        if (k <= m + 1) return Role::EDGE;
        return k == m + 2 ? Role::LAST : Role::UNREAD;
    }

    void add(size_t offset, Kind kind, std::string_view before, std::string_view after) {
        out_.repairs.push_back(Repair{int(number_), int(offset) + 1, start_ + offset, kind,
                                      std::string(before), std::string(after)});
    }

    // The start of a line read: byte-order marks (on the first line) and
    // blanks and tabs go, the blanks and tabs only when more than them
    // follows.  The offset of the first byte of the rest.
    size_t lead(std::string_view text, Role role) {
        if (role == Role::UNREAD) return 0;
        size_t i = 0;
        size_t blanks = 0;  // where a run of blanks began
        bool in_blanks = false;
        const auto end_blanks = [&](bool keep) {
            if (!in_blanks) return;
            const std::string_view run = text.substr(blanks, i - blanks);
            if (keep) {
                out_.text += run;
            } else {
                add(blanks, Kind::LEADING_BLANKS, run, "");
            }
            in_blanks = false;
        };
        for (;;) {
            if (number_ == 1 && text.substr(i, MARK.size()) == MARK) {
                const bool words_follow = has_words_after(text, i + MARK.size());
                end_blanks(!words_follow);
                add(i, Kind::BYTE_ORDER_MARK, MARK, "");
                i += MARK.size();
            } else if (i < text.size() && is_space(text[i])) {
                if (!in_blanks) blanks = i;
                in_blanks = true;
                ++i;
            } else {
                break;
            }
        }
        end_blanks(i == text.size());
        return i;
    }

    bool has_words_after(std::string_view text, size_t i) const {
        for (; i < text.size(); ++i) {
            if (number_ == 1 && text.substr(i, MARK.size()) == MARK) {
                i += MARK.size() - 1;
                continue;
            }
            if (!is_space(text[i])) return true;
        }
        return false;
    }

    // The rest of the line from `from`: on a full line of numbers, each run
    // of blanks and tabs between two of them with its tabs made blanks, the
    // run after the last one removed.  Any other line is kept as it is.
    void body(std::string_view text, size_t from, Role role) {
        const std::string_view rest = text.substr(from);
        if (role == Role::UNREAD || !full_of_numbers(rest, fields_of(role))) {
            out_.text += rest;
            return;
        }
        for (size_t i = from; i < text.size();) {
            if (!is_space(text[i])) {
                out_.text += text[i++];
                continue;
            }
            const size_t run = i;
            while (i < text.size() && is_space(text[i])) ++i;
            const std::string_view blanks = text.substr(run, i - run);
            if (i == text.size()) {
                add(run, Kind::TRAILING_BLANKS, blanks, "");
                continue;
            }
            std::string made(blanks);
            std::replace(made.begin(), made.end(), TAB, BLANK);
            if (made != blanks) add(run, Kind::TAB_BETWEEN_NUMBERS, blanks, made);
            out_.text += made;
        }
    }

    // The count of edge lines, as the run reads the repaired first line.
    void first_line_read(std::string_view first) {
        LineText line;
        line.len = std::min(first.size(), LINE_CAPACITY);
        std::memcpy(line.s, first.data(), line.len);
        FirstLine parsed{0, 0};
        LineRecord record;
        record_first_line(line, parsed, record);
        first_read_ = !record.stopped;
        out_.edge_line_count = parsed.edge_line_count;
    }

    void ending(std::string_view text, std::string_view end) {
        if (end.size() == 1 && uint8_t(end[0]) == LF) {
            add(text.size(), Kind::LINE_END, end, CR_LF);
            out_.text += CR_LF;
        } else {
            out_.text += end;
        }
    }

    Repaired& out_;
    int64_t number_ = 0;
    size_t start_ = 0;  // of the line in the file
    bool first_read_ = false;
    int64_t last_with_text_ = 0;
};

// The length of the line end at `offset`: a carriage return and a line
// feed together, either alone, or none.
size_t line_end_at(std::string_view text, size_t offset) {
    if (offset >= text.size()) return 0;
    if (uint8_t(text[offset]) == CR) return text.substr(offset, CR_LF.size()) == CR_LF ? 2 : 1;
    return uint8_t(text[offset]) == LF ? 1 : 0;
}

}  // namespace

const Row& row_of(Kind kind) {
    return *std::find_if(REPAIRS.begin(), REPAIRS.end(),
                         [kind](const Row& row) { return row.kind == kind; });
}

Repaired repair(std::string_view file) {
    Repaired out;
    out.text.reserve(file.size() + file.size() / 16);
    const size_t end_of_text = std::min(file.find(char(END_OF_TEXT)), file.size());
    const std::string_view read = file.substr(0, end_of_text);
    Repairer lines(out);
    for (size_t start = 0; start < read.size();) {
        size_t end = start;
        while (end < read.size() && line_end_at(read, end) == 0) ++end;
        const size_t ends = line_end_at(read, end);
        lines.line(start, read.substr(start, end - start), read.substr(end, ends));
        start = end + ends;
    }
    out.text += file.substr(end_of_text);
    out.lines_suggest = lines.lines_suggest();
    return out;
}

}  // namespace net::fix
