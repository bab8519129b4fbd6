// The three line parsers.  Each cuts its line down token by token; every
// converted number is range-checked right after its conversion, before the
// next token is split off, and a failed check stops the run.  A number that
// cannot be converted reads as 0.
#pragma once

#include <cstdint>
#include <optional>

#include "base/sites.h"
#include "input/edge_store.h"
#include "input/line.h"

namespace net {

// Line 1: the node count, then the edge-line count (the rest of the line).
struct FirstLine {
    int16_t node_count;
    int32_t edge_line_count;
};
void read_first_line(const LineText& line, FirstLine& out);

// An edge line: tail, head, capacity, then the coefficient (the rest of the
// line).  The blanks before the head and before the capacity are skipped.
void read_edge_line(const LineText& line, EdgeLine& out);

// The step a run makes for each edge line: the line parsed, then stored.
void read_and_store_edge_line(const LineText& line, EdgeStore& store);

// The last line: the start node, then the end node (the rest of the line).
struct LastLine {
    int16_t start;
    int16_t end;
};
void read_last_line(const LineText& line, LastLine& out);

// What a parser did with the line being read, for a reader that tells about
// it: each token it cut, in order, and the range check that stopped it, if
// one did.  The program's own parsers above keep none of it.
struct Token {
    // what was left of the line when the token was cut, less the blanks skipped
    TextView before{};
    // the token without the blank that ended it; for the last one, the whole rest
    TextView text{};
    // what an integer token converts to; 0 when it does not convert
    int32_t value = 0;
};

struct LineRecord {
    static constexpr int MOST_TOKENS = 4;
    Token tokens[MOST_TOKENS];
    int count = 0;                // tokens cut
    std::optional<Site> stopped;  // the failed range check of the last token cut
};

// The same parsers, recording the line in `record`.  A range check that
// fails ends the parse where the program's parser would stop the run: it is
// recorded, not thrown, and `out` holds the numbers that passed theirs.
void record_first_line(const LineText& line, FirstLine& out, LineRecord& record);
void record_edge_line(const LineText& line, EdgeLine& out, LineRecord& record);
void record_last_line(const LineText& line, LastLine& out, LineRecord& record);

// The integer tokens of the three lines.  Whether the blanks in front of a
// token are skipped before it is read.
enum class Blanks { KEPT, SKIPPED };

// What is left of the line once a number is cut off, and the number.
struct Cut {
    int32_t value;
    TextView rest;
};

// The next token read byte by byte, after the blanks in front when they are
// skipped: the exact form of the parsers' token read, which takes the
// common token, one to seven plain digits and a blank, from one word of the
// line's eight characters where eight are left, and hands it every other.
Cut next_integer_by_bytes(TextView rest, Blanks blanks);
// The parsers' token read itself, word path first, out of line.
Cut next_integer_cut(TextView rest, Blanks blanks);

}  // namespace net
