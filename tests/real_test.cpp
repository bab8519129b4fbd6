// The 6-byte real: its bytes, each operation on worked values, and
// randomised checks of every rounding against an exact model.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "real/divide.h"
#include "real/real.h"
#include "real_reference.h"

namespace net::test {
namespace {

// Random operands per property: a million, under the sanitizers too; the
// text checks take fewer there, as every step is many times slower.
constexpr long RANDOM_COUNT = 1'000'000;
constexpr long TEXT_COUNT = SANITIZED ? 100'000 : 300'000;

// The random tests seed their generators from this value plus a small offset. Where a failure
// message prints the seed and the case number, the operands come back by seeding with that number
// and drawing up to that case.
constexpr uint64_t SEED = 0x6B7265616C363462;  // fixed, so every run sees the same operands

// How to read these rows: byte 0 is 129 plus the power of two, the last byte holds the sign in its
// top bit and the highest fraction bits below it, and the lower fraction bytes come first. TEN has
// 0x84 = 132, so 2^3, and 0x20 of 0x80 is a fraction of 0.25, which gives 1.25 * 8 = 10.
constexpr Real ZERO = bytes(0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real ONE = bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real MINUS_ONE = bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0x80);
constexpr Real TWO = bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real MINUS_TWO = bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x80);
constexpr Real HALF = bytes(0x80, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real THREE = bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x40);
constexpr Real MINUS_THREE = bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0xC0);
constexpr Real MINUS_1_5 = bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0xC0);
constexpr Real TEN = bytes(0x84, 0x00, 0x00, 0x00, 0x00, 0x20);
constexpr Real V12345 = bytes(0x8E, 0x00, 0x00, 0x00, 0xE4, 0x40);
constexpr Real V65535 = bytes(0x90, 0x00, 0x00, 0x00, 0xFF, 0x7F);
// One tenth repeats CCCC... in binary without end, so the 40-bit significand is cut inside a run
// of Cs and rounds up to end in CD. The stored value is therefore slightly above 0.1, which the
// product and times-ten cases below depend on.
constexpr Real TENTH = bytes(0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C);
constexpr Real MINUS_TENTH = bytes(0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC);
constexpr Real THREE_TENTHS = bytes(0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19);
constexpr Real TWO_THIRDS = bytes(0x80, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A);
constexpr Real ONE_THIRD = bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A);
// All 40 significand bits are set at the top exponent, so a step upwards from here reaches 2^127
// and overflows. SMALLEST is the other end, where a halving gives zero because there are no
// denormal values.
constexpr Real LARGEST = bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F);
constexpr Real SMALLEST = bytes(0x01, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real MINUS_SMALLEST = bytes(0x01, 0x00, 0x00, 0x00, 0x00, 0x80);
// The short-form product of 65535 and 0.1, as the search and the writer form it.
constexpr Real SHORT_6553_5 = bytes(0x8D, 0xFF, 0xFF, 0xFF, 0xCB, 0x4C);

// An empty optional is the expected result wherever an operation overflows. A result that is too
// small is different: it is a present value equal to ZERO.
constexpr std::optional<Real> TOO_LARGE{};

::testing::AssertionResult same(const std::optional<Real>& got, const std::optional<Real>& want) {
    // Two results agree when both are empty or both hold the same six bytes. Comparing bytes and
    // not values makes a zero with a stray sign or leftover fraction bits fail, so results have to
    // be in their one normal form.
    if (got.has_value() == want.has_value() && (!got || same_bytes(*got, *want))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
}

// ---- the exact model of each operation ----

std::optional<Real> exact_quotient(Real x, Real y) {
    const Decoded a = decode(x);
    const Decoded b = decode(y);
    if (a.exp == 0) return ZERO;
    return round_ratio(a.sig, b.sig, a.exp - b.exp).real(a.sign ^ b.sign);
}

std::optional<Real> exact_times_ten(Real x) {
    const Decoded a = decode(x);
    if (a.exp == 0) return ZERO;
    return round_exact(u128(a.sig) * 10, a.exp - 168).real(0);
}

// A 32-bit magnitude always fits into the 40-bit significand, so the conversion may never round,
// and the check on e.exact holds the model itself to that.
Real exact_integer(int32_t v) {
    if (v == 0) return ZERO;
    // The negation is done in unsigned arithmetic because -INT32_MIN does not fit an int32_t. For
    // INT32_MIN it yields 2^31, which is the right magnitude.
    const uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    const Exact e = round_exact(magnitude, 0);
    EXPECT_TRUE(e.exact) << v;
    return *e.real(v < 0 ? 1 : 0);
}

// Addition of two values that are zero or positive: exactly rounded while the
// exponent bytes are less than 40 apart, the larger operand alone otherwise.
std::optional<Real> model_sum(Real x, Real y) {
    // A zero operand returns the other one unchanged. Otherwise u is made the operand with the
    // higher exponent byte, so that d is never negative; at equal exponents the order does not
    // matter, because both significands then share one scale.
    Decoded u = decode(x);
    Decoded v = decode(y);
    if (v.exp == 0) return x;
    if (u.exp == 0) return y;
    if (v.exp > u.exp) std::swap(u, v);
    const int d = u.exp - v.exp;
    if (d >= 40) return make_real(0, u.exp, u.sig);
    // Shifting the larger significand left by d puts both on the scale of the smaller one, so the
    // sum is exact before rounding. With d at most 39 it needs no more than 80 bits, well inside
    // u128.
    return round_exact((u128(u.sig) << d) + v.sig, v.exp - 168).real(0);
}

// A 40-bit significand and this small exponent range fit a long double without rounding, so values
// got here can be compared and subtracted as exact numbers. Zero needs its own branch since it has
// no implied leading 1.
long double exact_value(Real x) {
    const Decoded a = decode(x);
    if (a.exp == 0) return 0.0L;
    const long double m = std::ldexp(static_cast<long double>(a.sig), a.exp - 168);
    return a.sign ? -m : m;
}

// ---- random operands that reach the edges ----

constexpr uint64_t FRACTION = TOP_BIT - 1;
// With the low 24 bits clear only the top 16 bits of a significand can be set, which is what the
// tests call short. LOW32 leaves just the top 8, so the low byte of those 16 bits is clear as
// well.
constexpr uint64_t LOW24 = (uint64_t{1} << 24) - 1;
constexpr uint64_t LOW32 = (uint64_t{1} << 32) - 1;

// Significands just above 2^39 and just below 2^40, short ones (low 24 bits
// clear, some with the low byte of their top 16 bits clear too), ones with
// few significant bits, ones with a chosen number of trailing zeros, and
// plain uniform ones.
uint64_t random_sig(Rng& g) {
    // The top bit is forced on so that every pattern below starts from a valid significand in
    // [2^39, 2^40). Each mask keeps that bit, so no case has to normalise afterwards.
    const uint64_t r = TOP_BIT | (g() & FRACTION);
    switch (g() % 8) {
        case 0: return TOP_BIT + (r & 0xFF);
        case 1: return (SIG_LIMIT - 1) - (r & 0xFF);
        case 2: return r & ~LOW24;
        case 3: return r & ~LOW32;
        // The drawn number n from 1 to 40 is how many leading bits survive. For n = 1 only the top
        // bit is left, a pure power of two; for n = 40 the mask is empty and nothing is cleared.
        case 4: return r & ~((uint64_t{1} << (40 - uniform(g, 1, 40))) - 1);
        case 5: {
            // Clearing the bits below position zeros and then setting that bit gives exactly that
            // many trailing zeros. At most 23 of them keeps the significand from being short,
            // while at least 8 leave its low byte clear.
            const int zeros = uniform(g, 8, 23);
            return (r & ~((uint64_t{1} << zeros) - 1)) | (uint64_t{1} << zeros);
        }
        default: return r;
    }
}

uint64_t random_long_sig(Rng& g) {
    uint64_t sig;
    do sig = random_sig(g);
    while (is_short_sig(sig));
    return sig;
}

// Every branch leaves the low 24 bits clear. The last one keeps from 1 to 16 leading bits, so
// factors that are small whole numbers or powers of two come up as well as ones that use all 16
// bits.
uint64_t random_short_sig(Rng& g) {
    const uint64_t r = TOP_BIT | (g() & FRACTION);
    switch (g() % 3) {
        case 0: return r & ~LOW24;
        case 1: return r & ~LOW32;
        default: return r & ~((uint64_t{1} << (40 - uniform(g, 1, 16))) - 1);
    }
}

// Half of the draws fall within a few steps of the lowest or highest exponent byte, where a
// scaling or a product leaves the range. A uniform draw alone would seldom get there.
int exponent_near_edges(Rng& g) {
    switch (g() % 4) {
        case 0: return uniform(g, 1, 6);
        case 1: return uniform(g, 250, 255);
        default: return uniform(g, 1, 255);
    }
}

// Exponent bytes of two factors: independent, or with the product's exponent
// byte (e1 + e2 - 128) next to 0 or to 256, where results vanish or overflow.
std::pair<int, int> product_exponents(Rng& g) {
    // The chosen e2 may fall outside 1..255: with e1 = 200 the first case asks for about -72. Such
    // a pair is dropped and both exponents are drawn again, since clamping e2 would move the
    // product away from the edge that was aimed at.
    for (;;) {
        const int e1 = uniform(g, 1, 255);
        int e2 = 0;
        switch (g() % 4) {
            // This sets e1 + e2 - 128 to a value from -1 to 2. The exponent byte of the product is
            // that number when the significand product has 80 bits and one less when it has 79, so
            // both sides of the vanishing limit are reached.
            case 0: e2 = 128 + uniform(g, -1, 2) - e1; break;
            case 1: e2 = 128 + uniform(g, 254, 257) - e1; break;
            case 2: e2 = exponent_near_edges(g); break;
            default: e2 = uniform(g, 1, 255); break;
        }
        if (e2 >= 1 && e2 <= 255) return {e1, e2};
    }
}

// The same for a quotient, whose exponent byte is e1 - e2 + 129.
std::pair<int, int> quotient_exponents(Rng& g) {
    for (;;) {
        const int e1 = uniform(g, 1, 255);
        int e2 = 0;
        switch (g() % 4) {
            // Solving t = e1 - e2 + 129 for e2 puts the quotient's exponent byte at t, which runs
            // over -1..2 here and 254..257 in the next case. When the dividend's significand is
            // the smaller one, the byte comes out one lower.
            case 0: e2 = e1 + 129 - uniform(g, -1, 2); break;
            case 1: e2 = e1 + 129 - uniform(g, 254, 257); break;
            case 2: e2 = exponent_near_edges(g); break;
            default: e2 = uniform(g, 1, 255); break;
        }
        if (e2 >= 1 && e2 <= 255) return {e1, e2};
    }
}

unsigned random_sign(Rng& g) { return unsigned(g() & 1); }

// Significands whose exact product is an odd multiple of 2^38 or 2^39, so that
// it lies exactly half way between two Real values; neither is short.
std::pair<uint64_t, uint64_t> half_way_sigs(Rng& g) {
    // Trailing zeros add up in a product of odd multiples, so the two counts are chosen to sum to
    // 38 or 39. A 79-bit product loses 39 bits, and 38 zeros make the lost part exactly half; an
    // 80-bit product loses 40, and 39 zeros do the same. Both counts stay in 15..23, below the 24
    // that would make a factor short.
    const int zeros1 = uniform(g, 16, 23);
    const int zeros2 = uniform(g, 38, 39) - zeros1;
    const auto with_zeros = [&](int zeros) {
        // The mask clears one bit more than the wanted number of zeros, and the bit just above the
        // zeros is then set. That leaves an odd number times 2^zeros.
        return ((TOP_BIT | (g() & FRACTION)) & ~((uint64_t{2} << zeros) - 1)) |
               (uint64_t{1} << zeros);
    };
    return {with_zeros(zeros1), with_zeros(zeros2)};
}

// Uses the same numbering as Exact::key, so the difference of the two counts Real steps, also
// across a change of exponent. The sign is ignored. Zero comes out as -2^39, far below the 2^39 of
// the smallest positive value, so it has to be handled apart when steps are counted.
int64_t key_of(Real x) {
    const Decoded a = decode(x);
    return int64_t(a.exp) * int64_t(TOP_BIT) + int64_t(a.sig - TOP_BIT);
}

// The string is built from the returned length, so the comparison covers blanks and does not
// depend on a terminator in the buffer.
std::string fixed(Real x, int w, int d) {
    char out[LINE_CAPACITY];
    const size_t n = real_to_fixed(x, w, d, out);
    return std::string(out, n);
}

// ---- bytes and tables ----

struct ValueRow {
    // The value is given as num / den so that the model can round it from exact integers, and no
    // decimal literal of the host's floating point enters the test. A negative value carries its
    // sign in num.
    const char* label;
    int32_t num;
    int32_t den;
    Real bytes;
};

TEST(RealBytes, WorkedValuesAreTheNearestReals) {
    const ValueRow rows[] = {
        {"0", 0, 1, ZERO},
        {"1.0", 1, 1, ONE},
        {"0.5", 1, 2, HALF},
        {"3.0", 3, 1, THREE},
        {"-1.5", -3, 2, MINUS_1_5},
        {"-7", -7, 1, bytes(0x83, 0x00, 0x00, 0x00, 0x00, 0xE0)},
        {"10000", 10000, 1, bytes(0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C)},
        {"12345", 12345, 1, V12345},
        {"65535", 65535, 1, V65535},
        {"0.1", 1, 10, TENTH},
        {"0.3", 3, 10, THREE_TENTHS},
        {"2/3", 2, 3, TWO_THIRDS},
        {"1/3", 1, 3, ONE_THIRD},
    };
    for (const ValueRow& row : rows) {
        SCOPED_TRACE(row.label);
        // The model's division needs a positive numerator, so zero is checked only through
        // int_to_real below.
        if (row.num != 0) {
            const unsigned sign = row.num < 0 ? 1 : 0;
            EXPECT_TRUE(
                same(nearest(uint32_t(std::abs(row.num)), uint32_t(row.den), sign), row.bytes));
        }
        // The second route gets the same bytes from the program: a whole number by conversion, a
        // fraction by one division of two converted integers. As those integers are exact, the
        // division is the only step that rounds.
        const Real num = int_to_real(row.num);
        if (row.den == 1) {
            EXPECT_TRUE(same(num, row.bytes));
        } else {
            EXPECT_TRUE(same(real_div(num, int_to_real(row.den)), row.bytes));
        }
    }
}

TEST(RealBytes, RangeLimits) {
    // The smallest value is 2^39 * 2^(1 - 168) = 2^-128. The largest is (2^40 - 1) * 2^(255 -
    // 168), which is 2^127 less one step of 2^87.
    EXPECT_EQ(exact_value(SMALLEST), std::ldexp(1.0L, -128));
    EXPECT_EQ(exact_value(LARGEST), std::ldexp(1.0L, 127) - std::ldexp(1.0L, 127 - 40));
    // exponent byte 0 is zero whatever the other bytes hold
    const Real untidy_zero = bytes(0x00, 0x12, 0x34, 0x56, 0x78, 0x9A);
    // These have to give a clean ZERO, byte for byte. An operation that looked at the fraction or
    // the sign before testing the exponent byte would let the leftover bytes through.
    EXPECT_TRUE(same(real_mul(untidy_zero, THREE), ZERO));
    EXPECT_TRUE(same(real_mul(THREE, untidy_zero), ZERO));
    EXPECT_TRUE(same(real_div(untidy_zero, THREE), ZERO));
    EXPECT_EQ(real_cmp(untidy_zero, ZERO), 0);
}

TEST(PowersOfTen, EachEntryIsTheNearestReal) {
    // The bytes are written out so that a change to the program's table and one to the model
    // cannot hide each other: both are compared with this third copy.
    const Real table[10] = {
        bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0x00), bytes(0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C),
        bytes(0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E), bytes(0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68),
        bytes(0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E), bytes(0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D),
        bytes(0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53), bytes(0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01),
        bytes(0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D), bytes(0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40),
    };
    for (int j = 0; j < 10; ++j) {
        SCOPED_TRACE("10^" + std::to_string(4 * j));
        EXPECT_TRUE(same(POWERS_OF_TEN[j], table[j]));
        const Exact e = round_ratio(pow10_u128(4 * j), 1, 0);
        EXPECT_TRUE(same(e.real(0), table[j]));
        // A power of ten is exact while its factor 5^n fits 40 bits, since the factor 2^n goes
        // into the exponent. 5^16 needs 38 bits, while 5^20, for the next entry, needs 47.
        EXPECT_EQ(e.exact, j <= 4);  // exact up to 10^16
    }
}

// ---- integer to real ----

TEST(IntToReal, Cases) {
    const struct {
        const char* label;
        int32_t v;
        Real want;
    } rows[] = {
        {"zero", 0, ZERO},
        {"one", 1, ONE},
        {"minus one", -1, MINUS_ONE},
        {"ten", 10, TEN},
        {"65535", 65535, V65535},
        {"-7", -7, bytes(0x83, 0x00, 0x00, 0x00, 0x00, 0xE0)},
        {"largest", INT32_MAX, bytes(0x9F, 0x00, 0xFE, 0xFF, 0xFF, 0x7F)},
        {"smallest", INT32_MIN, bytes(0xA0, 0x00, 0x00, 0x00, 0x00, 0x80)},
    };
    // INT32_MIN is the case to watch: its magnitude 2^31 has no positive int32_t, and it is a
    // power of two with an all-zero fraction, unlike INT32_MAX with its 31 ones.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same(int_to_real(row.v), row.want));
        EXPECT_TRUE(same(exact_integer(row.v), row.want));
    }
}

// ---- real multiply ----

struct ProductRow {
    const char* label;
    // The product and rounded columns differ only where the short form falls below the exactly
    // rounded result. Keeping both pins the program's bytes and the model's at once, so the
    // difference itself is tested.
    Real x;
    Real y;
    std::optional<Real> product;  // nullopt: overflow
    std::optional<Real> rounded;  // the exactly rounded product
};

TEST(RealMul, WorkedProductsInBothOrders) {
    const Real below_one = make_real(0, 128, SIG_LIMIT - 2);   // 1 - 2^-39
    const Real above_smallest = make_real(0, 1, TOP_BIT + 1);  // 2^-128 (1 + 2^-39)
    const Real below_two = make_real(0, 129, SIG_LIMIT - 2);   // 2 - 2^-38
    const Real big = make_real(0, 255, TOP_BIT + 1);           // 2^126 (1 + 2^-39)
    const ProductRow rows[] = {
        {"both short: 3.0 x 1.0", THREE, ONE, THREE, THREE},
        {"short form: 65535 x 0.1", V65535, TENTH, SHORT_6553_5,
         bytes(0x8D, 0x00, 0x00, 0x00, 0xCC, 0x4C)},
        {"short form: 12345 x 0.3", V12345, THREE_TENTHS, bytes(0x8C, 0x00, 0x00, 0x00, 0x78, 0x67),
         bytes(0x8C, 0x01, 0x00, 0x00, 0x78, 0x67)},
        {"full form: 0.1 x 0.3", TENTH, THREE_TENTHS, bytes(0x7B, 0x2A, 0x5C, 0x8F, 0xC2, 0x75),
         bytes(0x7B, 0x2A, 0x5C, 0x8F, 0xC2, 0x75)},
        {"largest x 2.0 overflows", LARGEST, TWO, TOO_LARGE, TOO_LARGE},
        {"smallest x 0.5 is zero", SMALLEST, HALF, ZERO, ZERO},
        {"-smallest x 0.5 is zero without a sign", MINUS_SMALLEST, HALF, ZERO, ZERO},
        {"smallest x smallest is zero", SMALLEST, SMALLEST, ZERO, ZERO},
        {"largest x largest overflows", LARGEST, LARGEST, TOO_LARGE, TOO_LARGE},
        {"largest x 1.0 stays", LARGEST, ONE, LARGEST, LARGEST},
        {"rounds up to the smallest positive", below_one, above_smallest, SMALLEST, SMALLEST},
        {"rounds up to 2^127: overflow", below_two, big, TOO_LARGE, TOO_LARGE},
        {"signs: -1 x -2", MINUS_ONE, MINUS_TWO, TWO, TWO},
        {"signs: -1.5 x 2", MINUS_1_5, TWO, MINUS_THREE, MINUS_THREE},
        {"zero x -3", ZERO, MINUS_THREE, ZERO, ZERO},
    };
    for (const ProductRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same(real_mul(row.x, row.y), row.product));
        EXPECT_TRUE(same(real_mul(row.y, row.x), row.product));
        EXPECT_TRUE(same(model_product(row.x, row.y), row.product));
        EXPECT_TRUE(same(model_product(row.y, row.x), row.product));
        EXPECT_TRUE(same(rounded_product(row.x, row.y), row.rounded));
    }
}

// Times 1.0, in both orders, is the other factor itself, bit for bit: the
// search takes a coefficient of 1 as giving the product unchanged
// (ONE_IMAGE).  Zero and the ends of the range here; every other kind of
// significand and exponent among the random operands below.
TEST(RealMul, TimesOneIsTheFactorItself) {
    EXPECT_EQ(ONE_IMAGE, bits48(ONE));
    const std::vector<Real> fixed = {ZERO,           ONE,   MINUS_ONE,    LARGEST, SMALLEST,
                                     MINUS_SMALLEST, TENTH, SHORT_6553_5, V65535};
    for (const Real x : fixed) {
        EXPECT_EQ(mul_image(bits48(x), ONE_IMAGE), bits48(x)) << hex(x);
        EXPECT_EQ(mul_image(ONE_IMAGE, bits48(x)), bits48(x)) << hex(x);
    }
}

// ---- real divide ----

TEST(RealDiv, Examples) {
    const struct {
        const char* label;
        Real x;
        Real y;
        std::optional<Real> want;
    } rows[] = {
        {"2 / 3", TWO, THREE, TWO_THIRDS},
        {"1 / 3", ONE, THREE, ONE_THIRD},
        {"1 / 10 is the nearest 0.1", ONE, TEN, TENTH},
        {"3 / 10 is the nearest 0.3", THREE, TEN, THREE_TENTHS},
        {"-1 / 3", MINUS_ONE, THREE, bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA)},
        {"1 / -3", ONE, MINUS_THREE, bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA)},
        {"-2 / -3", MINUS_TWO, MINUS_THREE, TWO_THIRDS},
        {"zero / -3 has no sign", ZERO, MINUS_THREE, ZERO},
        {"3 / 3", THREE, THREE, ONE},
        {"smallest / 2 is zero", SMALLEST, TWO, ZERO},
        {"largest / 0.5 overflows", LARGEST, HALF, TOO_LARGE},
        {"largest / largest", LARGEST, LARGEST, ONE},
        {"smallest / 1", SMALLEST, ONE, SMALLEST},
    };
    // The limits here follow from the exponent e1 - e2 + 129: the largest over 0.5 gives 255 - 128
    // + 129 = 256 and overflows, the smallest over 2 gives 1 - 130 + 129 = 0 and becomes zero.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same(real_div(row.x, row.y), row.want));
        EXPECT_TRUE(same(exact_quotient(row.x, row.y), row.want));
    }
}

// The quotient of scale by a power of ten, taken through the divisor's
// reciprocal, against the exact two-step quotient of real divide, on
// significands of the whole range, the reciprocal held at 2^64 - 1 among them.
TEST(RealDiv, QuotientThroughTheReciprocalIsTheExactQuotient) {
    Rng g(SEED + 4);
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        const uint64_t a = random_sig(g);
        // The divisor 2^39 is forced in every 64th case so that its saturated reciprocal is met
        // with many different dividends and not just by chance.
        const uint64_t d = i % 64 == 0 ? TOP_BIT : random_sig(g);
        ASSERT_EQ(quotient41_by(a, d, reciprocal_of(d)), quotient41(a, d))
            << "seed " << SEED + 4 << " case " << i << ": " << a << " / " << d;
    }
    EXPECT_EQ(reciprocal_of(TOP_BIT), UINT64_MAX);
}

// ---- multiply by ten ----

TEST(RealMul10, Examples) {
    const struct {
        const char* label;
        Real x;
        std::optional<Real> want;
    } rows[] = {
        {"0.1 gives exactly 1.0", TENTH, ONE},
        {"-0.1 gives +1.0", MINUS_TENTH, ONE},
        {"1.0 gives 10", ONE, TEN},
        {"zero stays zero", ZERO, ZERO},
        {"2^123 gives 1.25 x 2^126", make_real(0, 252, TOP_BIT),
         make_real(0, 255, TOP_BIT * 5 / 4)},
        {"2^125 overflows", make_real(0, 254, TOP_BIT), TOO_LARGE},
        {"largest overflows", LARGEST, TOO_LARGE},
        {"all-ones significand carries", make_real(0, 129, SIG_LIMIT - 1),
         make_real(0, 133, TOP_BIT * 5 / 4 - 1)},
    };
    // For 0.1 the significand CCCCCCCCCD times 10 is 2^43 + 2; the 4 dropped bits hold 2, less
    // than half of 16, so the result is exactly 1.0 although the stored tenth is a little too
    // large.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same(real_mul10(row.x), row.want));
        EXPECT_TRUE(same(exact_times_ten(row.x), row.want));
    }
}

// ---- scale by a power of ten ----

TEST(RealScale10, RangeAndLimits) {
    // A scale beyond 38 either way is refused before the value is looked at, which is why even
    // zero fails. The caller sees the same empty result as for an overflow.
    EXPECT_FALSE(real_scale10(ONE, 39).has_value());
    EXPECT_FALSE(real_scale10(ONE, -39).has_value());
    EXPECT_FALSE(real_scale10(ZERO, 39).has_value());
    EXPECT_TRUE(real_scale10(ONE, 38).has_value());
    EXPECT_TRUE(real_scale10(ONE, -38).has_value());
    EXPECT_TRUE(same(real_scale10(LARGEST, 1), TOO_LARGE));
    EXPECT_TRUE(same(real_scale10(SMALLEST, -1), ZERO));  // vanishes, no failure
    EXPECT_TRUE(same(real_scale10(MINUS_1_5, 0), MINUS_1_5));
    EXPECT_TRUE(same(real_scale10(THREE, 1), bytes(0x85, 0x00, 0x00, 0x00, 0x00, 0x70)));
    EXPECT_TRUE(same(real_scale10(THREE, -1), THREE_TENTHS));
}

// 10^n is exact up to 10^17; above it the table entry and the multiplications
// by ten leave it at most two Real steps from the nearest.
TEST(RealScale10, PowersOfOneAreNearTheTruePowers) {
    for (int n = 0; n <= 38; ++n) {
        SCOPED_TRACE("10^" + std::to_string(n));
        const auto up = real_scale10(ONE, n);
        ASSERT_TRUE(up.has_value());
        const Exact true_up = round_ratio(pow10_u128(n), 1, 0);
        const int64_t distance = key_of(*up) - true_up.key();
        // 10^17 is the last exact power: 5^17 is below 2^40 and 5^18 is above it. Up to there no
        // step may lose anything, so the distance has to be zero.
        if (n <= 17) {
            EXPECT_TRUE(true_up.exact);
            EXPECT_EQ(distance, 0) << hex(up);
        } else {
            EXPECT_LE(std::abs(distance), 2) << hex(up);
        }
        const auto down = real_scale10(ONE, -n);
        ASSERT_TRUE(down.has_value());
        // Up to 17 the divisor is exact and the quotient is rounded once, so it is the nearest
        // value. Beyond that the error of the divisor joins the rounding of the division, so one
        // more step is allowed than on the way up.
        const int64_t down_distance = key_of(*down) - round_ratio(1, pow10_u128(n), 0).key();
        if (n <= 17) {
            EXPECT_EQ(down_distance, 0) << hex(down);
        } else {
            EXPECT_LE(std::abs(down_distance), 3) << hex(down);
        }
    }
}

// ---- real addition ----

TEST(RealAdd, Cases) {
    const struct {
        const char* label;
        Real x;
        Real y;
        std::optional<Real> want;
    } rows[] = {
        {"1 + 1", ONE, ONE, TWO},
        {"1.5 + 1.5 carries", make_real(0, 129, TOP_BIT * 3 / 2),
         make_real(0, 129, TOP_BIT * 3 / 2), THREE},
        {"zero + 0.5", ZERO, HALF, HALF},
        {"0.5 + zero", HALF, ZERO, HALF},
        {"zero + zero", ZERO, ZERO, ZERO},
        {"39 apart: the last bit", ONE, make_real(0, 129 - 39, TOP_BIT),
         make_real(0, 129, TOP_BIT + 1)},
        {"40 apart: the larger alone, even at half a unit", ONE, make_real(0, 129 - 40, TOP_BIT),
         ONE},
        {"40 apart, smaller first", make_real(0, 129 - 40, SIG_LIMIT - 1), ONE, ONE},
        {"largest + largest overflows", LARGEST, LARGEST, TOO_LARGE},
        {"largest + a unit reaches 2^127", LARGEST, make_real(0, 255 - 39, TOP_BIT), TOO_LARGE},
        {"largest + half a unit 40 apart stays", LARGEST, make_real(0, 255 - 40, TOP_BIT), LARGEST},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same(real_add(row.x, row.y), row.want));
        EXPECT_TRUE(same(model_sum(row.x, row.y), row.want));
    }
}

// ---- random operands against the models ----

// The operands of one random case: one or two Reals, and an integer (the
// value to convert, or the power of ten).
struct Operands {
    Real x{};
    Real y{};
    int32_t v = 0;
};

using Result = std::optional<Real>;

// Position of a result among all magnitudes, neighbours 1 apart: zero is one
// below the smallest Real, overflow one above the largest.
int64_t magnitude_key(const Result& r) {
    if (!r) return int64_t(256) * int64_t(TOP_BIT);
    if (decode(*r).exp == 0) return int64_t(TOP_BIT) - 1;
    return key_of(*r);
}

// Whether `got` lies 0 to `below` units under `want` in magnitude, with its
// sign when both are signed values.
::testing::AssertionResult within(const Result& got, const Result& want, int64_t below) {
    const bool signed_pair = got && want && decode(*got).exp != 0 && decode(*want).exp != 0;
    const int64_t under = magnitude_key(want) - magnitude_key(got);
    if ((!signed_pair || decode(*got).sign == decode(*want).sign) && under >= 0 && under <= below)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
}

Operands integer(Rng& g, long) { return {ZERO, ZERO, random_int32(g)}; }

// Neither factor short; every eighth pair exactly half way between two Reals.
Operands long_factors(Rng& g, long i) {
    const auto [e1, e2] = product_exponents(g);
    auto [m1, m2] =
        i % 8 == 0 ? half_way_sigs(g) : std::pair{random_long_sig(g), random_long_sig(g)};
    return {make_real(random_sign(g), e1, m1), make_real(random_sign(g), e2, m2)};
}

// A short factor and any other, the short one first or second in turn.
Operands short_factor(Rng& g, long i) {
    const auto [e1, e2] = product_exponents(g);
    const Real s = make_real(random_sign(g), e1, random_short_sig(g));
    const Real other = make_real(random_sign(g), e2, random_sig(g));
    return i % 2 == 0 ? Operands{s, other} : Operands{other, s};
}

// Every pair of the two low bytes whose product the short form drops (the
// short factor's byte 3, the long one's byte 0) in turn, the rest at random.
Operands dropped_bytes(Rng& g, long i) {
    const auto [e1, e2] = product_exponents(g);
    const uint64_t t_low = uint64_t(i & 0xFF) << 24;
    const uint64_t lo = uint64_t(i >> 8) & 0xFF;
    const uint64_t s = ((TOP_BIT | (g() & FRACTION)) & ~LOW32) | t_low;
    const uint64_t other = ((TOP_BIT | (g() & FRACTION)) & ~uint64_t{0xFF}) | lo;
    return {make_real(random_sign(g), e1, s), make_real(random_sign(g), e2, other)};
}

// Any value and 1.0, in either order.
Operands times_one(Rng& g, long i) {
    const Real x = make_real(random_sign(g), exponent_near_edges(g), random_sig(g));
    return i % 2 == 0 ? Operands{x, ONE} : Operands{ONE, x};
}

// A dividend and divisor, every sixteenth pair of equal significands and two
// more one apart.
Operands division(Rng& g, long i) {
    const auto [e1, e2] = quotient_exponents(g);
    const uint64_t m2 = random_sig(g);
    uint64_t m1 = random_sig(g);
    switch (i % 16) {
        case 0: m1 = m2; break;
        case 1: m1 = m2 < SIG_LIMIT - 1 ? m2 + 1 : m2; break;
        case 2: m1 = m2 > TOP_BIT ? m2 - 1 : m2; break;
        default: break;
    }
    return {make_real(random_sign(g), e1, m1), make_real(random_sign(g), e2, m2)};
}

Operands one_value(Rng& g, long) {
    return {make_real(random_sign(g), exponent_near_edges(g), random_sig(g))};
}

// A value and a power of ten 1..38, every fourth value with a significand
// next to the power's own, so that quotients near 1 come up.
Operands scaled_down(Rng& g, long i) {
    const int n = 1 + int(i % SCALE10_LIMIT);
    uint64_t sig = random_sig(g);
    if (i % 4 == 0) {
        const uint64_t near = unpack(*real_scale10(ONE, n)).sig + (g() % 5) - 2;
        if (near >= TOP_BIT && near < SIG_LIMIT) sig = near;
    }
    return {make_real(random_sign(g), uniform(g, 1, 255), sig), ZERO, n};
}

// Two values zero or positive, their exponent bytes up to 44 apart, some
// near the top of the range, now and then one of them zero.
Operands addends(Rng& g, long i) {
    const int e1 = g() % 4 == 0 ? uniform(g, 200, 255) : uniform(g, 1, 255);
    const int e2 = std::clamp(e1 - uniform(g, -3, 44), 1, 255);
    Operands o{make_real(0, e1, random_sig(g)), make_real(0, e2, random_sig(g))};
    if (i % 64 == 0) o.x = ZERO;
    if (i % 64 == 1) o.y = ZERO;
    if (g() & 1) std::swap(o.x, o.y);
    return o;
}

Result times_one_by_images(const Operands& o) {
    return to_real(mul_image(bits48(o.x), bits48(o.y)));
}
Result the_other_factor(const Operands& o) { return same_bytes(o.x, ONE) ? o.y : o.x; }
Result division_by_the_power(const Operands& o) { return real_div(o.x, *real_scale10(ONE, o.v)); }

// One operation on random operands: the program's result against a model's,
// equal, or within `below` units under it.
struct RandomRow {
    const char* name;
    uint64_t seed;
    long count;
    Operands (*draw)(Rng&, long);
    Result (*program)(const Operands&);
    Result (*model)(const Operands&);
    int64_t below;
};

std::ostream& operator<<(std::ostream& os, const RandomRow& row) { return os << row.name; }

const RandomRow RANDOM_ROWS[] = {
    {"IntegerToRealIsExact", SEED, RANDOM_COUNT, integer,
     [](const Operands& o) -> Result { return int_to_real(o.v); },
     [](const Operands& o) -> Result { return exact_integer(o.v); }, 0},
    {"FullFormProductIsExactlyRounded", SEED + 1, RANDOM_COUNT, long_factors,
     [](const Operands& o) { return real_mul(o.x, o.y); },
     [](const Operands& o) { return rounded_product(o.x, o.y); }, 0},
    {"ShortFormProductIsTheModel", SEED + 2, RANDOM_COUNT, short_factor,
     [](const Operands& o) { return real_mul(o.x, o.y); },
     [](const Operands& o) { return model_product(o.x, o.y); }, 0},
    {"ShortFormProductIsTheModelForEveryDroppedPair", SEED + 10, 4 * 65536, dropped_bytes,
     [](const Operands& o) { return real_mul(o.x, o.y); },
     [](const Operands& o) { return model_product(o.x, o.y); }, 0},
    // the model itself: what the short form drops is less than three units
    {"ShortFormModelIsUpToTwoUnitsBelowTheRoundedProduct", SEED + 2, RANDOM_COUNT, short_factor,
     [](const Operands& o) { return model_product(o.x, o.y); },
     [](const Operands& o) { return rounded_product(o.x, o.y); }, 2},
    {"TimesOneIsTheFactorItself", SEED + 9, RANDOM_COUNT, times_one, times_one_by_images,
     the_other_factor, 0},
    {"QuotientIsExactlyRounded", SEED + 3, RANDOM_COUNT, division,
     [](const Operands& o) { return real_div(o.x, o.y); },
     [](const Operands& o) { return exact_quotient(o.x, o.y); }, 0},
    {"TimesTenIsExactlyRoundedAndNonNegative", SEED + 4, RANDOM_COUNT, one_value,
     [](const Operands& o) { return real_mul10(o.x); },
     [](const Operands& o) { return exact_times_ten(o.x); }, 0},
    // its quotient is found through a stored reciprocal, which must give the
    // very bits of the full division
    {"NegativeScaleIsTheDivisionByThePower", SEED + 11, RANDOM_COUNT, scaled_down,
     [](const Operands& o) { return real_scale10(o.x, -o.v); }, division_by_the_power, 0},
    {"SumIsExactlyRoundedWithinFortyPlaces", SEED + 5, RANDOM_COUNT, addends,
     [](const Operands& o) { return real_add(o.x, o.y); },
     [](const Operands& o) { return model_sum(o.x, o.y); }, 0},
};

class RandomOperands : public ::testing::TestWithParam<RandomRow> {};

TEST_P(RandomOperands, ProgramAgreesWithTheModel) {
    const RandomRow& row = GetParam();
    Rng g(row.seed);
    for (long i = 0; i < row.count; ++i) {
        const Operands o = row.draw(g, i);
        ASSERT_TRUE(within(row.program(o), row.model(o), row.below))
            << "seed " << row.seed << " case " << i << ": x " << hex(o.x) << ", y " << hex(o.y)
            << ", v " << o.v;
    }
}

INSTANTIATE_TEST_SUITE_P(Real, RandomOperands, ::testing::ValuesIn(RANDOM_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- real comparison ----

TEST(RealCmp, Cases) {
    const struct {
        const char* label;
        Real a;
        Real b;
        int want;
    } rows[] = {
        {"equal bytes", TENTH, TENTH, 0},
        {"zero and zero", ZERO, ZERO, 0},
        {"1.0 above zero", ONE, ZERO, 1},
        {"zero above -1.5", ZERO, MINUS_1_5, 1},
        {"-1 above -2", MINUS_ONE, MINUS_TWO, 1},
        {"3 above 2, same exponent byte", THREE, TWO, 1},
        {"-3 below -2", MINUS_THREE, MINUS_TWO, -1},
        {"one unit apart in the lowest byte", ONE, make_real(0, 129, TOP_BIT + 1), -1},
        {"negatives one unit apart", MINUS_ONE, make_real(1, 129, TOP_BIT + 1), 1},
        {"smallest above zero", SMALLEST, ZERO, 1},
        {"-smallest below zero", MINUS_SMALLEST, ZERO, -1},
        {"largest above 1", LARGEST, ONE, 1},
        {"2/3 above 1/3", TWO_THIRDS, ONE_THIRD, 1},
        {"-0.1 below 0.1", MINUS_TENTH, TENTH, -1},
    };
    // Swapping the operands must negate the answer. That catches a comparison which handles the
    // sign or the zero of just one side.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(real_cmp(row.a, row.b), row.want);
        EXPECT_EQ(real_cmp(row.b, row.a), -row.want);
    }
}

TEST(RealCmp, RandomPairsOrderAsTheirValues) {
    Rng g(SEED + 6);
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        const int e1 = uniform(g, 1, 255);
        // Half of the pairs share an exponent byte and a quarter share a significand, so ties and
        // differences in the low bytes are common. With independent draws the exponent would
        // decide nearly every pair.
        const int e2 = g() % 2 ? e1 : uniform(g, 1, 255);
        const uint64_t m1 = random_sig(g);
        const uint64_t m2 = g() % 4 == 0 ? m1 : random_sig(g);
        Real a = make_real(random_sign(g), e1, m1);
        Real b = make_real(random_sign(g), e2, m2);
        if (i % 32 == 0) a = ZERO;
        if (i % 32 == 1) b = ZERO;
        // The reference order comes from exact long double values, which takes no part of the byte
        // layout for granted beyond what decode reads.
        const long double va = exact_value(a);
        const long double vb = exact_value(b);
        const int want = va < vb ? -1 : (va > vb ? 1 : 0);
        ASSERT_EQ(real_cmp(a, b), want)
            << "seed " << SEED + 6 << " case " << i << ": " << hex(a) << " against " << hex(b);
    }
}

// ---- fixed-point text ----

TEST(FixedText, WorkedTextsAtWidth12With6Decimals) {
    const struct {
        const char* label;
        Real x;
        int blanks;
        const char* text;
    } rows[] = {
        {"0", ZERO, 4, "0.000000"},
        {"3.0", THREE, 4, "3.000000"},
        {"0.5", HALF, 4, "0.500000"},
        {"2/3", TWO_THIRDS, 4, "0.666667"},
        {"-1.5", MINUS_1_5, 3, "-1.500000"},
        {"65535", V65535, 0, "65535.000000"},
        {"65535 times 0.1 by the short form", SHORT_6553_5, 1, "6553.500000"},
        {"about -0.0000001", bytes(0x69, 0xE5, 0xD5, 0x94, 0xBF, 0xD6), 3, "-0.000000"},
        {"about 123456.7890125", bytes(0x91, 0x5D, 0xFE, 0x64, 0x20, 0x71), 0, "123456.789010"},
        {"about 999999.9999995", bytes(0x94, 0xFE, 0xFF, 0xFF, 0x23, 0x74), 0, "1000000.000000"},
        {"10^15", bytes(0xB2, 0xA0, 0x31, 0xA9, 0x5F, 0x63), 0, "1000000000000000.000000"},
        {"about 1.7e38", bytes(0xFF, 0x67, 0x3C, 0x9E, 0xC9, 0x7F), 0,
         "170000000000000000000000000000000000000.000000"},
        {"largest: 39 integer digits", LARGEST, 0,
         "170141183460000000000000000000000000000.000000"},
        {"smallest positive", SMALLEST, 4, "0.000000"},
    };
    // The width counts the sign and the point, so 0.000000 with its 8 characters gets 4 blanks and
    // -1.500000 gets 3. Only about 11 significant digits are produced and zeros follow, which is
    // why 123456.7890125 prints as 123456.789010.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(fixed(row.x, 12, 6), std::string(size_t(row.blanks), ' ') + row.text);
    }
}

TEST(FixedText, OtherWidthsAndDecimals) {
    const struct {
        const char* label;
        Real x;
        int w;
        int d;
        std::string text;
    } rows[] = {
        {"no decimals", THREE, 0, 0, "3"},
        {"no decimals: 2/3 carries into a new digit", TWO_THIRDS, 0, 0, "1"},
        {"no decimals: 1/3 keeps no digit", ONE_THIRD, 0, 0, "0"},
        {"no decimals: half rounds up", HALF, 0, 0, "1"},
        {"no decimals: 2.5 rounds up", make_real(0, 130, TOP_BIT * 5 / 4), 0, 0, "3"},
        {"no decimals: -1.5", MINUS_1_5, 0, 0, "-2"},
        {"no decimals: -0.1 keeps its sign", MINUS_TENTH, 0, 0, "-0"},
        {"11 decimals", ONE_THIRD, 0, 11, "0.33333333333"},
        {"more than 11 decimals act as 11", ONE_THIRD, 0, 15, "0.33333333333"},
        {"0.1 at 11 decimals", TENTH, 0, 11, "0.10000000000"},
        {"longer than the width stays whole", V65535, 3, 6, "65535.000000"},
        {"width 20", V65535, 20, 6, std::string(8, ' ') + "65535.000000"},
        {"cut to the capacity: the first 255 characters", THREE, 300, 6, std::string(255, ' ')},
    };
    // A width is a minimum and never cuts a number short; only the buffer capacity does, which
    // leaves 255 blanks and no digit at width 300. The sign stays even when the digits round to
    // zero, as in -0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(fixed(row.x, row.w, row.d), row.text);
    }
}

// C++ division cuts towards zero, so a negative value needs its own branch to round down: -1 gives
// -1 and -257 gives -2, where plain division would give 0 and -1.
int floor_div256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// The place value (power of ten) of the first non-zero digit of a text.
std::optional<int> leading_place(const std::string& text) {
    // Blanks, the sign, zeros and the point are skipped by looking for 1 to 9 only. In 6553.5 the
    // first digit stands at index 0 of 4 integer digits and gives 3; in 0.05 it stands two places
    // after the point and gives -2. A text of zeros has no place.
    const size_t point = text.find('.');
    const size_t integer_end = point == std::string::npos ? text.size() : point;
    for (size_t j = 0; j < text.size(); ++j) {
        if (text[j] < '1' || text[j] > '9') continue;
        return j < integer_end ? int(integer_end - 1 - j) : -int(j - integer_end);
    }
    return std::nullopt;
}

// The first digit: |x| is brought to [1, 10) by a scale and at most one
// multiply by ten.  The steps are re-derived here for every exponent byte,
// and the program's text must put its first digit at the place they give.
TEST(FixedText, DigitGeneratorStaysInRangeForEveryExponent) {
    Rng g(SEED + 7);
    for (int e = 1; e <= 255; ++e) {
        // The lowest and highest significand of every exponent are always tried, since the
        // estimate of the decimal place is worst at the ends of a binade. The random ones fill in
        // the middle.
        std::vector<uint64_t> sigs = {TOP_BIT, SIG_LIMIT - 1};
        for (int i = 0; i < 30; ++i) sigs.push_back(random_sig(g));
        for (size_t i = 0; i < sigs.size(); ++i) {
            const Real x = make_real(unsigned(i & 1), e, sigs[i]);
            SCOPED_TRACE("seed " + std::to_string(SEED + 7) + ": " + hex(x));
            // The factor 77 / 256 is close to log10(2), so k estimates the decimal place from the
            // exponent byte alone. For e = 132, values from 8 to 16, it gives 313 / 256 = 1;
            // scaling 8 by 10^-1 gives 0.8, and the correction below makes it 8 again with k = 0.
            int k = floor_div256(77 * (e - 128) + 5);
            // The lowest exponent byte gives -39, but a scale of 39 is refused. Using 38 leaves
            // the value below 1, and the multiply by ten then supplies the missing place.
            if (k == -39) k = -38;
            auto r = real_scale10(make_real(0, e, sigs[i]), -k);
            ASSERT_TRUE(r.has_value());
            if (r->b[0] < 129) {
                r = real_mul10(*r);
                ASSERT_TRUE(r.has_value());
                --k;
            }
            // Exponent bytes 129 to 132 mean a value in [1, 16). The digit check below is needed
            // to narrow that to less than 10.
            ASSERT_GE(r->b[0], 129);
            ASSERT_LE(r->b[0], 132);
            // The shift lines the value up so that the top 4 of 48 bits are its integer part: 1.0
            // becomes 2^47 >> 3 = 2^44 and so gives the digit 1.
            const uint64_t Y = (decode(*r).sig << 8) >> (132 - r->b[0]);
            const uint64_t first = Y >> 44;
            ASSERT_GE(first, 1u);
            ASSERT_LE(first, 9u);

            const std::string text = fixed(x, 0, 11);
            ASSERT_EQ(text[0] == '-', (i & 1) == 1) << text;
            const auto place = leading_place(text);
            const int kept = k + 12;  // significant digits down to the 11th decimal
            // Nothing is left to print when the first digit lies below the 12th decimal. When it
            // stands exactly there it can only decide the rounding, so a digit of 5 or more must
            // appear as a 1 in the 11th.
            if (kept < 0 || (kept == 0 && first < 5)) {
                EXPECT_FALSE(place.has_value()) << text << ", k " << k;
            } else {
                ASSERT_TRUE(place.has_value()) << text << ", k " << k;
                // Place k + 1 is allowed because rounding can carry through a row of nines into a
                // new leading digit.
                EXPECT_TRUE(*place == k || *place == k + 1) << text << ", k " << k;
            }
        }
    }
}

// Every text at width 12 with 6 decimals reads back close to the value: half
// a unit of the sixth decimal, or of the eleventh significant digit, and the
// small error of the scaling.
TEST(FixedText, RandomTextsReadBackCloseToTheValue) {
    Rng g(SEED + 8);
    for (long i = 0; i < TEXT_COUNT; ++i) {
        const Real x = make_real(random_sign(g), uniform(g, 1, 255), random_sig(g));
        const std::string text = fixed(x, 12, 6);
        const auto where = [&] {
            return "seed " + std::to_string(SEED + 8) + " case " + std::to_string(i) + ": " +
                   hex(x) + " as \"" + text + "\"";
        };
        ASSERT_GE(text.size(), 12u) << where();
        // The longest text is a sign, 39 integer digits, the point and 6 decimals, 47 characters
        // together.
        ASSERT_LE(text.size(), 47u) << where();
        const size_t start = text.find_first_not_of(' ');
        // Blanks may appear only to fill the text up to 12 characters, so a longer one must start
        // with its number.
        ASSERT_TRUE(start == 0 || text.size() == 12) << where();
        ASSERT_EQ(text[start] == '-', decode(x).sign == 1) << where();
        const size_t point = text.find('.');
        // Six decimals put the point seven characters from the end in every text, however large
        // the value.
        ASSERT_EQ(point, text.size() - 7) << where();
        const long double value = exact_value(x);
        const long double read = std::strtold(text.c_str(), nullptr);
        // The first part is half a unit of the sixth decimal and governs small values. Half a unit
        // of the eleventh digit is at most 0.5e-10 of the value, so the 1e-10 leaves as much again
        // for the scaling error.
        const long double bound = 0.5e-6L + 1e-10L * std::fabs(value);
        ASSERT_LE(std::fabs(read - value), bound) << where();
    }
}

}  // namespace
}  // namespace net::test
