// Line text: 0 to 255 single-byte characters.  The parsers cut the front off
// a line as they go, so they work on a view of what is left of it.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/limits.h"

namespace net {

struct LineText {
    size_t len = 0;
    char s[LINE_CAPACITY];
};

// The part of a line text not yet cut off.
struct TextView {
    const char* p;
    size_t n;

    bool empty() const { return n == 0; }
};

inline TextView view(const LineText& t) { return TextView{t.s, t.len}; }

// First-blank split: the token before the first blank, and the text after
// that one blank.  A text without a blank gives an empty token and stays
// whole; of several blanks in a row only the first is consumed.
inline TextView split_first_blank(TextView& t) {
    const void* blank = t.n ? std::memchr(t.p, ' ', t.n) : nullptr;
    if (!blank) return TextView{t.p, 0};
    const size_t k = size_t(static_cast<const char*>(blank) - t.p);  // blank at k + 1
    TextView token{t.p, k};
    t.p += k + 1;
    t.n -= k + 1;
    return token;
}

inline void remove_leading_blanks(TextView& t) {
    while (t.n && *t.p == ' ') {
        ++t.p;
        --t.n;
    }
}

}  // namespace net
