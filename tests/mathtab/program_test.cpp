// mathtab as a process: its whole output, byte for byte, and its exit status.
#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using testing_support::program_path;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::visible;

const std::string prompt = "Enter argument: ";

const std::string table_half =
    "Argument = 0.500000\r\n"
    "sin(0.500000)=    4.794255386e-01\r\n"
    "cos(0.500000)=    8.775825619e-01\r\n"
    "tan(0.500000)=    5.463024898e-01\r\n"
    "asin(0.500000)=    5.235987756e-01\r\n"
    "acos(0.500000)=    1.047197551e+00\r\n"
    "atan(0.500000)=    4.636476090e-01\r\n"
    "sinh(0.500000)=    5.210953055e-01\r\n"
    "cosh(0.500000)=    1.127625965e+00\r\n"
    "tanh(0.500000)=    4.621171573e-01\r\n"
    "exp(0.500000)=    1.648721271e+00\r\n"
    "log(0.500000)=   -6.931471806e-01\r\n"
    "log10(0.500000)=   -3.010299957e-01\r\n";

const std::string table_one =
    "Argument = 1.000000\r\n"
    "sin(1.000000)=    8.414709848e-01\r\n"
    "cos(1.000000)=    5.403023059e-01\r\n"
    "tan(1.000000)=    1.557407725e+00\r\n"
    "asin(1.000000)=    1.570796327e+00\r\n"
    "acos(1.000000)=    0.000000000e+00\r\n"
    "atan(1.000000)=    7.853981634e-01\r\n"
    "sinh(1.000000)=    1.175201194e+00\r\n"
    "cosh(1.000000)=    1.543080635e+00\r\n"
    "tanh(1.000000)=    7.615941560e-01\r\n"
    "exp(1.000000)=    2.718281828e+00\r\n"
    "log(1.000000)=    0.000000000e+00\r\n"
    "log10(1.000000)=    0.000000000e+00\r\n";

const std::string location = "PC = 1A2F: 00C4; SS = 2B10, FP = FFE8, SP = FFDE\r\n";
const std::string log_report = "\r\n? Error: LN of non-positive argument\r\n  Error Code 2105\r\n" + location;
const std::string arc_report = "\r\n? Error: ARCSIN or ARCCOS of REAL > 1.0\r\n  Error Code 2132\r\n" + location;
const std::string trig_report = "\r\n? Error: SIN or COS argument range\r\n  Error Code 2102\r\n" + location;

const std::string table_zero =
    "Argument = 0.000000\r\n"
    "sin(0.000000)=    0.000000000e+00\r\n"
    "cos(0.000000)=    1.000000000e+00\r\n"
    "tan(0.000000)=    0.000000000e+00\r\n"
    "asin(0.000000)=    0.000000000e+00\r\n"
    "acos(0.000000)=    1.570796327e+00\r\n"
    "atan(0.000000)=    0.000000000e+00\r\n"
    "sinh(0.000000)=    0.000000000e+00\r\n"
    "cosh(0.000000)=    1.000000000e+00\r\n"
    "tanh(0.000000)=    0.000000000e+00\r\n"
    "exp(0.000000)=    1.000000000e+00\r\n";

const std::string table_minus_one =
    "Argument = -1.000000\r\n"
    "sin(-1.000000)=   -8.414709848e-01\r\n"
    "cos(-1.000000)=    5.403023059e-01\r\n"
    "tan(-1.000000)=   -1.557407725e+00\r\n"
    "asin(-1.000000)=   -1.570796327e+00\r\n"
    "acos(-1.000000)=    3.141592654e+00\r\n"
    "atan(-1.000000)=   -7.853981634e-01\r\n"
    "sinh(-1.000000)=   -1.175201194e+00\r\n"
    "cosh(-1.000000)=    1.543080635e+00\r\n"
    "tanh(-1.000000)=   -7.615941560e-01\r\n"
    "exp(-1.000000)=    3.678794412e-01\r\n";

const std::string table_two =
    "Argument = 2.000000\r\n"
    "sin(2.000000)=    9.092974268e-01\r\n"
    "cos(2.000000)=   -4.161468365e-01\r\n"
    "tan(2.000000)=   -2.185039863e+00\r\n";

struct RunCase {
    const char* name;
    std::string input;
    std::string out;  // after the prompt
    int status;
};

class Run : public testing::TestWithParam<RunCase> {};

TEST_P(Run, PrintsTheTableOrTheReport)
{
    const RunCase& c = GetParam();
    RunOptions options;
    options.input = c.input;
    options.args = {"ignored", "arguments"};
    RunResult result = run_program(program_path("mathtab"), options);
    EXPECT_EQ(visible(result.out), visible(prompt + c.out));
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(result.status, c.status);
}

const std::string not_a_number = "\r\n? Error: Argument is not a number\r\n";

INSTANTIATE_TEST_SUITE_P(Examples, Run, testing::Values(
    RunCase{"half_gives_all_twelve_lines", "0.5\n", table_half, 0},
    RunCase{"one_gives_all_twelve_lines", "1\n", table_one, 0},
    RunCase{"zero_ends_at_log", "0\n", table_zero + log_report, 0},
    RunCase{"negative_zero_ends_at_log", "-0\n", table_zero + log_report, 0},
    RunCase{"minus_one_ends_at_log", "-1\n", table_minus_one + log_report, 0},
    RunCase{"two_ends_at_asin", "2\n", table_two + arc_report, 0},
    RunCase{"above_two_to_the_27th_ends_at_sin", "2e8\n", "Argument = 200000000.000000\r\n" + trig_report, 0}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Input, Run, testing::Values(
    RunCase{"white_space_then_a_letter_after_the_number", "  0.5 \n\t \n\n  x\n", table_half, 0},
    RunCase{"carriage_return_line_feed", "0.5\r\n", table_half, 0},
    RunCase{"exponent_mark_without_digits_is_left_unread", "1e+x\n", table_one, 0},
    RunCase{"ctrl_z_ends_the_input", "0.5\x1a" "garbage", table_half, 0},
    RunCase{"ctrl_z_before_the_number", "\x1a" "0.5\n", not_a_number, 1},
    RunCase{"no_input", "", not_a_number, 1},
    RunCase{"only_line_ends", "\n\n", not_a_number, 1},
    RunCase{"letters", "abc\n", not_a_number, 1},
    RunCase{"infinity_word", "inf\n", not_a_number, 1},
    RunCase{"too_large_for_a_double", "1e400\n", "\r\n? Error: Argument too large\r\n", 1}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Beyond 17 significant digits the argument line prints zeros; the line comes before sin's error.
INSTANTIATE_TEST_SUITE_P(LargeArguments, Run, testing::Values(
    RunCase{"eighteen_digits", "123456789012.345678\n", "Argument = 123456789012.345670\r\n" + trig_report, 0},
    RunCase{"two_to_the_60th", "1152921504606846976\n", "Argument = 1152921504606847000.000000\r\n" + trig_report, 0},
    RunCase{"negative_twenty_digits", "-98765432109876543210\n",
            "Argument = -98765432109876543000.000000\r\n" + trig_report, 0},
    RunCase{"near_ten_to_the_23rd", "1e23\n", "Argument = 99999999999999992000000.000000\r\n" + trig_report, 0},
    RunCase{"ten_to_the_300th", "1e300\n",
            "Argument = 10000000000000001" + std::string(284, '0') + ".000000\r\n" + trig_report, 0}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(RunFromFile, ReadEndsAtTheEndOfTheFile)
{
    std::string dir = testing_support::make_temp_dir();
    testing_support::write_file(dir + "/argument", "0.5\n");
    RunOptions options;
    options.args = {"-c", "exec \"$0\" < argument", program_path("mathtab")};
    options.cwd = dir;
    RunResult result = run_program("/bin/sh", options);
    testing_support::remove_tree(dir);
    EXPECT_EQ(visible(result.out), visible(prompt + table_half));
    EXPECT_EQ(result.status, 0);
}

}  // namespace
