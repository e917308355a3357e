// prnsetup as a real process: the screen, the echo on standard error, the bytes that reach the
// printer (a file named by LPT1) and the exit status.
#include "prnsetup/texts.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using testing_support::program_path;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::text_mode;
using testing_support::visible;

// The whole screen written out: it pins the texts themselves, not only their order.
const std::string expected_screen =
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "Tarnex printer setup program\r\n\r\n"
    "Enter number(s) of options and then press ENTER\r\n\r\n"
    "A...Pica (10 cpi)      B...Elite (12 cpi)\r\n"
    "C...Skip over perfs    D...Cancel perf skip\r\n"
    "E...Double width       F...Cancel double width\r\n"
    "G...Compressed print   H...Cancel compressed\r\n"
    "I...Emphasized print   J...Cancel emphasized\r\n"
    "K...Double strike      L...Cancel double strike\r\n"
    "M...Proportional print N...Cancel proportional\r\n"
    "O...Unidirectional     P...Cancel\r\n"
    "Q...Italic char set    R...Cancel italics\r\n"
    "S...Half speed print   T...Full speed print\r\n"
    "U...reset to power-on defaults\r\n\r\n"
    "Choice ==>";

// As the console writes a text: every LF as CR LF.
std::string abort_message(std::string_view reason)
{
    // The reason is the only part that differs between aborts. The LF is added before text_mode,
    // so that it too becomes CR LF.
    return text_mode(std::string(prnsetup::abort_mark) + std::string(reason) + "\n");
}

const std::string write_failed = abort_message(prnsetup::cannot_write_printer);

// Runs the program with its printer pointed at a file and reads back what arrived. gtest makes a
// new fixture object for each test, so every test has a workspace object of its own.
class Prnsetup : public ::testing::Test {
protected:
    // Gives only the path and creates nothing; whether the file appears is up to the program.
    std::string printer_file() const { return workspace.path("lpt1"); }

    // Runs with LPT1 set to `printer` (the temporary printer file when empty).
    RunResult run(const std::string& input, std::string printer = {},
                  std::vector<std::string> args = {}) const
    {
        RunOptions options = workspace.options(std::move(args), input);
        // An empty printer stands for the default file, so LPT1 cannot be set to an empty value
        // through this function.
        options.env.emplace_back("LPT1", printer.empty() ? printer_file() : printer);
        return testing_support::run_program(program_path("prnsetup"), options);
    }

    std::string printed() const
    {
        // A missing file gives a text of its own instead of an empty string. A case that expects
        // "" therefore demands that the printer was opened and nothing was sent, not merely that
        // no bytes can be found.
        if (!std::filesystem::exists(printer_file()))
            return "(no printer file)";
        return read_file(printer_file());
    }

    testing_support::Workspace workspace;
};

TEST_F(Prnsetup, ShowsTheWholeScreenBeforeTheChoice)
{
    // An empty line chooses no option and lets the run end normally, which leaves the screen as
    // the only standard output.
    RunResult result = run("\n");
    EXPECT_EQ(visible(result.out), visible(expected_screen));
    EXPECT_EQ(result.status, 0);
}

// An option letter and the exact bytes it must send. bytes is a std::string because some codes end
// in a zero byte.
struct LetterCase {
    char letter;
    std::string bytes;
};

// gtest finds this function through the argument's type, so it must stay in the namespace of
// LetterCase. Without it a failure would show the bytes of the object in memory instead of the
// letter and its code.
void PrintTo(const LetterCase& c, std::ostream* os)
{
    *os << c.letter << " -> " << visible(c.bytes);
}

// Prnsetup already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EveryLetter : public Prnsetup, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(EveryLetter, SendsItsControlCodeAndEchoesTheLine)
{
    const LetterCase& c = GetParam();
    RunResult result = run(std::string(1, c.letter) + "\n");
    EXPECT_EQ(visible(printed()), visible(c.bytes));
    // Each character of the line is echoed with a line end after it, and the LF that closes the
    // line is one of those characters. It therefore shows as two line ends, which with the
    // letter's own makes three.
    EXPECT_EQ(visible(result.err), visible(std::string(1, c.letter) + "\r\n\r\n\r\n"));
    EXPECT_EQ(visible(result.out), visible(expected_screen));
    EXPECT_EQ(result.status, 0);
}

// Codes that end in \x00 carry the s suffix: built from a plain literal, the string would stop at
// the zero, and F would expect two bytes instead of three. "\x1b" stands apart from E, F, 4 and 5
// because these are hex digits and would be drawn into the escape; P or M can follow directly.
INSTANTIATE_TEST_SUITE_P(
    OptionTable, EveryLetter,
    ::testing::Values(LetterCase{'A', "\x1bP"}, LetterCase{'B', "\x1bM"},
                      LetterCase{'C', "\x1bN\x06"}, LetterCase{'D', "\x1bO"},
                      LetterCase{'E', "\x1bW\x01"}, LetterCase{'F', "\x1bW\x00"s},
                      LetterCase{'G', "\x0f"}, LetterCase{'H', "\x12"},
                      LetterCase{'I', "\x1b" "E"}, LetterCase{'J', "\x1b" "F"},
                      LetterCase{'K', "\x1bG"}, LetterCase{'L', "\x1bH"},
                      LetterCase{'M', "\x1bp\x01"}, LetterCase{'N', "\x1bp\x00"s},
                      LetterCase{'O', "\x1bU\x01"}, LetterCase{'P', "\x1bU\x00"s},
                      LetterCase{'Q', "\x1b" "4"}, LetterCase{'R', "\x1b" "5"},
                      LetterCase{'S', "\x1bs\x01"}, LetterCase{'T', "\x1bs\x00"s},
                      LetterCase{'U', "\x1b@"}),
    [](const ::testing::TestParamInfo<LetterCase>& info) {
        return std::string(1, info.param.letter);
    });

// One typed line with the echo and the printer bytes it must cause. args has a default, so that
// only the case about arguments needs to name any.
struct LineCase {
    std::string name;
    std::string input;
    std::string err;
    std::string bytes;
    std::vector<std::string> args = {};
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << visible(c.input);
}

class ChoiceLine : public Prnsetup, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ChoiceLine, EchoesAndSendsWhatTheBufferHolds)
{
    const LineCase& c = GetParam();
    // The empty braces choose the default printer file, the one printed() reads below.
    RunResult result = run(c.input, {}, c.args);
    EXPECT_EQ(visible(result.err), visible(c.err));
    EXPECT_EQ(visible(printed()), visible(c.bytes));
    EXPECT_EQ(visible(result.out), visible(expected_screen));
    EXPECT_EQ(result.status, 0);
}

// The buffer takes 14 characters. Thirteen letters leave room for the LF, so the echo closes with
// its two line ends; of twenty letters the first 14 fill it, no LF gets in, and the echo stops
// after N. Ctrl-Z and a zero byte also end the line without an LF. Characters that are no option
// are still echoed but send nothing: @ and [ stand just outside A to Z, and C1 is A with the high
// bit set.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ChoiceLine,
    ::testing::Values(
        LineCase{"EmptyLineEchoesTwoLineEnds", "\n", "\r\n\r\n", ""},
        LineCase{"TwoLettersInTheOrderTyped", "AB\n", "A\r\nB\r\n\r\n\r\n", "\x1bP\x1bM"},
        LineCase{"LowerCaseIsNotFolded", "ue\n", "u\r\ne\r\n\r\n\r\n", ""},
        LineCase{"LettersBeyondUAreIgnored", "CUV\n", "C\r\nU\r\nV\r\n\r\n\r\n",
                 "\x1bN\x06\x1b@"},
        LineCase{"NeighboursOfTheLettersAreIgnored", "@[\xc1\n", "@\r\n[\r\n\xc1\r\n\r\n\r\n", ""},
        LineCase{"SeparatorsAreEchoedAndIgnored", "A, E-A\n",
                 "A\r\n,\r\n \r\nE\r\n-\r\nA\r\n\r\n\r\n", "\x1bP\x1bW\x01\x1bP"},
        LineCase{"ThirteenLettersLeaveRoomForTheLineEnd", "ABCDEFGHIJKLM\n",
                 "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK\r\nL\r\nM\r\n\r\n\r\n",
                 "\x1bP\x1bM\x1bN\x06\x1bO\x1bW\x01\x1bW\x00\x0f\x12\x1b" "E\x1b" "F\x1bG\x1bH"
                 "\x1bp\x01"s},
        LineCase{"OnlyTheFirstFourteenOfTwentyLetters", "ABCDEFGHIJKLMNOPQRST\n",
                 "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK\r\nL\r\nM\r\nN\r\n",
                 "\x1bP\x1bM\x1bN\x06\x1bO\x1bW\x01\x1bW\x00\x0f\x12\x1b" "E\x1b" "F\x1bG\x1bH"
                 "\x1bp\x01\x1bp\x00"s},
        LineCase{"EmptyInputSendsNothing", "", "", ""},
        LineCase{"CtrlZEndsTheLine", "AB\x1a" "C\n", "A\r\nB\r\n", "\x1bP\x1bM"},
        LineCase{"CtrlZAtOnceSendsNothing", "\x1a" "A\n", "", ""},
        LineCase{"CarriageReturnLineFeedIsOneLineEnd", "D\r\n", "D\r\n\r\n\r\n", "\x1bO"},
        LineCase{"NulByteEndsTheBuffer", "A\0B\n"s, "A\r\n", "\x1bP"},
        LineCase{"ArgumentsAreIgnored", "A\n", "A\r\n\r\n\r\n", "\x1bP", {"-x", "B"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(Prnsetup, PrinterThatCannotBeOpenedAbortsWithNothingSent)
{
    // The directory does not exist, so the file in it cannot be created. The echo holds only the
    // abort message: the printer is opened after the screen is shown but before the first letter
    // is echoed.
    RunResult result = run("AB\n", workspace.path("no-such-dir/lpt1"));
    // The one abort message written out whole.
    EXPECT_EQ(visible(result.err), visible("\r\nABORT:- Can't open the printer\r\n"));
    EXPECT_EQ(visible(result.out), visible(expected_screen));
    EXPECT_EQ(result.status, 255);
    // The failed open must not have made the directory either.
    EXPECT_FALSE(std::filesystem::exists(workspace.path("no-such-dir")));
}

TEST_F(Prnsetup, PrinterWriteThatFailsEndsTheRunAtOnce)
{
    // /dev/full refuses every write with "no space left".
    RunResult result = run("AB\n", "/dev/full");
    // A is echoed before its code is sent, and the failure shows at that write, before B is
    // reached. This holds only if each code goes out at once; bytes kept in a buffer would fail
    // later, after more of the echo.
    EXPECT_EQ(visible(result.err), visible("A\r\n" + write_failed));
    EXPECT_EQ(result.status, 255);
}

TEST_F(Prnsetup, PrinterThatFailsToCloseEndsWithStatus255)
{
    // A value that starts with | is run as a command that receives the bytes. cat reads them all,
    // so every write succeeds; the exit status 3 comes to light only when the printer is closed.
    // By then the echo is complete, and no abort message follows, only the status.
    RunResult result = run("A\n", "|cat >/dev/null; exit 3");
    EXPECT_EQ(visible(result.err), visible("A\r\n\r\n\r\n"));
    EXPECT_EQ(result.status, 255);
}

TEST_F(Prnsetup, AtATerminalTheMenuIsShownBeforeTheLineIsTyped)
{
    testing_support::PtySession session;
    // Set up by hand because run() uses run_program, while this test needs a session on a
    // pseudo-terminal; LPT1 still names the file that printed() reads.
    RunOptions options = workspace.options();
    options.env.emplace_back("LPT1", printer_file());
    testing_support::pty_start(session, program_path("prnsetup"), options);
    // Nothing is typed until the prompt has arrived. If the program held its output back until the
    // read was over, this wait would fail.
    ASSERT_TRUE(testing_support::pty_wait_for(session, std::string(prnsetup::choice_prompt)));
    // CR is what the Enter key sends; the terminal, in its usual mode, hands it to the program as
    // LF.
    testing_support::pty_type(session, "B\r");
    // Has to come before printed(), since the file is sure to be complete only once the program
    // has ended.
    EXPECT_EQ(testing_support::pty_finish(session), 0);
    EXPECT_EQ(visible(printed()), visible("\x1bM"));
    // The terminal's settings after the run must match those saved in the session as before, so
    // the program may not leave them changed.
    EXPECT_TRUE(testing_support::same_settings(session.before, testing_support::pty_settings(session)));
}

}  // namespace
