// The approximate value keys of real/approx.h: each lies within its bound of
// the key of the exact value (capacity_mul_key), on operands built to sit
// next to every rounding boundary, on operands whose short-form product
// differs from the correctly rounded one, and on random ones; and a decision
// the approximate keys make is the decision of the exact keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "real/approx.h"
#include "real/order.h"
#include "real/wide.h"
#include "real_reference.h"

namespace net::test {
namespace {

// The random checks: 10^7 values and 10^7 pairs in all, fewer under the
// sanitizers.
constexpr long VALUE_COUNT = SANITIZED ? 2'000'000 : 10'000'000;
constexpr long PAIR_COUNT = SANITIZED ? 1'000'000 : 10'000'000;
constexpr uint64_t SEED = 0x617070726F78;

// The distance the comment of real/approx.h proves; APPROX_ERROR leaves room
// above it.
constexpr int64_t PROVEN_DISTANCE = int64_t{1} << 16;

constexpr unsigned TOP_EXP = 238;  // the largest exponent byte approximated

uint64_t image_of(unsigned sign, int exp, uint64_t sig) {
    return bits48(make_real(sign, exp, sig));
}

unsigned random_sign(Rng& g) { return unsigned(g() & 1); }

// The key of a double, written out apart from the program's: the bits of a
// positive one, -1 less the bits of the magnitude of a negative one.
int64_t key_of_double(double d) {
    const auto bits = std::bit_cast<int64_t>(std::fabs(d));
    return std::signbit(d) ? -1 - bits : bits;
}

// The exact value of a Real as a double (40 bits fit in 53).
double double_of(Real x) {
    const Decoded a = decode(x);
    if (a.exp == 0) return 0.0;
    const double m = std::ldexp(double(a.sig), a.exp - 168);
    return a.sign ? -m : m;
}

// A value as the search forms it: capacity q times the product y.
struct Value {
    uint16_t q;
    uint64_t y;
};

int64_t exact_key(Value v) { return capacity_mul_key(v.q, v.y); }

uint16_t random_capacity(Rng& g) {
    switch (g() % 6) {
        case 0: return uint16_t(uniform(g, 0, 3));
        case 1: return uint16_t(uint16_t(1) << uniform(g, 0, 15));
        case 2: return uint16_t(65535 - uniform(g, 0, 3));
        case 3: return uint16_t(uniform(g, 0, 255) << 8);  // the low byte of t clear
        default: return uint16_t(g());
    }
}

// Significands: uniform, short (low 24 bits clear), next to 2^39 and to 2^40.
uint64_t random_significand(Rng& g) {
    const uint64_t r = TOP_BIT | (g() & (TOP_BIT - 1));
    switch (g() % 5) {
        case 0: return r & ~((uint64_t{1} << 24) - 1);
        case 1: return TOP_BIT + (g() & 0xFF);
        case 2: return SIG_LIMIT - 1 - (g() & 0xFF);
        default: return r;
    }
}

// Exponent bytes across the whole range, often next to the ends of the
// approximated range (1 and 238) and of the format.
int random_exponent(Rng& g) {
    switch (g() % 6) {
        case 0: return uniform(g, 1, 4);
        case 1: return uniform(g, int(TOP_EXP) - 3, int(TOP_EXP) + 3);
        case 2: return uniform(g, 250, 255);
        default: return uniform(g, 1, 255);
    }
}

Value random_value(Rng& g) {
    return {random_capacity(g),
            image_of(random_sign(g), random_exponent(g), random_significand(g))};
}

// A value whose exact product q * y lies within two units of the 40-bit
// result of a point half way between two results, where the rounding
// turns: y's significand is solved for from the capacity's top 16 bits t and
// a chosen half-way point.
Value near_half_way(Rng& g) {
    for (;;) {
        const uint16_t q = random_capacity(g);
        if (q == 0) continue;
        const int b = std::bit_width(unsigned(q));
        const uint64_t t = uint64_t(q) << (16 - b);
        // Z = t * L / 2^8 is rounded at its bit 8 when bit 47 is its highest
        // (s = 15 below), at bit 7 when bit 46 is (s = 14).  Half way between
        // the results R and R + 1 lies t * L = (2R + 1) * 2^s; h half units
        // from there, (2R + 1 + h) * 2^s, for h in -4..4.
        const int shift = uniform(g, 14, 15);
        const uint64_t result = TOP_BIT | (g() & (TOP_BIT - 1));
        const int64_t half_units = uniform(g, -4, 4);
        const u128 numerator =
            (u128(int64_t(2 * result + 1) + half_units) << shift) + u128(int64_t(g() % 64)) - 32;
        const uint64_t sig = uint64_t(numerator / t);
        if (sig < TOP_BIT || sig >= SIG_LIMIT) continue;
        return {q, image_of(random_sign(g), uniform(g, 1, int(TOP_EXP)), sig)};
    }
}

// A value whose short-form result differs from the correctly rounded
// product.
Value short_form_differs(Rng& g) {
    for (;;) {
        const Value v{random_capacity(g),
                      image_of(random_sign(g), uniform(g, 1, int(TOP_EXP)), random_significand(g))};
        const Decoded y = decode(from_bits48(v.y));
        if (v.q == 0) continue;
        const std::optional<Real> nearest =
            round_exact(u128(v.q) * y.sig, y.exp - 168).real(y.sign);
        if (!nearest || exact_key(v) != order_key(bits48(*nearest))) return v;
    }
}

struct Family {
    const char* label;
    std::function<Value(Rng&)> make;
    long count;
};

// Whether v has no approximate key (only where it must have none), and
// otherwise the distance of its approximate key from the exact value's.
struct Checked {
    bool unsure;
    int64_t distance;
};

Checked check_value(Value v) {
    const unsigned e = unsigned(v.y & 0xFF);
    if (!approximable(v.y)) {
        EXPECT_TRUE(e == 0 || e > TOP_EXP) << "not approximated at exponent " << e;
        return {true, 0};
    }
    EXPECT_TRUE(e >= 1 && e <= TOP_EXP) << "approximated at exponent " << e;
    const int64_t approx = approx_value_key(v.q, v.y);
    const int64_t key = exact_key(v);
    EXPECT_NE(key, KEY_OVERFLOW) << "an overflowing value approximated";
    const int64_t exact = exact_approx_key(key);
    return {false, approx > exact ? approx - exact : exact - approx};
}

TEST(ApproxKey, ExactKeyIsTheKeyOfTheValueAsADouble) {
    Rng g(SEED);
    const std::vector<uint64_t> fixed = {0,
                                         image_of(0, 1, TOP_BIT),
                                         image_of(1, 1, TOP_BIT),
                                         image_of(0, 255, SIG_LIMIT - 1),
                                         image_of(1, 255, SIG_LIMIT - 1),
                                         image_of(0, 129, TOP_BIT)};
    for (const uint64_t y : fixed)
        EXPECT_EQ(exact_approx_key(order_key(y)), key_of_double(double_of(from_bits48(y))));
    for (long i = 0; i < 1'000'000; ++i) {
        const uint64_t y = image_of(random_sign(g), uniform(g, 1, 255), random_significand(g));
        const Real x = from_bits48(y);
        ASSERT_EQ(exact_approx_key(order_key(y)), key_of_double(double_of(x))) << hex(x);
        ASSERT_EQ(image_magnitude(y), std::fabs(double_of(x))) << hex(x);
    }
}

TEST(ApproxKey, WithinTheProvenDistanceOfTheExactKey) {
    const std::vector<Family> families = {
        {"within two units of a half-way point", near_half_way, VALUE_COUNT / 4},
        {"short form below the correctly rounded product", short_form_differs, VALUE_COUNT / 8},
        {"random, exponents to both ends", random_value, VALUE_COUNT / 2},
    };
    Rng g(SEED + 1);
    int64_t largest = 0;
    for (const Family& f : families) {
        SCOPED_TRACE(f.label);
        long unsure = 0;
        int64_t family_largest = 0;
        for (long i = 0; i < f.count; ++i) {
            const Value v = f.make(g);
            const Checked c = check_value(v);
            unsure += c.unsure ? 1 : 0;
            if (c.distance > PROVEN_DISTANCE) {
                ADD_FAILURE() << "q " << v.q << " y " << hex(from_bits48(v.y)) << ": distance "
                              << c.distance;
                break;
            }
            family_largest = std::max(family_largest, c.distance);
        }
        largest = std::max(largest, family_largest);
        std::printf("%-48s %ld values, %ld not approximated, largest distance %lld\n", f.label,
                    f.count, unsure, static_cast<long long>(family_largest));
    }
    EXPECT_LE(PROVEN_DISTANCE, APPROX_ERROR);
    EXPECT_GT(largest, 0) << "no value was approximated";
}

// Every capacity, each with products of several kinds.
TEST(ApproxKey, EveryCapacityWithinTheProvenDistance) {
    Rng g(SEED + 2);
    for (unsigned q = 0; q <= 65535; ++q) {
        for (int i = 0; i < 8; ++i) {
            const Value v{uint16_t(q), image_of(random_sign(g), uniform(g, 1, int(TOP_EXP)),
                                                random_significand(g))};
            const Checked c = check_value(v);
            ASSERT_FALSE(c.unsure) << q;
            ASSERT_LE(c.distance, PROVEN_DISTANCE) << "q " << q << " y " << hex(from_bits48(v.y));
        }
    }
}

// A second value near the first: the same value, one to a few units of the
// product apart, the other capacity with the product scaled to match, or
// another kind altogether.
Value neighbour(Rng& g, Value a) {
    const Decoded y = decode(from_bits48(a.y));
    switch (g() % 4) {
        case 0: return a;
        case 1: {
            const int64_t step = uniform(g, -3, 3);
            const uint64_t sig = y.sig + uint64_t(step);
            if (sig < TOP_BIT || sig >= SIG_LIMIT) return a;
            return {a.q, image_of(y.sign, y.exp, sig)};
        }
        case 2: {
            // q2 * y2 = about q * y
            const uint16_t q2 = random_capacity(g);
            if (q2 == 0 || a.q == 0) return a;
            u128 num = u128(a.q) * y.sig;
            int exp = y.exp;
            uint64_t sig = uint64_t(num / q2);
            while (sig >= SIG_LIMIT) {
                sig >>= 1;
                ++exp;
            }
            while (sig < TOP_BIT) {
                sig <<= 1;
                --exp;
            }
            if (exp < 1 || exp > 255) return a;
            return {q2, image_of(y.sign, exp, sig + uint64_t(uniform(g, 0, 2)))};
        }
        default: return random_value(g);
    }
}

TEST(ApproxKey, ClearDecisionsAreTheExactKeysDecisions) {
    Rng g(SEED + 3);
    long clear = 0, close = 0, unsure = 0;
    for (long i = 0; i < PAIR_COUNT; ++i) {
        const Value a = (i % 2) ? near_half_way(g) : random_value(g);
        const Value b = neighbour(g, a);
        const int64_t ea = exact_key(a), eb = exact_key(b);
        unsure += (!approximable(a.y) || !approximable(b.y)) ? 1 : 0;
        if (ea == KEY_OVERFLOW || eb == KEY_OVERFLOW) continue;  // the search stops there
        // where the search takes the exact key, it uses it as its standing
        const int64_t sa = approximable(a.y) ? approx_value_key(a.q, a.y) : exact_approx_key(ea);
        const int64_t sb = approximable(b.y) ? approx_value_key(b.q, b.y) : exact_approx_key(eb);
        const Closeness c = approx_compare(sa, sb);
        if (c == Closeness::CLOSE) {
            ++close;
            continue;
        }
        ++clear;
        if ((c == Closeness::ABOVE) != (ea > eb)) {
            ADD_FAILURE() << "q " << a.q << " y " << hex(from_bits48(a.y)) << " against q " << b.q
                          << " y " << hex(from_bits48(b.y));
            break;
        }
    }
    std::printf("%ld pairs: %ld decided, %ld close, %ld with a value not approximated\n",
                PAIR_COUNT, clear, close, unsure);
    EXPECT_GT(clear, PAIR_COUNT / 8);
    EXPECT_GT(close, PAIR_COUNT / 10);
}

// A factor of a product with exponent byte `exponent` (kept within the
// format), chosen by the caller so that the product lands next to 1, to
// the end of the approximated range and to the end of the format, or
// anywhere.  One in sixteen is zero.
// What mul_wide gives for a product of this image.
uint64_t wide_product(uint64_t image) {
    return image == IMAGE_OVERFLOW ? WIDE_OVERFLOW : wide_of_image(image);
}

uint64_t random_factor(Rng& g, int exponent) {
    if (g() % 16 == 0) return 0;
    const int e = std::clamp(exponent, 1, 255);
    return image_of(random_sign(g), e, random_significand(g));
}

// The wide form is the double of the same value, and back again.
TEST(WideForm, IsTheDoubleOfTheValue) {
    Rng g(SEED + 4);
    EXPECT_EQ(wide_of_image(0), 0u);
    EXPECT_EQ(image_of_wide(0), 0u);
    EXPECT_EQ(wide_of_image(ONE_IMAGE), WIDE_ONE);
    EXPECT_EQ(std::bit_cast<double>(WIDE_ONE), 1.0);
    for (long i = 0; i < VALUE_COUNT / 10; ++i) {
        const uint64_t y = random_factor(g, random_exponent(g));
        const uint64_t w = wide_of_image(y);
        ASSERT_EQ(std::bit_cast<double>(w), double_of(from_bits48(y))) << hex(from_bits48(y));
        ASSERT_EQ(image_of_wide(w), y) << hex(from_bits48(y));
        ASSERT_EQ(wide_approximable(w), approximable(y)) << hex(from_bits48(y));
    }
}

// The multiply on wide forms is mul_image's, its fast path taken only where
// the product is approximable, and a capacity times its result has the
// approximate key of the image's.
TEST(WideForm, TheMultiplyAndTheApproximateKeyOfItsImage) {
    const int targets[] = {
        -1,  0,   1,   2,  int(TOP_EXP) - 1, int(TOP_EXP), int(TOP_EXP) + 1, int(TOP_EXP) + 2,
        254, 255, 256, 257};
    Rng g(SEED + 3);
    long fast = 0, declined = 0;
    for (long i = 0; i < VALUE_COUNT / 2; ++i) {
        const int ex = random_exponent(g);
        const int ey = g() % 4 == 0
                           ? random_exponent(g)
                           : targets[g() % std::size(targets)] + 128 - ex + uniform(g, -1, 1);
        const uint64_t x = random_factor(g, ex);
        const uint64_t y = random_factor(g, ey);
        const uint64_t expected = mul_image(x, y);
        const std::string operands = hex(from_bits48(x)) + " * " + hex(from_bits48(y));
        ASSERT_EQ(mul_wide(wide_of_image(x), y), wide_product(expected)) << operands;
        ASSERT_EQ(mul_wide_exact(wide_of_image(x), y), wide_product(expected)) << operands;
        uint64_t product = 0;
        if (!mul_wide_approximable(wide_of_image(x), y, product)) {
            ++declined;
            continue;
        }
        ++fast;
        ASSERT_EQ(product, wide_of_image(expected)) << operands;
        ASSERT_TRUE(approximable(expected)) << operands;
        for (const uint16_t q : {uint16_t(0), uint16_t(1), uint16_t(65535), random_capacity(g)})
            ASSERT_EQ(wide_value_key(q, product), approx_value_key(q, expected))
                << "q " << q << ", " << operands;
    }
    // both ways are met often
    EXPECT_GT(fast, VALUE_COUNT / 16);
    EXPECT_GT(declined, VALUE_COUNT / 16);
}

// Where the fast path declines: a zero factor, a short one, a product whose
// exponent may leave the approximated range.
TEST(WideForm, FastPathDeclines) {
    const uint64_t LONG_SIG = TOP_BIT | 0x123456789;
    const uint64_t SHORT_SIG = TOP_BIT | (uint64_t{0xABCD} << 24);
    struct Case {
        const char* label;
        uint64_t x, y;
        bool fast;
    };
    const Case cases[] = {
        {"zero product", 0, image_of(0, 129, LONG_SIG), false},
        {"zero coefficient", image_of(0, 129, LONG_SIG), 0, false},
        {"exponent 1 before rounding", image_of(0, 1, LONG_SIG), image_of(0, 128, LONG_SIG), false},
        {"exponent 2 before rounding", image_of(0, 2, LONG_SIG), image_of(0, 128, LONG_SIG), true},
        {"exponent 237 before rounding", image_of(0, 237, LONG_SIG), image_of(1, 128, LONG_SIG),
         true},
        {"exponent 238 before rounding", image_of(0, 238, LONG_SIG), image_of(0, 128, LONG_SIG),
         false},
        {"overflow", image_of(0, 255, LONG_SIG), image_of(0, 255, LONG_SIG), false},
        {"short product", image_of(1, 129, SHORT_SIG), image_of(0, 129, LONG_SIG), false},
        {"short coefficient", image_of(0, 129, LONG_SIG), image_of(1, 129, SHORT_SIG), false},
        {"both long", image_of(1, 129, LONG_SIG), image_of(0, 129, LONG_SIG), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint64_t product = 0;
        EXPECT_EQ(mul_wide_approximable(wide_of_image(c.x), c.y, product), c.fast);
        if (c.fast) {
            EXPECT_EQ(image_of_wide(product), mul_image(c.x, c.y));
        }
        EXPECT_EQ(mul_wide(wide_of_image(c.x), c.y), wide_product(mul_image(c.x, c.y)));
    }
}

}  // namespace
}  // namespace net::test
