// The two text conversions of the input file: integer conversion and text to
// real, on worked cases and on random texts checked against exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "input/common_decimal.h"
#include "input/convert.h"
#include "real/real.h"
#include "real_reference.h"
#include "report/explain_number.h"

namespace net::test {
namespace {

// Holds the readers of integers and six-byte reals to three kinds of evidence: tables of worked
// texts, exact ratios of 128-bit integers rounded to the nearest real, and the step-by-step
// readers that the quick reads must match. An empty optional stands for a failed conversion, and
// reals are compared by their stored bytes through same. The last group holds integer_flaw and
// real_flaw, which say where and why a text fails, against the conversions themselves, so the
// limits of the two cannot drift apart. Random tests draw from fixed seeds, and run fewer cases in
// sanitized builds.
constexpr long RANDOM_COUNT = SANITIZED ? 200'000 : 500'000;

// Fixed, so that a failing case number names the same text on the next run. Tests add 1, 2 or 3 to
// it, and a draw added or removed inside a loop changes every later case of that test.
constexpr uint64_t SEED = 0x636F6E7665727432;

constexpr Real ZERO{};
constexpr std::optional<int32_t> FAILS_INT{};
constexpr std::optional<Real> FAILS{};

// The length goes with the pointer, so a trailing blank, tab or line feed is part of what the
// parser must judge, and the empty text arrives with size zero.
std::optional<int32_t> to_integer(const std::string& s) {
    return parse_integer(s.data(), s.size());
}
std::optional<Real> to_real(const std::string& s) { return parse_real(s.data(), s.size()); }

::testing::AssertionResult same(const std::optional<Real>& got, const std::optional<Real>& want) {
    // Equal presence is tested first, then an empty got ends the test, so neither optional is
    // dereferenced while empty. Comparing bytes makes a difference in the last place count as a
    // failure.
    if (got.has_value() == want.has_value() && (!got || same_bytes(*got, *want))) {
        return ::testing::AssertionSuccess();
    }
    const auto show = [](const std::optional<Real>& x) { return x ? hex(*x) : "failure"; };
    return ::testing::AssertionFailure() << "got " << show(got) << ", want " << show(want);
}

// ---- integer conversion ----

TEST(IntegerConversion, Cases) {
    // A minus sign on hexadecimal negates modulo 2^32: $80000000 is its own negation, so both
    // spellings give INT32_MIN. In decimal the digits alone must stay within 2147483647, sign or
    // not, which is why -2147483648 fails. The byte-order mark is split from the 3 because a
    // hexadecimal escape in a literal takes in every hexadecimal digit that follows.
    const struct {
        const char* label;
        std::string text;
        std::optional<int32_t> want;
    } rows[] = {
        {"zero", "0", 0},
        {"digit", "7", 7},
        {"plus sign", "+5", 5},
        {"minus sign", "-7", -7},
        {"leading blanks", "  42", 42},
        {"leading zeros", "007", 7},
        {"largest decimal", "2147483647", INT32_MAX},
        {"negated largest decimal", "-2147483647", -INT32_MAX},
        {"decimal overflow", "2147483648", FAILS_INT},
        {"smallest has no decimal form", "-2147483648", FAILS_INT},
        {"far too long", "99999999999", FAILS_INT},
        {"hex all ones is -1", "$FFFFFFFF", -1},
        {"hex top bit", "$80000000", INT32_MIN},
        {"negated hex top bit", "-$80000000", INT32_MIN},
        {"hex", "$10", 16},
        {"hex lower case", "$ff", 255},
        {"hex mixed case", "$aBc", 0xABC},
        {"hex leading zeros are free", "$00000000FF", 255},
        {"negated hex", "-$1", -1},
        {"plus hex", "+$7FFFFFFF", INT32_MAX},
        {"hex one bit too many", "$100000000", FAILS_INT},
        {"hex nine digits", "$FFFFFFFF0", FAILS_INT},
        {"empty", "", FAILS_INT},
        {"blanks only", "   ", FAILS_INT},
        {"sign alone", "+", FAILS_INT},
        {"minus alone", "-", FAILS_INT},
        {"dollar alone", "$", FAILS_INT},
        {"minus dollar alone", "-$", FAILS_INT},
        {"sign after dollar", "$-1", FAILS_INT},
        {"point", "1.5", FAILS_INT},
        {"trailing blank", "1 ", FAILS_INT},
        {"trailing tab", "1\t", FAILS_INT},
        {"leading tab", "\t1", FAILS_INT},
        {"line feed", "1\n", FAILS_INT},
        {"letter", "12a", FAILS_INT},
        {"not a hex digit", "$G", FAILS_INT},
        {"0x prefix", "0x10", FAILS_INT},
        {"two signs", "+-1", FAILS_INT},
        {"blank after sign", "- 1", FAILS_INT},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "3",
         FAILS_INT},
        {"two numbers", "3 4", FAILS_INT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Optionals are compared, so a failure is never taken for a converted 0.
        EXPECT_EQ(to_integer(row.text), row.want) << '"' << row.text << '"';
    }
}

// The value is printed without padding, so zero gives "0" and the requested zeros come on top of
// its own digits. Eight digits and the terminator fit the buffer; leading_zeros must not be
// negative, since it is cast to a size.
std::string hex_digits(uint32_t v, bool lower, int leading_zeros) {
    char text[16];
    std::snprintf(text, sizeof text, lower ? "%x" : "%X", v);
    return std::string(size_t(leading_zeros), '0') + text;
}

TEST(IntegerConversion, RandomValuesReadBackInEveryForm) {
    Rng g(SEED);
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        const int32_t v = random_int32(g);
        // The cast wraps modulo 2^32, which gives the pattern the hexadecimal form spells: -1
        // becomes FFFFFFFF.
        const uint32_t bits = uint32_t(v);
        const std::string blanks(size_t(uniform(g, 0, 2)), ' ');
        const bool lower = g() & 1;
        const int zeros = uniform(g, 0, 3);
        // A lambda, because the assertions evaluate their message only on failure; the strings are
        // not built for each passing case.
        const auto where = [&] {
            return "seed " + std::to_string(SEED) + " case " + std::to_string(i);
        };
        if (v != INT32_MIN) {
            // A plus goes only before a value without a minus of its own, since "+-7" has two
            // signs and must fail.
            const std::string plus = v >= 0 && (g() & 1) ? "+" : "";
            ASSERT_EQ(to_integer(blanks + plus + std::to_string(v)), v) << where();
        }
        ASSERT_EQ(to_integer(blanks + "$" + hex_digits(bits, lower, zeros)), v) << where();
        // Subtracting from 0u gives the two's complement, which the minus sign in the text undoes.
        // For 5 the text is -$FFFFFFFB, the negation of -5. Zero and INT32_MIN are their own
        // negations and read back as well.
        ASSERT_EQ(to_integer(blanks + "-$" + hex_digits(0u - bits, lower, zeros)), v) << where();
        // one decimal digit more, or one hexadecimal digit more, no longer fits
        const uint64_t wide = uint64_t(bits) * 10 + uint64_t(uniform(g, 0, 9));
        // The longer number may still fit: 12 followed by a 3 is 123, a valid text. Only those
        // past INT32_MAX must fail; the largest possible, 42949672959, is far within 64 bits.
        if (wide > uint64_t(INT32_MAX)) {
            ASSERT_EQ(to_integer(std::to_string(wide)), FAILS_INT) << where() << ": " << wide;
        }
        // A non-zero top hexadecimal digit means all eight digits count, so the appended 0 makes
        // nine. With a zero on top the longer text would still fit in 32 bits and convert.
        if (bits >> 28 != 0) {
            ASSERT_EQ(to_integer(std::string("$") + hex_digits(bits, lower, 0) + "0"), FAILS_INT)
                << where();
        }
    }
}

// The common token's quick read, one to nine plain digits, against the
// steps on fields of 1 to 12 digits, with a sign, a blank or a stray
// character now and then.
TEST(IntegerConversion, PlainDigitsAgreeWithTheSteps) {
    Rng g(SEED + 1);
    // The index below is taken modulo 5, the length of this string; a character added here needs
    // that number changed too.
    const std::string others = "+- x$";
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        std::string text(size_t(uniform(g, 1, 12)), '0');
        for (char& c : text) c = char('0' + uniform(g, 0, 9));
        // One text in eight has one character replaced at any position. In front of digits a sign,
        // a blank or a dollar can be valid, further in it is not, and x is valid nowhere, so both
        // outcomes are reached.
        if (i % 8 == 0) text[size_t(uniform(g, 0, int(text.size()) - 1))] = others[g() % 5];
        // Neither result is checked against a known value here, only against the other. Ten digits
        // and more leave the quick read's range and may pass INT32_MAX, so failures have to agree
        // too.
        ASSERT_EQ(parse_integer(text.data(), text.size()),
                  parse_integer_in_steps(text.data(), text.size()))
            << '"' << text << '"';
    }
}

// ---- text to real ----

constexpr Real ONE_AND_HALF = bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0x40);
// The first byte is the exponent, where 0x81 stands for values from 1 up to 2, so 0x80 is one
// power of two lower. The last byte carries the sign in its top bit and below it the highest
// fraction bits, the leading one being implied: 0x40 there adds a half, which makes 1.5 of 1.
constexpr Real HALF = bytes(0x80, 0x00, 0x00, 0x00, 0x00, 0x00);

// Expected bytes are what the conversion gives, which is not the nearest real in every row: the 17
// digits, the 22 threes and 1E-38 are each one unit off in the lowest place. Too small a value
// becomes zero and succeeds, while too large a one fails. A written exponent must lie within -63
// to 63, and a zero result never carries a sign.
TEST(TextToReal, Cases) {
    const struct {
        const char* label;
        std::string text;
        std::optional<Real> want;
    } rows[] = {
        {"1.5", "1.5", ONE_AND_HALF},
        {"leading blanks", "   1.5", ONE_AND_HALF},
        {"plus sign", "+1.5", ONE_AND_HALF},
        {"0.5", "0.5", HALF},
        {"1.25", "1.25", bytes(0x81, 0x00, 0x00, 0x00, 0x00, 0x20)},
        {"0.1", "0.1", bytes(0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C)},
        {"integer", "3", bytes(0x82, 0x00, 0x00, 0x00, 0x00, 0x40)},
        {"point first", ".5", HALF},
        {"point last", "5.", bytes(0x83, 0x00, 0x00, 0x00, 0x00, 0x20)},
        {"negative point first", "-.5", bytes(0x80, 0x00, 0x00, 0x00, 0x00, 0x80)},
        {"exponent", "-2.5E3", nearest(2500, 1, 1)},
        {"exponent with plus", "1E+2", nearest(100, 1)},
        {"hexadecimal exponent", "1e$A", nearest(pow10_u128(10), 1)},
        {"negative hexadecimal exponent", "1e-$A", nearest(1, pow10_u128(10))},
        {"pi", "3.14159", bytes(0x82, 0xDC, 0x80, 0xCF, 0x0F, 0x49)},
        {"17 digits", "1.2345678901234567", bytes(0x81, 0x64, 0x14, 0x52, 0x06, 0x1E)},
        {"22 threes", "0.3333333333333333333333", bytes(0x7F, 0xAC, 0xAA, 0xAA, 0xAA, 0x2A)},
        {"1E-38 by two scales", "1E-38", bytes(0x02, 0x53, 0xED, 0xDC, 0xC7, 0x59)},
        {"3E-39", "3E-39", bytes(0x01, 0xFF, 0x27, 0x1E, 0xAB, 0x02)},
        {"2E-39 vanishes without failing", "2E-39", ZERO},
        {"1E-63 vanishes without failing", "1E-63", ZERO},
        {"1.7E38", "1.7E38", bytes(0xFF, 0x67, 0x3C, 0x9E, 0xC9, 0x7F)},
        {"1.71E38 overflows", "1.71E38", FAILS},
        {"scale 39", "1E39", FAILS},
        {"scale 63", "1E$3F", FAILS},
        {"exponent below -63", "1E-64", FAILS},
        {"exponent above 63", "1e64", FAILS},
        {"hex exponent -64", "1E-$40", FAILS},
        {"lone point", ".", ZERO},
        {"minus zero has no sign", "-0", ZERO},
        {"minus zero with decimals", "-0.000", ZERO},
        {"zero with exponent", "0E5", ZERO},
        {"comma", "1,5", FAILS},
        {"empty", "", FAILS},
        {"blanks only", "   ", FAILS},
        {"sign alone", "-", FAILS},
        {"exponent alone", "e5", FAILS},
        {"letter without digits", "1e", FAILS},
        {"exponent sign without digits", "1e+", FAILS},
        {"blank after the letter", "1E 5", FAILS},
        {"decimal exponent", "1e1.5", FAILS},
        {"trailing blank", "1.5 ", FAILS},
        {"trailing tab", "1.5\t", FAILS},
        {"leading tab", "\t1.5", FAILS},
        {"two points", "1..5", FAILS},
        {"two decimal parts", "1.5.2", FAILS},
        {"two signs", "--1", FAILS},
        {"trailing letter", "1e5x", FAILS},
        {"hexadecimal digit part", "$10", FAILS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same(to_real(row.text), row.want)) << '"' << row.text << '"';
    }
}

// Where the accumulation or the two-step scale leaves the result off the
// nearest Real, the nearest is still what the exact value rounds to.
TEST(TextToReal, NearestRealsOfTheInexactCases) {
    // Each text is also given as an exact ratio: 1.2345678901234567 is 12345678901234567 over
    // 10^16, and the 22 threes are (10^22 - 1) / 3 over 10^22. Even 10^38 fits the 128 bits.
    const struct {
        const char* text;
        u128 num;
        u128 den;
        Real nearest;
    } rows[] = {
        {"1.2345678901234567", u128(12345678901234567ull), pow10_u128(16),
         bytes(0x81, 0x63, 0x14, 0x52, 0x06, 0x1E)},
        {"0.3333333333333333333333", (pow10_u128(22) - 1) / 3, pow10_u128(22),
         bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A)},
        {"1E-38", 1, pow10_u128(38), bytes(0x02, 0x54, 0xED, 0xDC, 0xC7, 0x59)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // This checks the reference function itself against bytes worked out separately, since the
        // other tests lean on it.
        EXPECT_TRUE(same(nearest(row.num, row.den), row.nearest));
        // The conversion must miss the nearest real here. A reader made more accurate would fail
        // this line, because its rounding is part of the behaviour being held.
        EXPECT_FALSE(same(to_real(row.text), row.nearest));
    }
}

// Numbers the reals so that neighbours differ by 1, which lets a distance be counted in last
// places. With TOP_BIT the highest set bit of sig, the largest sig of one exponent gives exp *
// TOP_BIT + TOP_BIT - 1, and the smallest of the next exponent gives one more. The sign is not
// part of the number, so only reals of the same sign may be compared.
int64_t key_of(Real x) {
    const Decoded a = decode(x);
    return int64_t(a.exp) * int64_t(TOP_BIT) + int64_t(a.sig - TOP_BIT);
}

// The digit part is one integer rounded at every step; it fails once that
// integer reaches 2^127, wherever the point stands.
TEST(TextToReal, LongDigitParts) {
    // 39 ones are about 1.11E38, below 2^127, which is about 1.70E38; a fortieth digit passes it,
    // and so do 39 nines.
    const std::string ones39(39, '1');
    const auto value = to_real(ones39);
    ASSERT_TRUE(value.has_value());
    u128 ones = 0;
    for (int i = 0; i < 39; ++i) ones = ones * 10 + 1;
    const Exact exact = round_ratio(ones, 1, 0);
    // Rounding after each digit lets small errors add up, so the result may lie up to two reals
    // from the correctly rounded one.
    EXPECT_LE(std::abs(key_of(*value) - exact.key()), 2) << hex(*value);
    // The 38 decimals and the exponent 38 cancel to a scale of zero, so no further rounding takes
    // place and the bytes must be the same as for the bare digits.
    EXPECT_TRUE(same(to_real(std::string("1.") + std::string(38, '1') + "E38"), value));
    EXPECT_TRUE(same(to_real(ones39 + "."), value));

    EXPECT_TRUE(same(to_real(std::string(40, '1')), FAILS));
    EXPECT_TRUE(same(to_real(std::string(39, '9')), FAILS));
    // The written value is below one and easily represented, yet the text fails, because the
    // digits are gathered as an integer before the point is accounted for.
    EXPECT_TRUE(same(to_real(std::string("0.") + std::string(40, '1')), FAILS));
    EXPECT_TRUE(same(to_real(std::string(".") + std::string(39, '9')), FAILS));
    EXPECT_TRUE(to_real(std::string(38, '9')).has_value());
}

// Digit parts of up to 12 digits with a scale from -17 to 3 give the Real
// nearest to the written number.
TEST(TextToReal, RandomShortNumbersGiveTheNearestReal) {
    Rng g(SEED + 1);
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        const int count = uniform(g, 1, 12);
        std::string digits;
        uint64_t whole = 0;
        for (int j = 0; j < count; ++j) {
            // Zeros are drawn more often than other digits, which gives more leading and trailing
            // zeros and, in short texts, a digit part that is zero altogether.
            const int digit = g() % 8 == 0 ? 0 : uniform(g, 0, 9);
            digits += char('0' + digit);
            whole = whole * 10 + uint64_t(digit);
        }
        const int after = uniform(g, 0, count);
        const int scale = uniform(g, -17, 3);
        // The digits after the point are made up for in the exponent, so the value is whole *
        // 10^scale wherever the point falls. Digits 1234 with two after the point and scale -3 are
        // written 12.34E-1, which is 1.234. The exponent stays within -17 to 15, well inside its
        // limits.
        const int exponent = scale + after;

        std::string text(size_t(uniform(g, 0, 2)), ' ');
        const int sign = uniform(g, 0, 2);  // none, "+", "-"
        if (sign == 1) text += '+';
        if (sign == 2) text += '-';
        text += digits.substr(0, size_t(count - after));
        // The point is needed when decimals follow and optional otherwise, so both "5" and "5."
        // occur. When every digit is after the point the text starts with the point, as in ".5".
        if (after > 0 || g() % 2) text += '.';
        text += digits.substr(size_t(count - after));
        // An exponent part may be left out only when it would be zero; otherwise the text would
        // lose its scale.
        if (exponent != 0 || g() % 2) {
            text += g() % 2 ? 'E' : 'e';
            if (exponent < 0) {
                text += '-';
            } else if (g() % 2) {
                text += '+';
            }
            const uint32_t magnitude = uint32_t(exponent < 0 ? -exponent : exponent);
            const int zeros = uniform(g, 0, 1);
            // One exponent in four is hexadecimal, so 15 becomes $F. The sign is already in the
            // text and comes before the dollar.
            text += g() % 4 == 0 ? std::string("$") + hex_digits(magnitude, g() & 1, zeros)
                                 : std::string(size_t(zeros), '0') + std::to_string(magnitude);
        }

        // Stays the expected result when all digits are zero, even after a minus sign.
        std::optional<Real> want = ZERO;
        if (whole != 0) {
            const u128 num = u128(whole) * pow10_u128(scale > 0 ? scale : 0);
            // A negative scale goes into the denominator and a positive one into the numerator, so
            // the expected value is one exact ratio, rounded once.
            want = nearest(num, pow10_u128(scale < 0 ? -scale : 0), sign == 2 ? 1 : 0);
        }
        ASSERT_TRUE(same(to_real(text), want))
            << "seed " << SEED + 1 << " case " << i << ": \"" << text << '"';
    }
}

// The coefficient of the common form, digits, a point and one to eight
// digits, is read from the word of its last eight characters.  Every text
// "0." and six digits, the generated files' form, against the nearest Real.
TEST(TextToReal, EverySixDecimalFractionGivesTheNearestReal) {
    char text[16];
    for (uint32_t v = 0; v < 1'000'000; ++v) {
        std::snprintf(text, sizeof text, "0.%06u", v);
        const std::optional<Real> want = v == 0 ? ZERO : nearest(v, pow10_u128(6));
        ASSERT_TRUE(same(to_real(text), want)) << text;
    }
}

// The same form with every count of digits on both sides, 1 to 12 of them
// after the point, held against the steps: the word read takes exactly the
// texts of its form, and gives them the image the steps give.
TEST(TextToReal, CommonFormAgreesWithTheSteps) {
    Rng g(SEED + 2);
    long taken = 0;
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        // No digit before the point is a case of its own: ".1234567" has eight characters and is
        // of the form.
        const size_t before = size_t(uniform(g, 0, 13));
        const size_t after = size_t(uniform(g, 1, 12));
        std::string text(before, '0');
        for (char& c : text) c = char('0' + uniform(g, 0, 9));
        text += '.';
        for (size_t j = 0; j < after; ++j) text += char('0' + uniform(g, 0, 9));
        const uint64_t steps = parse_real_image_in_steps(text.data(), text.size());
        uint64_t common = 0;
        // The word read needs eight characters to load, hence the least size. The digits on both
        // sides together are limited by EXACT_DIGITS, leading zeros counted.
        const bool of_the_form = text.size() >= 8 && after <= 8 && before + after <= EXACT_DIGITS;
        // Taking too much is as wrong as taking too little, so the returned flag is compared in
        // every case; common is looked at only when the text was taken.
        ASSERT_EQ(common_decimal_image(text.data(), text.size(), common), of_the_form)
            << '"' << text << '"';
        if (of_the_form) {
            ++taken;
            ASSERT_EQ(common, steps) << '"' << text << '"';
        }
        // The general entry must give the same image whichever path it chooses, including for
        // texts the word read declines.
        ASSERT_EQ(parse_real_image(text.data(), text.size()), steps) << '"' << text << '"';
    }
    // Guards against a test that hardly reaches the word read. With a limit of twelve digits 47 of
    // the 168 pairs of lengths are of the form, about 28 in 100, so changing the ranges drawn
    // above can easily break this bound.
    EXPECT_GT(taken, RANDOM_COUNT / 4);
}

// The word read's scaling, digits v and 1 to 8 places, is scale by a power
// of ten of v's exact image, bit for bit; and its powers are the ones scale
// by a power of ten divides by.
TEST(CommonDecimal, ScaledIsScaleByAPowerOfTen) {
    for (size_t places = 1; places <= 8; ++places) {
        // Scaling the image of one by 10^places gives the power itself, whose exponent and
        // significand the table entry must repeat.
        const uint64_t power = scale10_image(ONE_IMAGE, int(places));
        const common_decimal::SmallPower& small = common_decimal::SMALL_POWERS[places];
        EXPECT_EQ(small.exp, int(detail::image_exp(power))) << places;
        EXPECT_EQ(small.sig, detail::image_sig(power)) << places;
        EXPECT_EQ(small.reciprocal, reciprocal_of(small.sig)) << places;
    }
    Rng g(SEED + 3);
    constexpr uint64_t LARGEST = 999'999'999'999;  // twelve digits
    for (long i = 0; i < RANDOM_COUNT; ++i) {
        const auto places = size_t(uniform(g, 1, 8));
        uint64_t v = 1 + g() % LARGEST;
        // LARGEST lies between 2^39 and 2^40, so a shift of up to 39 bits reaches every length
        // down to a single digit, and zero as well.
        if (i % 8 == 0) v >>= uniform(g, 0, 39);  // short digit runs too
        // whole multiples of the power: exact quotients, which the
        // reciprocal's estimate may give one below
        if (i % 8 == 1) v = (v % 10000) * common_decimal::DECIMAL_POWERS[places];
        // The shift, or a remainder of 0 modulo 10000, can leave zero, which has no place among
        // the positive values this loop builds. Zero is checked by itself after the loop.
        if (v == 0) v = 1;
        const uint64_t exact = pack_positive(exact_positive(v));
        // Whole images are compared, so the shortcut may not differ from the general scaling even
        // in the last bit.
        ASSERT_EQ(common_decimal::scaled(v, places), scale10_image(exact, -int(places)))
            << v << " over 10^" << places;
    }
    EXPECT_EQ(common_decimal::scaled(0, 3), 0u);
}

// Texts next to the common form: each is read by the digit-by-digit path, or
// by the word read where it is of the form, and gives the same Real.
TEST(TextToReal, NearTheCommonForm) {
    // same_as writes the same number with no point, so 0.12345678 is held against 12345678E-8. The
    // text "x" does not convert, and a row naming it asks for a failure. Two literals are split
    // after a hexadecimal escape, which would otherwise take in the digits behind it.
    const struct {
        const char* label;
        const char* text;
        const char* same_as;
    } rows[] = {
        {"eight decimals", "0.12345678", "12345678E-8"},
        {"nine decimals", "0.123456789", "123456789E-9"},
        {"twelve digits in all", "1234.12345678", "123412345678E-8"},
        {"thirteen digits in all", "12345.12345678", "1234512345678E-8"},
        {"no digit before the point", ".1234567", "1234567E-7"},
        {"seven characters", "0.12345", "12345E-5"},
        {"a point and no decimal", "12345678.", "12345678"},
        {"leading zeros", "00000.5000", "5E-1"},
        {"a letter among the decimals", "0.12x456", "x"},
        {"the characters next to the digits, ':' and '/'", "0.1234:6", "x"},
        {"'/' among the decimals", "0.12/456", "x"},
        {"a second point", "0.12.456", "x"},
        {"a byte with its top bit among the decimals",
         "0.12\xB3"
         "456",
         "x"},
        {"a digit plus 0x80 right after the point",
         "1.\xB1"
         "234567",
         "x"},
        {"a blank at the end", "0.123456 ", "x"},
        {"an exponent after the decimals", "0.123456E1", "1.23456"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_TRUE(same(to_real(r.text), to_real(r.same_as)))
            << hex(to_real(r.text)) << " vs " << hex(to_real(r.same_as));
    }
}

// ---- why a text does not convert ----

struct FlawRow {
    const char* label;
    std::string text;
    std::optional<FlawAt> want;  // nullopt: no flaw
};

// Both the message and the comparison in same_flaw come from this text, so a member left out of it
// would go unchecked.
std::string flaw_text(const std::optional<FlawAt>& flaw) {
    if (!flaw) return "no flaw";
    return "flaw " + std::to_string(int(flaw->kind)) + " at " + std::to_string(flaw->at) +
           " scale " + std::to_string(flaw->scale);
}

::testing::AssertionResult same_flaw(const std::optional<FlawAt>& got,
                                     const std::optional<FlawAt>& want) {
    if (flaw_text(got) == flaw_text(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << flaw_text(got) << ", want " << flaw_text(want);
}

constexpr std::optional<FlawAt> NO_FLAW{};

TEST(NumberFlaw, IntegerTexts) {
    // Positions count from 0 and include blanks and signs. In 2147483648 the first nine digits fit
    // and the 8 at position 9 passes the bound; a minus in front moves that to 10. For an
    // unfinished text the position is that of its last character. A stray byte is reported even
    // when the digits before it have already overflowed.
    const FlawRow rows[] = {
        {"converts", "42", NO_FLAW},
        {"converts after blanks", "  -$1F", NO_FLAW},
        {"leading zeros do not overflow", "000000000002147483647", NO_FLAW},
        {"leading hexadecimal zeros do not overflow", "$000000000FFFFFFFF", NO_FLAW},
        {"empty", "", FlawAt{Flaw::EMPTY, 0}},
        {"blanks only", "   ", FlawAt{Flaw::BLANKS_ONLY, 0}},
        {"trailing blank", "12 ", FlawAt{Flaw::BAD_BYTE, 2}},
        {"blank inside, after leading blanks", " 1 2", FlawAt{Flaw::BAD_BYTE, 2}},
        {"stray character after the sign", "+x", FlawAt{Flaw::BAD_BYTE, 1}},
        {"point", "1.5", FlawAt{Flaw::BAD_BYTE, 1}},
        {"not a hexadecimal digit", "$1G", FlawAt{Flaw::BAD_BYTE, 2}},
        {"sign after the dollar", "$-1", FlawAt{Flaw::BAD_BYTE, 1}},
        {"a stray byte is told before an overflow", "99999999999x", FlawAt{Flaw::BAD_BYTE, 11}},
        {"sign alone", "  -", FlawAt{Flaw::INCOMPLETE, 2}},
        {"dollar alone", "$", FlawAt{Flaw::INCOMPLETE, 0}},
        {"sign and dollar", "-$", FlawAt{Flaw::INCOMPLETE, 1}},
        {"largest decimal and one", "2147483648", FlawAt{Flaw::DECIMAL_OVERFLOW, 9}},
        {"the digit that passes the bound", "99999999990", FlawAt{Flaw::DECIMAL_OVERFLOW, 9}},
        {"smallest has no decimal form", "-2147483648", FlawAt{Flaw::DECIMAL_OVERFLOW, 10}},
        {"nine hexadecimal digits", "$FFFFFFFF0", FlawAt{Flaw::HEX_OVERFLOW, 9}},
        {"hexadecimal one bit too many", " $100000000", FlawAt{Flaw::HEX_OVERFLOW, 10}},
    };
    for (const FlawRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same_flaw(integer_flaw(row.text.data(), row.text.size()), row.want));
    }
}

TEST(NumberFlaw, RealTexts) {
    const std::string nines75 = std::string(75, '9');
    // The power of ten is the exponent less the count of decimals. With 75 nines and E1 it is -74,
    // still allowed, so the digits are blamed, at the number's first digit. One more nine makes it
    // -75, and the power is blamed instead, at the E, position 2 + 76 = 78. Without an exponent
    // the position is where the number begins.
    const FlawRow rows[] = {
        {"reads as written", "1.5", NO_FLAW},
        {"all zeros read as zero whatever the exponent", "-0.00E99", NO_FLAW},
        {"zero", "0", NO_FLAW},
        {"empty", "", FlawAt{Flaw::EMPTY, 0}},
        {"blanks only", "  ", FlawAt{Flaw::BLANKS_ONLY, 0}},
        {"sign alone", " +", FlawAt{Flaw::INCOMPLETE, 1}},
        {"letter first", "e5", FlawAt{Flaw::BAD_BYTE, 0}},
        {"comma", "1,5", FlawAt{Flaw::BAD_BYTE, 1}},
        {"two points", "1..5", FlawAt{Flaw::BAD_BYTE, 2}},
        {"trailing blank", "2.5 ", FlawAt{Flaw::BAD_BYTE, 3}},
        {"exponent letter alone", "1.5E", FlawAt{Flaw::INCOMPLETE, 3}},
        {"exponent sign alone", "1E-", FlawAt{Flaw::INCOMPLETE, 2}},
        {"exponent dollar alone", "1E+$", FlawAt{Flaw::INCOMPLETE, 3}},
        {"blank after the letter", "1E 5", FlawAt{Flaw::BAD_BYTE, 2}},
        {"point in the exponent", "1e1.5", FlawAt{Flaw::BAD_BYTE, 3}},
        {"exponent at the top, told as its power", "1E63", FlawAt{Flaw::SCALE_RANGE, 1, 63}},
        {"exponent at the bottom, told as its power", "0.000000000001E-63",
         FlawAt{Flaw::SCALE_RANGE, 14, -75}},
        {"exponent above the range", "1E64", FlawAt{Flaw::EXPONENT_RANGE, 1}},
        {"exponent below the range", "-1e-64", FlawAt{Flaw::EXPONENT_RANGE, 2}},
        {"hexadecimal exponent above the range", "1E$40", FlawAt{Flaw::EXPONENT_RANGE, 1}},
        {"exponent past 32 bits", "1E99999999999", FlawAt{Flaw::EXPONENT_RANGE, 1}},
        {"power of ten above the range", "1E39", FlawAt{Flaw::SCALE_RANGE, 1, 39}},
        {"power of ten below the range, no exponent",
         std::string(" .") + std::string(74, '0') + "1", FlawAt{Flaw::SCALE_RANGE, 1, -75}},
        {"power of ten at the low end reads as zero",
         std::string("0.") + std::string(73, '0') + "1", FlawAt{Flaw::UNDERFLOW, 0}},
        {"digits overflow at the low end of the power", std::string("0.") + nines75 + "E1",
         FlawAt{Flaw::DIGITS_OVERFLOW, 0}},
        {"digits overflow below the low end: the power is told",
         std::string("0.") + nines75 + "9E1", FlawAt{Flaw::SCALE_RANGE, 78, -75}},
        {"forty digits", std::string("-") + std::string(40, '1'), FlawAt{Flaw::DIGITS_OVERFLOW, 1}},
        {"value overflows", "1.71E38", FlawAt{Flaw::VALUE_OVERFLOW, 0}},
        {"value overflows at the top power", "2E38", FlawAt{Flaw::VALUE_OVERFLOW, 0}},
        {"too small", "  2E-39", FlawAt{Flaw::UNDERFLOW, 2}},
    };
    for (const FlawRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(same_flaw(real_flaw(row.text.data(), row.text.size()), row.want));
    }
}

// "0.0...01": a one at the given place after the point, 1 or more.
std::string one_after_point(int place) {
    // The string starts as place + 2 zeros, so place 3 gives "00000" and then "0.001". With place
    // 0 the last character would be the point itself, and the 1 would overwrite it.
    std::string text(size_t(place) + 2, '0');
    text[1] = '.';
    text.back() = '1';
    return text;
}

// The limits the explanation names are those of the conversion: a one at
// every power of ten around the ends of the range converts exactly when the
// explanation finds no power outside it.
TEST(NumberFlaw, ScaleLimitsAreTheConversions) {
    for (int scale = MIN_SCALE - 3; scale <= MAX_SCALE + 3; ++scale) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // the exponent within its range, the rest of the power in digits
        const int exponent = scale < -MAX_EXPONENT ? -MAX_EXPONENT : scale;
        // What the limited exponent cannot express goes into decimals: for a scale of -75 and a
        // lowest exponent of -63 that is 12 places, written 0.000000000001E-63.
        const int after = exponent - scale;
        const std::string text =
            (after > 0 ? one_after_point(after) : "1") + "E" + std::to_string(exponent);
        const bool outside = scale < MIN_SCALE || scale > MAX_SCALE;
        // Only success is asked for, not the value: the lowest powers convert, but to zero.
        EXPECT_EQ(to_real(text).has_value(), !outside) << text;
        const auto flaw = real_flaw(text.data(), text.size());
        // Another kind of flaw is allowed inside the limits, since a power that reads as zero is
        // reported as an underflow.
        EXPECT_EQ(flaw && flaw->kind == Flaw::SCALE_RANGE, outside) << text;
        if (outside && flaw) {
            EXPECT_EQ(flaw->scale, scale) << text;
        }
    }
}

TEST(NumberFlaw, ExponentLimitsAreTheConversions) {
    for (int exponent = -MAX_EXPONENT - 2; exponent <= MAX_EXPONENT + 2; ++exponent) {
        SCOPED_TRACE("exponent " + std::to_string(exponent));
        // the point or the zeros placed so that the value stays near one
        std::string digits = exponent > 0 ? one_after_point(exponent)
                                          : std::string(size_t(1 + std::min(-exponent, 30)), '0');
        // Turns the zeros into a power of ten, so exponent -5 gives 100000E-5. The cap of 30 zeros
        // keeps the digit part below 2^127; at exponent -65 the value would be 1E-35, still in
        // range, so that only the exponent can be at fault.
        if (exponent <= 0) digits[0] = '1';
        const std::string text = digits + "E" + std::to_string(exponent);
        const bool outside = exponent < -MAX_EXPONENT || exponent > MAX_EXPONENT;
        EXPECT_EQ(to_real(text).has_value(), !outside) << text;
        // The expected position is the length of the digit part, which is where the E stands.
        EXPECT_TRUE(same_flaw(
            real_flaw(text.data(), text.size()),
            outside ? std::optional<FlawAt>(FlawAt{Flaw::EXPONENT_RANGE, digits.size()}) : NO_FLAW))
            << text;
    }
}

// On random texts of the bytes of both syntaxes, a flaw is found exactly
// when the conversion fails (or, for a real, gives zero for a number with a
// non-zero digit), and it points into the text.
TEST(NumberFlaw, RandomTextsAgreeWithTheConversions) {
    static const char BYTES[] = " +-$.Ee0123456789AFx\t";
    Rng g(SEED + 2);
    for (long i = 0; i < RANDOM_COUNT / 10; ++i) {
        std::string text;
        const int length = uniform(g, 0, 14);
        // The array ends in a terminator that sizeof counts, so the last usable index is its size
        // less 2.
        for (int j = 0; j < length; ++j) text += BYTES[uniform(g, 0, int(sizeof BYTES) - 2)];
        // Short texts cannot overflow the digit part. A run of 30 to 80 nines reaches both sides
        // of that limit, as 38 nines fit and 39 do not.
        if (g() % 8 == 0) text.insert(0, std::string(size_t(uniform(g, 30, 80)), '9'));
        const auto where = [&] { return "case " + std::to_string(i) + ": \"" + text + '"'; };

        const auto integer = integer_flaw(text.data(), text.size());
        ASSERT_EQ(integer.has_value(), !to_integer(text).has_value()) << where();
        if (integer) {
            // The position must be that of an existing character; for an empty text only 0 is
            // allowed.
            ASSERT_LE(integer->at, text.empty() ? 0 : text.size() - 1) << where();
        }

        const auto real = real_flaw(text.data(), text.size());
        const auto value = to_real(text);
        // Only the part before the exponent letter counts, since 0E5 is zero despite its 5.
        // Without such a letter find_first_of gives npos and substr takes the whole text.
        const bool nonzero = text.substr(0, text.find_first_of("Ee")).find_first_of("123456789") !=
                             std::string::npos;
        if (!real) {
            // Without a flaw, either the value is non-zero or the digit part has no digit from 1
            // to 9. A zero that came from a non-zero number must have been reported.
            ASSERT_TRUE(value ? !is_zero(*value) || !nonzero : !nonzero) << where();
        } else if (real->kind == Flaw::UNDERFLOW) {
            // Underflow is the one flaw that goes with a successful conversion, and the value must
            // then be zero; with every other kind the conversion has to fail.
            ASSERT_TRUE(value && is_zero(*value)) << where();
        } else {
            ASSERT_FALSE(value.has_value()) << where();
        }
        if (real) {
            ASSERT_LE(real->at, text.empty() ? 0 : text.size() - 1) << where();
        }
    }
}

}  // namespace
}  // namespace net::test
