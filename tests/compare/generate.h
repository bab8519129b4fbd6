// The inputs of the side-by-side comparison.  Every case is made from the
// seed and its index alone, with a random generator of the harness's own
// (no standard distribution, whose results differ between libraries), so a
// case found on one machine is made again, byte for byte, on any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace compare {

// The families of inputs; each takes a fixed share of the indices.
enum class Shape : uint8_t {
    SMALL,             // well-formed networks of up to 12 nodes
    REAL_OVERFLOW,     // products and values near 2^127 (and near the smallest real)
    DEPTH,             // chains around 709 and 710 nested expansions
    RELABEL,           // parallel edges that improve at every step
    ROUTE_LENGTH,      // routes of about 1000 nodes, predecessor chains that loop
    LONG_TEXT,         // long numbers, lines around and over 255 characters, big files
    NOISE,             // a small network spoilt: bytes, blanks, line ends, fields out of range
    EMPTY,             // an empty (or nearly empty) network.inp
    EXTRA_LINES,       // lines after the last line, or more edge lines than M
    NO_INPUT,          // no network.inp at all
    OUTPUT_DIRECTORY,  // network.out is a directory
    INPUT_DIRECTORY,   // network.inp is a directory
};
constexpr size_t SHAPE_COUNT = 12;

std::string_view shape_name(Shape s);

// What stands at network.inp before a run.
enum class InputEntry : uint8_t { FILE, MISSING, DIRECTORY };

// What stands at network.out before a run: nothing, a file of an earlier run
// (STALE_OUTPUT), or a directory.
enum class OutputEntry : uint8_t { NONE, STALE, DIRECTORY };
constexpr std::string_view STALE_OUTPUT = "1.000000 2\r\n7 9 ";

struct Case {
    Shape shape;
    InputEntry input_entry = InputEntry::FILE;
    OutputEntry output_entry = OutputEntry::NONE;
    std::string input;  // the bytes of network.inp when input_entry is FILE
};

Case make_case(uint64_t seed, uint64_t index);

// The entries before the run in words, "" when network.inp is a plain file
// and network.out absent.
std::string setup_text(const Case& c);

}  // namespace compare
