// mathtab as a process: its whole output, byte for byte, and its exit status.
#include "mathtab/texts.h"
#include "support/process.h"
#include "support/workspace.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using testing_support::program_path;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::text_mode;
using testing_support::visible;

// As the console writes a text: every LF as CR LF.
const std::string prompt(mathtab::prompt);

// Each of the twelve functions is defined at 0.5, so the table runs to its end. The cases about
// how input is read expect this text too: it shows that the characters around the number changed
// nothing.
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

// 1 is the upper end of the arcsine's range and still belongs to it: asin gives half of pi and
// acos gives zero. Both logarithms are exactly zero here and must print without a sign.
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

// One report written out whole, so that the texts themselves are pinned, not only their order.
const std::string log_report =
    "\r\n? Error: LN of non-positive argument\r\n"
    "  Error Code 2105\r\n"
    "PC = 1A2F: 00C4; SS = 2B10, FP = FFE8, SP = FFDE\r\n";

// The other reports from the texts, with the code field as it must appear: a blank and four digits.
std::string report(std::string_view text, std::string_view code_field)
{
    // Built with plain LFs and turned into console line ends once, at the end, so the pieces must
    // not hold CR LF already. No line end is added after location_line; the one the report ends
    // with has to come from that text itself.
    return text_mode(std::string(mathtab::error_mark) + std::string(text) + "\n" +
                     std::string(mathtab::error_code_label) + std::string(code_field) + "\n" +
                     std::string(mathtab::location_line));
}

// Follows table_two: asin is the first function that cannot take 2, as its argument must lie from
// -1 to 1.
const std::string arc_report = report(mathtab::arc_range_text, " 2132");
// Comes straight after the argument line, because sin is the first function of the table and
// already refuses the argument.
const std::string trig_report = report(mathtab::trig_range_text, " 2102");

// Input that gives no number.
std::string input_report(std::string_view text)
{
    // Shorter than report(): there is no code and no location line. The cases that expect it also
    // expect exit status 1, while a function's range error leaves the status at 0.
    return text_mode(std::string(mathtab::error_mark) + std::string(text) + "\n");
}

const std::string not_a_number = input_report(mathtab::not_a_number_text);
const std::string too_large = input_report(mathtab::too_large_text);

// Ends after exp, since log(0) stops the run; the cases append log_report. Minus zero is expected
// to give this very text, so no line, not even those of odd functions such as sin, may show the
// sign of a zero.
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

// The lower end of the arcsine's range, where acos gives pi. As for zero, the table stops at log,
// and log10 is never reached.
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

// The first range error ends the table; it does not merely drop one line. atan, sinh and the
// others up to log10 are defined at 2, yet nothing follows the tan line but the report.
const std::string table_two =
    "Argument = 2.000000\r\n"
    "sin(2.000000)=    9.092974268e-01\r\n"
    "cos(2.000000)=   -4.161468365e-01\r\n"
    "tan(2.000000)=   -2.185039863e+00\r\n";

// What goes to standard input and what must come back. out leaves out the prompt because the test
// puts it in front of each expectation, also where no number can be read.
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
    // Given in every case, so each run also checks that command-line arguments have no effect on
    // the table or the report.
    options.args = {"ignored", "arguments"};
    RunResult result = run_program(program_path("mathtab"), options);
    EXPECT_EQ(visible(result.out), visible(prompt + c.out));
    // Reports belong to standard output, in order with the table lines; standard error stays empty
    // even when the exit status is 1.
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(result.status, c.status);
}

// The arguments are picked by where the table ends: never for 0.5 and 1, at log for zero and -1,
// at asin for 2, and at sin for 2e8, which is above 134217728, two to the 27th. The status is 0
// throughout, as a range error counts as a normal end.
INSTANTIATE_TEST_SUITE_P(Outcomes, Run, testing::Values(
    RunCase{"HalfGivesAllTwelveLines", "0.5\n", table_half, 0},
    RunCase{"OneGivesAllTwelveLines", "1\n", table_one, 0},
    RunCase{"ZeroEndsAtLog", "0\n", table_zero + log_report, 0},
    RunCase{"NegativeZeroEndsAtLog", "-0\n", table_zero + log_report, 0},
    RunCase{"MinusOneEndsAtLog", "-1\n", table_minus_one + log_report, 0},
    RunCase{"TwoEndsAtAsin", "2\n", table_two + arc_report, 0},
    RunCase{"AboveTwoToThe27thEndsAtSin", "2e8\n", "Argument = 200000000.000000\r\n" + trig_report, 0}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// "1e+x" counts as 1, since an exponent mark needs a digit after it. Ctrl-Z (1A) acts as the end
// of the input: a number before it counts, one after it is not seen. The literal is split after
// \x1a because a hex escape takes in all hex digits that follow; joined to "0.5" it would swallow
// the 0.
INSTANTIATE_TEST_SUITE_P(Input, Run, testing::Values(
    RunCase{"WhiteSpaceThenALetterAfterTheNumber", "  0.5 \n\t \n\n  x\n", table_half, 0},
    RunCase{"CarriageReturnLineFeed", "0.5\r\n", table_half, 0},
    RunCase{"ExponentMarkWithoutDigitsIsLeftUnread", "1e+x\n", table_one, 0},
    RunCase{"CtrlZEndsTheInput", "0.5\x1a" "garbage", table_half, 0},
    RunCase{"CtrlZBeforeTheNumber", "\x1a" "0.5\n", not_a_number, 1},
    RunCase{"NoInput", "", not_a_number, 1},
    RunCase{"OnlyLineEnds", "\n\n", not_a_number, 1},
    RunCase{"Letters", "abc\n", not_a_number, 1},
    RunCase{"InfinityWord", "inf\n", not_a_number, 1},
    RunCase{"TooLargeForADouble", "1e400\n", too_large, 1}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Beyond 17 significant digits the argument line prints zeros; the line comes before sin's error.
INSTANTIATE_TEST_SUITE_P(LargeArguments, Run, testing::Values(
    RunCase{"EighteenDigits", "123456789012.345678\n", "Argument = 123456789012.345670\r\n" + trig_report, 0},
    RunCase{"TwoToThe60th", "1152921504606846976\n", "Argument = 1152921504606847000.000000\r\n" + trig_report, 0},
    RunCase{"NegativeTwentyDigits", "-98765432109876543210\n",
            "Argument = -98765432109876543000.000000\r\n" + trig_report, 0},
    RunCase{"NearTenToThe23rd", "1e23\n", "Argument = 99999999999999992000000.000000\r\n" + trig_report, 0},
    RunCase{"TenToThe300th", "1e300\n",
            "Argument = 10000000000000001" + std::string(284, '0') + ".000000\r\n" + trig_report, 0}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Here no character follows the number's line, so only the end of the file can finish the read.
TEST(RunFromFile, ReadEndsAtTheEndOfTheFile)
{
    testing_support::Workspace workspace;
    workspace.write("argument", "0.5\n");
    // With -c, the word after the script becomes $0, which passes the program's path without
    // quoting it into the script. exec puts the program in the shell's place, so the status is the
    // program's own. The file name is relative and is looked up in the directory the shell starts
    // in.
    RunOptions options = workspace.options({"-c", "exec \"$0\" < argument", program_path("mathtab")});
    RunResult result = run_program("/bin/sh", options);
    // The prompt written out, as the one report is above: the texts themselves are pinned here.
    EXPECT_EQ(visible(result.out), visible("Enter argument: " + table_half));
    EXPECT_EQ(result.status, 0);
}

// Twenty million digits read in a memory limit far below them give the table of the number they
// round to, as its short form gives it.
TEST(LongNumber, IsReadInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so none of the runs below take place in such a build.
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address space limit";
#endif
    // The program's own output for the short form serves as the expectation. An endless row of
    // sevens after the point is 7/9, and 0.7777777777777778 rounds to the same double.
    RunOptions short_form;
    short_form.input = "0.7777777777777778\n";
    RunResult expected = run_program(program_path("mathtab"), short_form);
    ASSERT_EQ(expected.status, 0);

    RunOptions options;
    // The limit is set before the pipeline starts, so mathtab inherits it; ulimit -v counts KiB of
    // address space, which makes 32 MiB, code and libraries included. head supplies zero bytes and
    // tr turns each into a 7, so the digits never exist as a whole in the test. The doubled
    // backslash leaves \0 for tr.
    options.args = {"-c",
                    "ulimit -v 32768 && { printf 0.; head -c 20000000 /dev/zero | tr '\\0' 7; echo; } | exec \"$0\"",
                    program_path("mathtab")};
    RunResult result = run_program("/bin/sh", options);
    // Checks the argument line by its text before the two runs are compared, so that two equal but
    // wrong outputs cannot pass. The message shows only the first 80 characters.
    EXPECT_TRUE(result.out.starts_with(prompt + "Argument = 0.777778\r\n")) << visible(result.out.substr(0, 80));
    EXPECT_EQ(visible(result.out), visible(expected.out));
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(result.status, 0);
}

}  // namespace
