// What network-check says, one thing at a time, at a place of the file.
#pragma once

#include <string>

namespace net::check {

enum class Severity { WARNING, ERROR, NOTE };

// The kinds of finding.  Each has a stable name (report/sentences.cpp, the
// one table of their sentences) that tools may rely on.
enum class Code {
    // the line as a whole
    LINE_TOO_LONG,
    LINE_FEED_ALONE,
    END_OF_TEXT,
    // a number that reads as 0 (or zero) though its text is there, by why
    NUMBER_MISSING_AT_END,
    ONLY_BLANKS_AT_END,
    BYTE_ORDER_MARK,
    TRAILING_BLANK,
    BLANK_IN_NUMBER,
    TAB_IN_NUMBER,
    LINE_FEED_IN_NUMBER,
    STRAY_CHARACTER,
    STRAY_BYTE,
    INCOMPLETE_NUMBER,
    DECIMAL_OVERFLOW,
    HEX_OVERFLOW,
    EXPONENT_RANGE,
    SCALE_RANGE,
    DIGITS_OVERFLOW,
    REAL_OVERFLOW,
    REAL_UNDERFLOW,
    // a number that is not there
    LINE_BEGINS_WITH_BLANK,
    NO_BLANK,
    NUMBERS_MISSING,
    NO_BLANK_BEFORE_COEFFICIENT,
    // a number that reads, but stops the run or is worth knowing
    OUT_OF_RANGE,
    BAD_INDEX,
    NODE_ABOVE_COUNT,
    NODE_ABOVE_NO_TABLES,
    // the lines of the file
    NOT_A_TEXT_FILE,
    EMPTY_FILE,
    EMPTY_FIRST_LINE,
    NEGATIVE_EDGE_LINE_COUNT,
    NODE_COUNT_ABOVE_LIMIT,
    EDGE_LINE_MISSING,
    TEXT_ENDS_EARLY,
    LAST_LINE_READ_AS_EDGE_LINE,
    EMPTY_EDGE_LINE,
    LAST_LINE_MISSING,
    EMPTY_LAST_LINE,
    LINE_AFTER_LAST,
    LINES_AFTER_LAST,
    NEGATIVE_COEFFICIENT,
    // the answer
    ROUTE_NOT_EARNED,
    BETTER_ROUTE,
    BEST_ROUTE_NOT_DECIDED,
    BEST_ROUTE_TOO_LARGE,
    BEST_ROUTE_UNPRINTED,
    NO_VALUED_ROUTE,
    BEST_ROUTE_UNPRINTED_NOT_DECIDED,
    BETTER_ROUTE_NOT_DECIDED,
};

// One thing worth knowing about the file, at a place of it.  An error is a
// place where the run stops; a warning is a place where the file does not
// say what it seems to say, or the answer is not what it seems, but the run
// goes on; a note tells something about the answer that is no fault.
struct Finding {
    int line;    // as the program counts its line reads, from 1
    int column;  // byte column in that line, from 1
    Severity severity;
    std::string text;
    Code code;
    // The same place as an editor counts lines (a line feed, a carriage
    // return and the two together each end one), from 1.
    int editor_line = 0;
    int editor_column = 0;
    // That column counted in characters: each valid UTF-8 sequence one, and
    // each byte that is not part of one one as well.
    int editor_character = 0;
};

}  // namespace net::check
