/*
 * Wraps the image arithmetic so that the overflow marker comes out as nullopt, and turns images
 * and bounds into decimal text.
 */
#include "bestroute/label.h"

#include <cmath>
#include <cstdio>

#include "output/writer.h"

namespace net::check {

std::optional<Label> extend(const Label& from, const EdgeRecord& rec, int32_t line) {
    const uint64_t product = extended_product(from.product, rec);
    // The marker is no product: kept in a label, it would enter the next multiply as a number.
    if (product == IMAGE_OVERFLOW) return std::nullopt;
    return Label{line, narrowed(from.bottleneck, rec), product};
}

std::optional<uint64_t> value_of(const Label& label) {
    const uint64_t v = value_image(label.bottleneck, label.product);
    if (v == IMAGE_OVERFLOW) return std::nullopt;
    return v;
}

std::string value_text(uint64_t image) {
    char text[LINE_CAPACITY];
    // The call in the length argument fills text before the constructor reads it.
    return std::string(text, printed_value(from_bits48(image), text));
}

std::string bound_text(double bound) {
    constexpr int DECIMALS = 6;
    constexpr double MILLIONTHS = 1e6;
    // widened past the two roundings of the double steps, then up to a whole
    // count of millionths
    constexpr double WIDER = 1.0 + 0x1p-50;
    // a whole double prints exactly
    char text[64];
    // An infinite bound ends here too; below the cap, the millionths have at most 45 digits and
    // fit the buffer.
    if (bound >= LARGEST_VALUE) {
        const int n = std::snprintf(text, sizeof text, "%.0f.000000", LARGEST_VALUE);
        return std::string(text, size_t(n));
    }
    const double millionths = std::ceil(bound * WIDER * MILLIONTHS);
    const int n = std::snprintf(text, sizeof text, "%.0f", millionths);
    std::string digits(text, size_t(n));
    // Leaves at least one digit before the point: 0.0000042 gives 5 millionths, padded to 0000005
    // and printed as 0.000005.
    if (digits.size() <= size_t(DECIMALS))
        digits = std::string(size_t(DECIMALS) + 1 - digits.size(), '0') + digits;
    const size_t point = digits.size() - size_t(DECIMALS);
    return digits.substr(0, point) + "." + digits.substr(point);
}

std::string real_text(uint64_t image) {
    constexpr int DECIMALS = 11;
    char text[LINE_CAPACITY];
    const size_t n = real_to_fixed(from_bits48(image), 0, DECIMALS, text);
    // One decimal always stays: 2.50000000000 becomes 2.5, and 2.00000000000 becomes 2.0.
    std::string s(text, n);
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

}  // namespace net::check
