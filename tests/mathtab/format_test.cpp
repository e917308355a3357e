// The "%f" and "%19.9e" conversions: rounding, signs, field width and the 17-digit limit.
#include "mathtab/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One value and the whole text expected for it, blanks and all; both conversions use this type.
// The name generators pass name to gtest as part of the test name, so it may hold only letters,
// digits and underscores and must not repeat within one instantiation.
struct FormatCase {
    const char* name;
    double value;
    std::string text;
};

class FormatFixed : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixed, PrintsSixDecimalsAndAtMostSeventeenSignificantDigits)
{
    EXPECT_EQ(mathtab::format_fixed(GetParam().value), GetParam().text);
}

// With 11 digits before the point, 17 significant digits reach the sixth decimal; with 12, the
// sixth decimal is the 18th digit and prints as 0. Doubles near 1.2e10 lie about 0.0000019 apart,
// so the literal ending in 567 is held as a neighbour that prints 568. Only a true zero loses its
// sign: -1e-9 rounds to zeros but keeps the minus.
INSTANTIATE_TEST_SUITE_P(Cases, FormatFixed, testing::Values(
    FormatCase{"Half", 0.5, "0.500000"},
    FormatCase{"Negative", -1.0, "-1.000000"},
    FormatCase{"Zero", 0.0, "0.000000"},
    FormatCase{"NegativeZeroHasNoSign", -0.0, "0.000000"},
    FormatCase{"TinyNegativeKeepsItsSign", -1e-9, "-0.000000"},
    FormatCase{"RoundsAtSixthDecimal", 2.0000005000001, "2.000001"},
    FormatCase{"SeventeenDigitsPrintedExactly", 12345678901.234567, "12345678901.234568"},
    FormatCase{"EighteenthDigitIsZero", 123456789012.345678, "123456789012.345670"},
    // The double nearest 1e98 lies just below it; its 17 digits round up to a power of ten.
    FormatCase{"RoundingCarriesIntoNewDigit", 1e98, "1" + std::string(98, '0') + ".000000"},
    FormatCase{"NearTenToThe23rd", 1e23, "99999999999999992000000.000000"},
    FormatCase{"LargestDoublePrintedWhole",
               std::numeric_limits<double>::max(),
               "17976931348623157" + std::string(292, '0') + ".000000"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

class FormatExponent : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatExponent, PrintsTenDigitsRightAlignedInNineteenColumns)
{
    EXPECT_EQ(mathtab::format_exponent(GetParam().value), GetParam().text);
}

// A plain result such as 4.794255386e-01 takes 15 columns, which leaves four blanks of the 19. A
// minus takes one of them and a third exponent digit another, so -1.000000000e-300 has two left.
// 9.99999999999 rounds up to ten at the ninth decimal, and the exponent has to move from 0 to 1 to
// keep one digit before the point.
INSTANTIATE_TEST_SUITE_P(Cases, FormatExponent, testing::Values(
    FormatCase{"PositiveAfterFourBlanks", 0.479425538604203, "    4.794255386e-01"},
    FormatCase{"NegativeAfterThreeBlanks", -0.30102999566398120, "   -3.010299957e-01"},
    FormatCase{"Zero", 0.0, "    0.000000000e+00"},
    FormatCase{"NegativeZeroHasNoSign", -0.0, "    0.000000000e+00"},
    FormatCase{"RoundingCarriesIntoExponent", 9.99999999999, "    1.000000000e+01"},
    FormatCase{"ThreeDigitExponent", -1e-300, "  -1.000000000e-300"},
    FormatCase{"Large", 1.5e100, "   1.500000000e+100"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
