/*
 * Writes byte strings as JSON strings and reads JSON text back into a tree of values. The reader
 * is a recursive descent over one shared position: each method consumes what it recognises and
 * returns false at the first mismatch, which ends the whole read. Writer and reader agree on one
 * mapping, a stray byte to a lone low surrogate and back, so the two must be changed together.
 */
#include "report/json.h"

#include <cstdint>
#include <utility>

#include "report/escape.h"

namespace net {

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char FIRST_NON_ASCII = 0x80;

// The backslash form of a byte in a JSON string; 0 when it has none.
char short_escape(unsigned char byte) { return backslash_letter(byte, '"'); }

// Whether a byte stands in a JSON string as it is, alone: printable ASCII
// but the quote and the backslash.
bool as_it_is(unsigned char byte) {
    return byte >= FIRST_PRINTABLE && byte < FIRST_NON_ASCII && byte != '"' && byte != '\\';
}

void put_escape(std::string& text, unsigned char byte) {
    const char named = short_escape(byte);
    if (named != 0) {
        text += '\\';
        text += named;
        return;
    }
    // a control character, or the surrogate that stands for a stray byte
    text += byte < FIRST_NON_ASCII ? "\\u00" : "\\udc";
    put_hex_byte(text, byte, HexCase::LOWER);
}

// Strings and members are appended to the value passed in, so it must come in fresh. After a false
// return the position and the value are left part way; nothing backs up.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // One value and nothing after it.
    bool whole(Json& value) {
        blanks();
        // The parameter hides the method of the same name, hence this->.
        if (!this->value(value, 0)) return false;
        blanks();
        return at_ == text_.size();
    }

private:
    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    // Does not move on a mismatch, so callers can try one character after another or treat one as
    // optional.
    bool take(char c) {
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // The first byte chooses the form. What is no object, string or literal goes to number(),
    // which also turns away an array's bracket. The outermost object has depth 1, so eight nested
    // objects are read and a ninth is refused.
    bool value(Json& v, int depth) {
        if (at_ == text_.size()) return false;
        if (text_[at_] == '{') return object(v, depth + 1);
        if (text_[at_] == '"') {
            v.kind = Json::STRING;
            return string(v.text);
        }
        for (const std::string_view literal : {"null", "true", "false"}) {
            if (text_.substr(at_, literal.size()) == literal) {
                v.kind = Json::LITERAL;
                v.text = literal;
                at_ += literal.size();
                return true;
            }
        }
        v.kind = Json::NUMBER;
        return number(v.text);
    }
    bool object(Json& v, int depth) {
        if (depth > JSON_MAX_DEPTH || !take('{')) return false;
        v.kind = Json::OBJECT;
        blanks();
        if (take('}')) return true;
        for (;;) {
            std::string key;
            Json member;
            blanks();
            if (!string(key)) return false;
            blanks();
            if (!take(':')) return false;
            blanks();
            if (!value(member, depth) || v.member(key)) return false;
            v.members.push_back(JsonMember{std::move(key), std::move(member)});
            blanks();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }
    bool digits() {
        const size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > from;
    }
    bool number(std::string& text) {
        const size_t from = at_;
        take('-');
        // After a leading 0 no further digit is taken: for 01 the number ends at the 0, and the 1
        // left over makes the caller fail.
        if (!take('0') && !digits()) return false;
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        // The digits are kept as text, so no precision is lost and no range is checked here.
        text = std::string(text_.substr(from, at_ - from));
        return true;
    }
    bool hex4(uint32_t& unit) {
        // The position never passes the end of the text, so this subtraction cannot wrap.
        if (text_.size() - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return false;
            unit = unit * 16 + uint32_t(digit);
        }
        return true;
    }
    // Six bits go in each continuation byte, the rest in the lead byte: 0xE9 becomes C3 (0xC0 | 3)
    // and A9 (0x80 | 0x29).
    static void put_utf8(std::string& bytes, uint32_t code) {
        if (code < 0x80) {
            bytes += char(code);
        } else if (code < 0x800) {
            bytes += char(0xC0 | code >> 6);
            bytes += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += char(0xE0 | code >> 12);
            bytes += char(0x80 | (code >> 6 & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        } else {
            bytes += char(0xF0 | code >> 18);
            bytes += char(0x80 | (code >> 12 & 0x3F));
            bytes += char(0x80 | (code >> 6 & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        }
    }
    bool unicode_escape(std::string& bytes) {
        uint32_t unit = 0;
        if (!hex4(unit)) return false;
        // Must come before the test for the whole low surrogate range below, which would refuse
        // these units too.
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            bytes += char(unit - 0xDC00);  // a byte of a name that is not UTF-8
            return true;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        put_utf8(bytes, unit);
        return true;
    }
    bool escape(std::string& bytes) {
        if (at_ == text_.size()) return false;
        const char c = text_[at_++];
        if (c == 'u') return unicode_escape(bytes);
        constexpr std::string_view ESCAPED = "\"\\/bfnrt";
        // The two strings run in parallel: a letter's index in the first finds its byte in the
        // second, so they must keep the same order and length.
        constexpr std::string_view UNESCAPED = "\"\\/\b\f\n\r\t";
        const size_t which = ESCAPED.find(c);
        if (which == std::string_view::npos) return false;
        bytes += UNESCAPED[which];
        return true;
    }
    bool string(std::string& bytes) {
        if (!take('"')) return false;
        for (;;) {
            if (at_ == text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < FIRST_PRINTABLE) return false;
            if (c >= FIRST_NON_ASCII) {
                // raw bytes only as valid UTF-8: any other byte is written \udcXX
                const size_t n = utf8_sequence(text_.substr(at_));
                if (n == 0) return false;
                bytes.append(text_.substr(at_, n));
                at_ += n;
                continue;
            }
            // The backslash is stepped over first, because escape() expects to stand on the letter
            // after it.
            ++at_;
            if (c == '\\') {
                if (!escape(bytes)) return false;
            } else {
                bytes += char(c);
            }
        }
    }

    std::string_view text_;
    // Index of the next unread byte.
    size_t at_ = 0;
};

}  // namespace

void put_json_string(std::string& text, std::string_view bytes) {
    text += '"';
    size_t i = 0;
    while (i < bytes.size()) {
        // the printable ASCII up to the next byte to look at, in one piece
        const size_t from = i;
        while (i < bytes.size() && as_it_is(static_cast<unsigned char>(bytes[i]))) ++i;
        text.append(bytes.substr(from, i - from));
        if (i == bytes.size()) break;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The run above stopped at a quote, a backslash, a control character or a byte from 0x80
        // up. Only the last can begin a sequence; a length of 0 sends the byte to the escape.
        // Either way at least one byte is consumed, so the loop ends.
        const size_t sequence = byte >= FIRST_NON_ASCII ? utf8_sequence(bytes.substr(i)) : 0;
        if (sequence > 0) {
            text.append(bytes.substr(i, sequence));
            i += sequence;
        } else {
            put_escape(text, byte);
            ++i;
        }
    }
    text += '"';
}

// The pointer leads into members and holds only until that vector is changed. A value that is no
// object has no members and gives null.
const Json* Json::member(std::string_view key) const {
    for (const JsonMember& each : members)
        if (each.name == key) return &each.value;
    return nullptr;
}

bool read_json(std::string_view text, Json& value) { return JsonReader(text).whole(value); }

}  // namespace net
