// The number conversions and the real arithmetic on arbitrary bytes.
//
// The whole input, taken as one token, goes through text to real and the
// integer conversion, held against models: the syntax is checked by a
// separate reader of its own, the real value against the written number
// computed in long double, and the fixed-point text of the result is checked
// for its layout and read back.  The first 19 bytes (zeros past the end)
// also give raw operands: two REALs x and y, a capacity q, a power n and an
// integer v.  Multiply is held against the tests' bit-exact model of it,
// divide and multiply by ten against their exactly rounded results
// computed in 128-bit integers, scale by a power of ten against
// the table power and one multiply or divide, the search's capacity product
// against the plain one, comparison against long double, addition within a
// unit of the last place, integer to real for exactness, and the fixed-point
// text of x against its layout.  Text to real also gives every text the
// same image as that text with a blank in front, which the fast path of the
// common form never takes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_common.h"
#include "input/convert.h"
#include "real/order.h"
#include "real/real.h"
#include "real_reference.h"

namespace net::fuzz {
namespace {

// The number a token writes, as read by the model.
struct Written {
    bool valid = false;  // the syntax holds and the exponent lies in -63..63
    bool negative = false;
    std::string digits;  // every digit of the digit part, the point left out
    int after_point = 0;
    int64_t exponent = 0;
};

bool is_dec(char c) { return c >= '0' && c <= '9'; }

Written read_written(const std::string& text) {
    Written w;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) w.negative = text[i++] == '-';
    const size_t part = i;
    while (i < text.size() && is_dec(text[i])) w.digits += text[i++];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_dec(text[i]); ++i, ++w.after_point) w.digits += text[i];
    }
    if (i == part) return w;  // no digit part at all
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return w;
        const auto e = model_integer(text, i + 1, false);
        if (!e) return w;
        w.exponent = *e;
    }
    w.valid = w.exponent >= -63 && w.exponent <= 63;
    return w;
}

// A Real as a long double, exactly: m * 2^(e - 168).
long double to_long_double(Real x) {
    if (is_zero(x)) return 0.0L;
    const RealParts p = unpack(x);
    const long double mag = std::ldexp(static_cast<long double>(p.sig), p.exp - 168);
    return p.sign ? -mag : mag;
}

long double decimal(const std::string& digits, int64_t scale) {
    const std::string s =
        (digits.empty() ? std::string("0") : digits) + "e" + std::to_string(scale);
    return std::strtold(s.c_str(), nullptr);
}

void check_sign_and_zero(Real r, const Written& w) {
    if (is_zero(r)) {
        for (const uint8_t b : r.b) FUZZ_CHECK(b == 0);  // zero is six zero bytes
    } else {
        FUZZ_CHECK(sign_bit(r) == w.negative);
    }
}

// What the written number allows, with margins around the edges of the
// format so that no rounding question is asked of the model.
void check_value(const std::optional<Real>& r, const Written& w) {
    if (!w.valid) {
        FUZZ_CHECK(!r);
        return;
    }
    const int64_t scale = w.exponent - w.after_point;
    if (scale < -74 || scale > 38) {
        FUZZ_CHECK(!r);
        return;
    }
    const long double whole = decimal(w.digits, 0);
    const long double t = decimal(w.digits, scale);
    if (whole == 0.0L) {
        FUZZ_CHECK(r && is_zero(*r));
        return;
    }
    if (whole >= 1.71e38L || t >= 1.71e38L) {
        FUZZ_CHECK(!r);
        return;
    }
    if (whole > 1.6e38L || t > 1.6e38L) return;  // too near the top to call
    FUZZ_CHECK(r.has_value());
    const long double got = std::fabs(to_long_double(*r));
    if (t <= 2.93e-39L) {
        FUZZ_CHECK(is_zero(*r));  // below the smallest Real
        return;
    }
    if (t < 2.95e-39L) return;
    FUZZ_CHECK(!is_zero(*r));
    // a few roundings at most: while accumulating, in the powers, in the scale
    FUZZ_CHECK(std::fabs(got - t) <= 1e-9L * t);
    if (w.digits.size() <= 12 && scale >= -17 && scale <= 3) {
        // the nearest Real: within half a unit of its last place
        const RealParts p = unpack(*r);
        const long double half_ulp = std::ldexp(1.0L, p.exp - 169);
        FUZZ_CHECK(std::fabs(got - t) <= half_ulp + std::ldexp(t, -63));
    }
}

bool all_digits(const std::string& s) {
    for (const char c : s) {
        if (!is_dec(c)) return false;
    }
    return !s.empty();
}

// Fixed-point text: blanks in front, then an optional "-", the integer part
// without leading zeros, and the point with the decimals when d > 0; never
// more than 255 characters.  Where it is whole and short enough to be read
// again, it reads back to about the value.
void check_fixed(Real x, int w, int d) {
    char out[LINE_CAPACITY + 1];
    out[LINE_CAPACITY] = '\x7F';
    const size_t n = real_to_fixed(x, w, d, out);
    FUZZ_CHECK(n <= LINE_CAPACITY);
    FUZZ_CHECK(out[LINE_CAPACITY] == '\x7F');
    const std::string text(out, n);
    if (w > int(LINE_CAPACITY)) {
        // blanks up to the width, cut to the capacity
        FUZZ_CHECK(n == LINE_CAPACITY && text[0] == ' ');
        return;
    }
    const size_t body_at = text.find_first_not_of(' ');
    FUZZ_CHECK(body_at != std::string::npos);
    const std::string body = text.substr(body_at);
    FUZZ_CHECK(n == std::max(body.size(), w > 0 ? size_t(w) : size_t(0)));
    const int shown = d > 11 ? 11 : (d < 0 ? 0 : d);
    const size_t sign = body[0] == '-' ? 1 : 0;
    FUZZ_CHECK((sign == 1) == (sign_bit(x) && !is_zero(x)));
    const size_t point = body.find('.');
    const std::string whole =
        body.substr(sign, point == std::string::npos ? std::string::npos : point - sign);
    FUZZ_CHECK(all_digits(whole) && (whole == "0" || whole[0] != '0'));
    FUZZ_CHECK(whole.size() <= 39);
    if (shown == 0) {
        FUZZ_CHECK(point == std::string::npos);
    } else {
        FUZZ_CHECK(point != std::string::npos && body.size() - point - 1 == size_t(shown));
        FUZZ_CHECK(all_digits(body.substr(point + 1)));
    }
    // at most 11 significant digits: every later position shows 0
    const std::string digits = whole + (shown ? body.substr(point + 1) : std::string());
    const size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > 11) {
        FUZZ_CHECK(digits.find_first_not_of('0', first + 11) == std::string::npos);
    }

    // read back; the digit part of the text must stay below 2^127
    if (whole.size() + size_t(shown) > 38) return;
    const auto back = parse_real(text.data(), text.size());
    FUZZ_CHECK(back.has_value());
    const long double v = to_long_double(x);
    const long double diff = std::fabs(to_long_double(*back) - v);
    FUZZ_CHECK(diff <= 0.5L * std::pow(10.0L, -shown) * (1 + 1e-9L) + 2e-10L * std::fabs(v));
}

// ---- the arithmetic on raw operands ----

using u128 = unsigned __int128;

// Magnitude keys: E * 2^39 + fraction, for any exponent E, so that keys
// outside the range still order; the key of a Real is its order key.
constexpr int64_t KEY_LOWEST = int64_t{1} << 39;      // 2^-128, the smallest Real
constexpr int64_t KEY_PAST_TOP = int64_t{256} << 39;  // 2^127, the first overflow

int top_bit(u128 v) {
    const auto hi = uint64_t(v >> 64);
    return hi ? 127 - std::countl_zero(hi) : 63 - std::countl_zero(uint64_t(v));
}

// The positive value P * 2^(scale - 168) rounded half up to a 40-bit
// significand, as its magnitude key.
int64_t rounded_key(u128 P, int scale) {
    const int top = top_bit(P);
    const int drop = top - 39;  // at least 1 here
    auto sig = uint64_t((P + (u128{1} << (drop - 1))) >> drop);
    int E = scale + drop;
    if (sig >> 40) {
        sig >>= 1;
        ++E;
    }
    return int64_t(E) * KEY_LOWEST + int64_t(sig - SIG_TOP);
}

int64_t magnitude_key(Real r) {
    const int64_t k = order_key(bits48(r));
    return k < 0 ? -k : k;
}

bool same_bytes(Real a, Real b) { return std::memcmp(a.b, b.b, 6) == 0; }
bool zero_bytes(Real a) { return same_bytes(a, REAL_ZERO); }

// A result against its exactly rounded key: overflow at and past 2^127, six
// zero bytes below 2^-128, otherwise the right sign and that very key.
void check_rounded(const std::optional<Real>& got, int64_t exact, bool negative) {
    if (!got) {
        FUZZ_CHECK(exact >= KEY_PAST_TOP);
        return;
    }
    if (is_zero(*got)) {
        FUZZ_CHECK(zero_bytes(*got));
        FUZZ_CHECK(exact < KEY_LOWEST);
        return;
    }
    FUZZ_CHECK(sign_bit(*got) == negative);
    FUZZ_CHECK(magnitude_key(*got) == exact);
}

// The product bit for bit as the model of the program's multiply forms it:
// exactly rounded in the full form, and in the short form the exact product
// less the one partial product that form drops.
void check_mul(Real x, Real y) {
    const auto got = real_mul(x, y);
    const auto swapped = real_mul(y, x);  // the order of the factors is free
    FUZZ_CHECK(got.has_value() == swapped.has_value());
    if (got) FUZZ_CHECK(same_bytes(*got, *swapped));
    const auto want = test::model_product(x, y);
    FUZZ_CHECK(got.has_value() == want.has_value());
    if (got) FUZZ_CHECK(same_bytes(*got, *want));
}

void check_div(Real x, Real y) {
    if (is_zero(y)) return;  // never asked for
    const auto got = real_div(x, y);
    if (is_zero(x)) {
        FUZZ_CHECK(got && zero_bytes(*got));
        return;
    }
    const RealParts a = unpack(x);
    const RealParts b = unpack(y);
    // floor(m1 * 2^80 / m2) * 2^(e1 - e2 - 80); the bits below the floor
    // never decide a rounding half up
    const int64_t exact = rounded_key((u128(a.sig) << 80) / b.sig, a.exp - b.exp + 88);
    check_rounded(got, exact, (a.sign ^ b.sign) != 0);
}

void check_mul10(Real x) {
    const auto got = real_mul10(x);
    if (is_zero(x)) {
        FUZZ_CHECK(got && is_zero(*got));
        return;
    }
    const RealParts a = unpack(x);
    check_rounded(got, rounded_key(u128(a.sig) * 10, a.exp), false);
}

void check_scale10(Real x, int n) {
    const auto got = real_scale10(x, n);
    if (n < -38 || n > 38) {
        FUZZ_CHECK(!got);
        return;
    }
    const int m = n < 0 ? -n : n;
    std::optional<Real> p = POWERS_OF_TEN[m / 4];
    for (int i = 0; i < m % 4; ++i) p = real_mul10(*p);
    FUZZ_CHECK(p.has_value());
    const auto expected = n >= 0 ? real_mul(x, *p) : real_div(x, *p);
    FUZZ_CHECK(got.has_value() == expected.has_value());
    if (got) FUZZ_CHECK(same_bytes(*got, *expected));
}

// The search's capacity product, formed as an order key straight away.
void check_capacity_key(uint16_t q, Real y) {
    const auto plain = real_mul(int_to_real(q), y);
    const int64_t key = capacity_mul_key(q, bits48(y));
    FUZZ_CHECK(key == (plain ? order_key(bits48(*plain)) : KEY_OVERFLOW));
}

void check_add(Real x, Real y) {
    x.b[5] &= 0x7Fu;  // both operands zero or positive
    y.b[5] &= 0x7Fu;
    const auto got = real_add(x, y);
    const long double sum = to_long_double(x) + to_long_double(y);
    if (!got) {
        FUZZ_CHECK(sum >= std::ldexp(1.0L, 127) * (1 - std::ldexp(1.0L, -40)));
        return;
    }
    FUZZ_CHECK(!sign_bit(*got) || is_zero(*got));
    // the bits of the smaller operand shifted out are dropped, then the sum
    // is rounded: within one unit of the last place
    const long double v = to_long_double(*got);
    const long double ulp = is_zero(*got) ? 0.0L : std::ldexp(1.0L, unpack(*got).exp - 168);
    FUZZ_CHECK(std::fabs(v - sum) <= ulp);
}

void check_cmp(Real x, Real y) {
    const long double a = to_long_double(x);
    const long double b = to_long_double(y);
    FUZZ_CHECK(real_cmp(x, y) == (a < b ? -1 : (a > b ? 1 : 0)));
    FUZZ_CHECK(real_cmp(y, x) == -real_cmp(x, y));
    FUZZ_CHECK(real_cmp(x, x) == 0);
}

void check_int_to_real(int32_t v) {
    const Real r = int_to_real(v);
    FUZZ_CHECK(to_long_double(r) == static_cast<long double>(v));
    if (v == 0) FUZZ_CHECK(zero_bytes(r));
}

void check_arithmetic(const uint8_t* data, size_t size) {
    uint8_t raw[19] = {};
    std::memcpy(raw, data, std::min(size, sizeof raw));
    Real x;
    Real y;
    std::memcpy(x.b, raw, 6);
    std::memcpy(y.b, raw + 6, 6);
    const auto q = uint16_t(raw[12] | (raw[13] << 8));
    const int n = int(raw[14] % 81) - 40;
    uint32_t v;
    std::memcpy(&v, raw + 15, 4);

    check_mul(x, y);
    check_div(x, y);
    check_mul10(x);
    check_scale10(x, n);
    check_capacity_key(q, y);
    check_add(x, y);
    check_cmp(x, y);
    check_int_to_real(int32_t(v));
    check_fixed(x, 12, 6);
}

}  // namespace
}  // namespace net::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace net::fuzz;
    const std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(net::parse_integer(text.data(), text.size()) == model_integer(text));
    const std::optional<net::Real> r = net::parse_real(text.data(), text.size());
    // the quick reads agree with the steps on every text, and a blank in
    // front changes nothing
    FUZZ_CHECK(net::parse_integer(text.data(), text.size()) ==
               net::parse_integer_in_steps(text.data(), text.size()));
    const uint64_t image = net::parse_real_image(text.data(), text.size());
    FUZZ_CHECK(image == net::parse_real_image_in_steps(text.data(), text.size()));
    const std::string blank_first = " " + text;
    FUZZ_CHECK(image == net::parse_real_image(blank_first.data(), blank_first.size()));
    const Written w = read_written(text);
    if (r) check_sign_and_zero(*r, w);
    check_value(r, w);

    const net::Real x = r.value_or(net::REAL_ZERO);
    check_fixed(x, 12, 6);  // as the result writer asks for it
    // and any width and number of decimals the input picks
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    check_fixed(x, int(sum % 301) - 1, int(size % 17) - 1);

    check_arithmetic(data, size);
    check_mul(x, x);  // products the search meets: coefficients, squared
    return 0;
}
