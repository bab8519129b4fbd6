// A label as the search works it, valued as the search values it, and the
// routes of a file as its nodes and the edge lines between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/edge_store.h"
#include "real/real.h"
#include "search/search.h"

namespace net::check {

// A label: the edge line that gave it (0 for the start node's own), its
// bottleneck and its product image.
struct Label {
    int32_t line = 0;
    uint16_t bottleneck = START_BOTTLENECK;
    uint64_t product = 0;
    bool operator==(const Label&) const = default;
};

// A route of the file: its nodes from the start node on, and the edge
// lines between them (lines[i] leads from nodes[i] to nodes[i + 1]).
struct RouteLines {
    std::vector<int16_t> nodes;
    std::vector<int32_t> lines;
};

// The edge line of an out-record: records are taken two per edge line in
// file order, the out-record first.
inline int32_t edge_line_of(RecordRef out_record) { return int32_t(out_record / 2) + 1; }
inline RecordRef out_record_of(int32_t line) { return RecordRef(line - 1) * 2; }

// One edge line's step from a bottleneck and a product: the smaller of the
// bottleneck and the line's capacity, and the product times the line's
// coefficient by the short-form multiply (IMAGE_OVERFLOW when it overflows).
inline uint16_t narrowed(uint16_t bottleneck, const EdgeRecord& rec) {
    return bottleneck < rec.capacity ? bottleneck : rec.capacity;
}
inline uint64_t extended_product(uint64_t product, const EdgeRecord& rec) {
    return mul_image(product, bits48(rec.coefficient));
}

// The value of a bottleneck and a product: the bottleneck as real times the
// product, by the short-form multiply (IMAGE_OVERFLOW when it overflows).
inline uint64_t value_image(uint16_t bottleneck, uint64_t product) {
    return mul_image(bits48(int_to_real(bottleneck)), product);
}

// The label an edge line gives when it extends `from`: nullopt when the
// product overflows.
std::optional<Label> extend(const Label& from, const EdgeRecord& rec, int32_t line);

// The value of a label; nullopt on overflow.
std::optional<uint64_t> value_of(const Label& label);

// The value as network prints it: six decimals.
std::string value_text(uint64_t image);
// Above the magnitude of every real (an exponent byte of at most 255 is
// 2^126 times a significand below 2), and so of every value.
constexpr double LARGEST_VALUE = 0x1p127;

// A bound of a value, rounded upward to six decimals (LARGEST_VALUE at the
// most, exactly): no value it bounds is above it.
std::string bound_text(double bound);
// A product or coefficient in the program's digits, eleven decimals, the
// trailing zeros dropped.
std::string real_text(uint64_t image);

}  // namespace net::check
