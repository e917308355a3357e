// The argument's read: which inputs give a number, which value, and when the read is over.
#include "mathtab/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mathtab::NumberRead;
using mathtab::ReadStatus;

// An input and the outcome of its read. value counts only when status is ok; the other cases put 0
// there and it is not compared.
struct ReadCase {
    const char* name;
    std::string input;
    ReadStatus status;
    double value;
};

class ReadNumber : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumber, GivesTheValueOfTheLongestDecimalPrefix)
{
    const ReadCase& c = GetParam();
    NumberRead read = mathtab::read_number(c.input);
    // An assertion, not an expectation: after a wrong status the value would tell nothing, so the
    // test stops here.
    ASSERT_EQ(read.status, c.status);
    if (c.status == ReadStatus::ok) {
        // Compared exactly, without a tolerance, because a read must give the nearest double and
        // not one close to it.
        EXPECT_EQ(read.value, c.value);
        // -0.0 equals 0.0 in the comparison above, so the sign of a zero needs this check of its
        // own.
        EXPECT_EQ(std::signbit(read.value), std::signbit(c.value));
    }
}

// 2 to the power of -1074, about 4.94e-324; the text 4.9e-324 is nearer to it than to zero or to
// twice its size.
const double smallest_subnormal = std::numeric_limits<double>::denorm_min();

// Too large a number is an error, but too small a one is an ok read of a zero that keeps its sign.
// Zero digits give zero whatever the exponent, so "000.000e999..." must not count as too large.
// Exponents of 26 digits must not wrap round in a counter, while leading zeros add nothing:
// 5e-00...01 is 0.5. A prefix ends where the number does, so "0x1p3" is the 0 before the x.
INSTANTIATE_TEST_SUITE_P(Cases, ReadNumber, testing::Values(
    ReadCase{"Plain", "0.5\n", ReadStatus::ok, 0.5},
    ReadCase{"LeadingWhiteSpace", " \t\r\n\v\f-1.25e+2 x", ReadStatus::ok, -125.0},
    ReadCase{"PlusSign", "+7", ReadStatus::ok, 7.0},
    ReadCase{"TrailingPoint", "1.", ReadStatus::ok, 1.0},
    ReadCase{"LeadingPoint", "-.5", ReadStatus::ok, -0.5},
    ReadCase{"PointThenExponent", "1.e3", ReadStatus::ok, 1000.0},
    ReadCase{"UpperCaseExponent", "2E-1", ReadStatus::ok, 0.2},
    ReadCase{"NegativeZero", "-0", ReadStatus::ok, -0.0},
    ReadCase{"ExponentMarkWithoutDigits", "1e+x", ReadStatus::ok, 1.0},
    ReadCase{"ExponentMarkAtEnd", "3e", ReadStatus::ok, 3.0},
    ReadCase{"ExponentSignAtEnd", "3e-", ReadStatus::ok, 3.0},
    ReadCase{"StopsAtSecondPoint", "1.5.5", ReadStatus::ok, 1.5},
    ReadCase{"CorrectlyRounded", "0.1000000000000000055511151231257827", ReadStatus::ok, 0.1},
    ReadCase{"LongDigitString", "0.0000000000000000000000000000000000000000000000000012e50",
             ReadStatus::ok, 0.12},
    ReadCase{"UnderflowToZero", "1e-400", ReadStatus::ok, 0.0},
    ReadCase{"UnderflowToNegativeZero", "-1e-400", ReadStatus::ok, -0.0},
    ReadCase{"Subnormal", "4.9e-324", ReadStatus::ok, smallest_subnormal},
    ReadCase{"LargestDouble", "1.7976931348623157e308", ReadStatus::ok, std::numeric_limits<double>::max()},
    ReadCase{"Overflow", "1e400", ReadStatus::too_large, 0},
    ReadCase{"ExponentBeyondAnyCounter", "1e99999999999999999999999999", ReadStatus::too_large, 0},
    ReadCase{"NegativeExponentBeyondAnyCounter", "-1e-99999999999999999999999999", ReadStatus::ok, -0.0},
    ReadCase{"ZerosWithExponentBeyondAnyCounter", "000.000e99999999999999999999999999", ReadStatus::ok, 0.0},
    ReadCase{"ExponentWithLeadingZeros", "5e-000000000000000000000000000001", ReadStatus::ok, 0.5},
    ReadCase{"NegativeOverflow", "-2e308", ReadStatus::too_large, 0},
    ReadCase{"Empty", "", ReadStatus::no_number, 0},
    ReadCase{"OnlyWhiteSpace", "  \n\t\n", ReadStatus::no_number, 0},
    ReadCase{"Letter", "x1", ReadStatus::no_number, 0},
    ReadCase{"LoneSign", "-", ReadStatus::no_number, 0},
    ReadCase{"SignThenSpace", "- 1", ReadStatus::no_number, 0},
    ReadCase{"LonePoint", ".", ReadStatus::no_number, 0},
    ReadCase{"PointThenExponentOnly", ".e5", ReadStatus::no_number, 0},
    ReadCase{"InfinityWord", "inf", ReadStatus::no_number, 0},
    ReadCase{"NanWord", "nan", ReadStatus::no_number, 0},
    ReadCase{"HexFloatReadsItsZero", "0x1p3", ReadStatus::ok, 0.0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The read is over only when a character that is not white space follows the number, or the
// input ends: a line end alone does not end it.
struct EndCase {
    const char* name;
    std::string before_end;  // the read is not over after any of these characters
    // An int, so that -1 for the end of the input stays apart from all byte values.
    int ending;              // the character, or -1, that ends it
};

class ReadEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ReadEnd, IsOverOnlyAtTheEndingCharacter)
{
    const EndCase& c = GetParam();
    // One reader takes the whole input, as it carries what it has seen from call to call; each
    // case starts with a new one.
    mathtab::NumberReader reader;
    // The cast to unsigned char below keeps bytes from 80 hex up positive. Where char is signed, a
    // byte FF would otherwise arrive as -1 and be taken for the end of the input.
    for (char ch : c.before_end)
        ASSERT_FALSE(mathtab::reader_take(reader, static_cast<unsigned char>(ch))) << "after " << ch;
    EXPECT_TRUE(mathtab::reader_take(reader, c.ending));
}

// These cases fix only when the read ends, not what it gives. A letter ends it after a complete
// number, after an exponent mark that has no digits yet, and where no number has begun; -1 ends it
// in the middle of an exponent too.
INSTANTIATE_TEST_SUITE_P(Cases, ReadEnd, testing::Values(
    EndCase{"LineEndsThenLetter", "0.5\n\n \t\n", 'x'},
    EndCase{"LineEndThenInputEnd", "0.5\n", -1},
    EndCase{"LetterRightAfterNumber", "12", 'q'},
    EndCase{"InputEndInExponent", "1e+", -1},
    EndCase{"LetterAfterTrialExponent", "1e", 'x'},
    EndCase{"NoNumberAtFirstLetter", "  ", 'a'}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
