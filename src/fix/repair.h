// network-check --fix: the file its author meant, where the meaning is
// certain.  Each repair is a row of one table, answering one kind of
// finding; the repair changes only blanks, tabs, line ends and a byte-order
// mark, never a byte of a number's text, and only on the lines a run reads
// (line ends throughout).  Whatever is not certain is left as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/finding.h"

namespace net::fix {

enum class Kind {
    LINE_END,             // a line feed alone: a carriage return put before it
    BYTE_ORDER_MARK,      // a byte-order mark at the start of the file: removed
    LEADING_BLANKS,       // blanks and tabs at the start of a line read: removed
    TAB_BETWEEN_NUMBERS,  // a tab between two numbers of a line read: one blank
    TRAILING_BLANKS,      // blanks and tabs after the number that ends a full line: removed
};

// A row of the table: the kind, the finding it answers, its stable name and
// its one-line description.
struct Row {
    Kind kind;
    check::Code answers;
    std::string_view name;
    std::string_view description;
};

constexpr std::array<Row, 5> REPAIRS = {{
    {Kind::LINE_END, check::Code::LINE_FEED_ALONE, "line-end",
     "a line feed alone becomes a carriage return and a line feed; a carriage return alone "
     "already ends a line and is kept"},
    {Kind::BYTE_ORDER_MARK, check::Code::BYTE_ORDER_MARK, "byte-order-mark",
     "a byte-order mark at the start of the file is removed"},
    {Kind::LEADING_BLANKS, check::Code::LINE_BEGINS_WITH_BLANK, "leading-blanks",
     "blanks and tabs at the start of a line the run reads are removed"},
    {Kind::TAB_BETWEEN_NUMBERS, check::Code::TAB_IN_NUMBER, "tab-between-numbers",
     "a tab between two numbers of a full line becomes one blank; blanks are kept"},
    {Kind::TRAILING_BLANKS, check::Code::TRAILING_BLANK, "trailing-blanks",
     "blanks and tabs after the number that ends a full line are removed"},
}};

const Row& row_of(Kind kind);

// One change: its place in the original file as an editor counts lines (a
// line feed, a carriage return and the two together each end one), from 1,
// the same place as a count of bytes from the start of the file, and the
// bytes it replaces and puts there.
struct Repair {
    int line = 0;
    int column = 0;
    size_t offset = 0;
    Kind kind = Kind::LINE_END;
    std::string before;
    std::string after;
};

struct Repaired {
    std::string text;             // the file its author meant
    std::vector<Repair> repairs;  // in the order of their places
    int32_t edge_line_count = 0;  // M as the first line of the repaired text reads
    // M as the lines after the first suggest it: the lines up to the last
    // one that holds more than blanks, less the last line.
    int64_t lines_suggest = 0;
};

// The file its author meant, from the bytes of `file`.  Bytes from the
// first end-of-text byte on are never read by a run, and are kept as they
// are.
Repaired repair(std::string_view file);

}  // namespace net::fix
