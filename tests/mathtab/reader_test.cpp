// The argument's read: which inputs give a number, which value, and when the read is over.
#include "mathtab/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mathtab::NumberRead;
using mathtab::ReadStatus;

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
    ASSERT_EQ(read.status, c.status);
    if (c.status == ReadStatus::ok) {
        EXPECT_EQ(read.value, c.value);
        EXPECT_EQ(std::signbit(read.value), std::signbit(c.value));
    }
}

const double smallest_subnormal = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(Cases, ReadNumber, testing::Values(
    ReadCase{"plain", "0.5\n", ReadStatus::ok, 0.5},
    ReadCase{"leading_white_space", " \t\r\n\v\f-1.25e+2 x", ReadStatus::ok, -125.0},
    ReadCase{"plus_sign", "+7", ReadStatus::ok, 7.0},
    ReadCase{"trailing_point", "1.", ReadStatus::ok, 1.0},
    ReadCase{"leading_point", "-.5", ReadStatus::ok, -0.5},
    ReadCase{"point_then_exponent", "1.e3", ReadStatus::ok, 1000.0},
    ReadCase{"upper_case_exponent", "2E-1", ReadStatus::ok, 0.2},
    ReadCase{"negative_zero", "-0", ReadStatus::ok, -0.0},
    ReadCase{"exponent_mark_without_digits", "1e+x", ReadStatus::ok, 1.0},
    ReadCase{"exponent_mark_at_end", "3e", ReadStatus::ok, 3.0},
    ReadCase{"exponent_sign_at_end", "3e-", ReadStatus::ok, 3.0},
    ReadCase{"stops_at_second_point", "1.5.5", ReadStatus::ok, 1.5},
    ReadCase{"correctly_rounded", "0.1000000000000000055511151231257827", ReadStatus::ok, 0.1},
    ReadCase{"long_digit_string", "0.0000000000000000000000000000000000000000000000000012e50",
             ReadStatus::ok, 0.12},
    ReadCase{"underflow_to_zero", "1e-400", ReadStatus::ok, 0.0},
    ReadCase{"underflow_to_negative_zero", "-1e-400", ReadStatus::ok, -0.0},
    ReadCase{"subnormal", "4.9e-324", ReadStatus::ok, smallest_subnormal},
    ReadCase{"largest_double", "1.7976931348623157e308", ReadStatus::ok, std::numeric_limits<double>::max()},
    ReadCase{"overflow", "1e400", ReadStatus::too_large, 0},
    ReadCase{"negative_overflow", "-2e308", ReadStatus::too_large, 0},
    ReadCase{"empty", "", ReadStatus::no_number, 0},
    ReadCase{"only_white_space", "  \n\t\n", ReadStatus::no_number, 0},
    ReadCase{"letter", "x1", ReadStatus::no_number, 0},
    ReadCase{"lone_sign", "-", ReadStatus::no_number, 0},
    ReadCase{"sign_then_space", "- 1", ReadStatus::no_number, 0},
    ReadCase{"lone_point", ".", ReadStatus::no_number, 0},
    ReadCase{"point_then_exponent_only", ".e5", ReadStatus::no_number, 0},
    ReadCase{"infinity_word", "inf", ReadStatus::no_number, 0},
    ReadCase{"nan_word", "nan", ReadStatus::no_number, 0},
    ReadCase{"hex_float_reads_its_zero", "0x1p3", ReadStatus::ok, 0.0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The read is over only when a character that is not white space follows the number, or the
// input ends: a line end alone does not end it.
struct EndCase {
    const char* name;
    std::string before_end;  // the read is not over after any of these characters
    int ending;              // the character, or -1, that ends it
};

class ReadEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ReadEnd, IsOverOnlyAtTheEndingCharacter)
{
    const EndCase& c = GetParam();
    mathtab::NumberReader reader;
    for (char ch : c.before_end)
        ASSERT_FALSE(mathtab::reader_take(reader, static_cast<unsigned char>(ch))) << "after " << ch;
    EXPECT_TRUE(mathtab::reader_take(reader, c.ending));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadEnd, testing::Values(
    EndCase{"line_ends_then_letter", "0.5\n\n \t\n", 'x'},
    EndCase{"line_end_then_input_end", "0.5\n", -1},
    EndCase{"letter_right_after_number", "12", 'q'},
    EndCase{"input_end_in_exponent", "1e+", -1},
    EndCase{"letter_after_trial_exponent", "1e", 'x'},
    EndCase{"no_number_at_first_letter", "  ", 'a'}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
