// hueloom's command line: the banner and usage, the option word, the file name's position, and
// the printer opened by option p.
#include "hueloom_process.h"

#include "hueloom/texts.h"
#include "support/pty.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using hueloom_test::banner;
using hueloom_test::done;
using hueloom_test::HueloomProcess;
using testing_support::text_mode;
using testing_support::visible;

// The program's own text passed through text_mode, so it can be compared with what the process
// writes; the literals in WholeOutputAsWritten show those lines ending in \r\n.
const std::string usage = text_mode(hueloom::usage);
const std::string cant_open_file = text_mode(hueloom::cannot_open_file);

// The newline is added before text_mode runs, so it is converted along with the rest of the
// message.
std::string unknown_switch(char letter)
{
    return text_mode(std::string(hueloom::unknown_switch) + letter + "\n");
}

// The literal is split after \x1b because a hex escape takes in as many hex digits as follow, and
// the A would be read as one of them. The S, M and N after the other escapes are not hex digits,
// so they need no split.
const std::string condensed = "\x1bS0\x1b" "A\x06\x1bM\x0f\x1bN\x02";
const std::string subscript = "\x1bS1";

// The file every case lists, t.txt unless the case names another: one red word.
const std::string red_text = "a\\rb\n";
// The two characters \r in red_text turn into a space and a colour code, and the newline into
// \r\n. The colour is not reset at the end of the line, so done follows directly.
const std::string red_screen = "a \x1b[31mb\r\n";
// The same line as the printer gets it: the space stays, but the screen's colour code gives way to
// ESC r 1.
const std::string red_printer = "a \x1br1b\r\n";

// Rows are filled by position, so a new field has to go at the end with a default, as file_name
// does, or the existing rows change meaning.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // after the banner
    std::string err;
    int status;
    // Kept apart from the printer's content because a printer opened and sent nothing differs from
    // one not opened: "-px" expects true with an empty copy, "-P" false with an empty copy.
    bool printer_opened;
    std::string printer;
    const char* file_name = "t.txt";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase. Without it a failing case is described by a dump of its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// HueloomProcess already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Command : public HueloomProcess, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Command, ShowsBannerThenListsOrRefuses)
{
    const CommandCase& c = GetParam();
    // Written for the refused cases too, so MissingFile fails over the name none.txt and not
    // because the directory is empty.
    write(red_text, c.file_name);
    hueloom_test::Outcome outcome = run(c.args);
    EXPECT_EQ(visible(outcome.out), visible(banner + c.out));
    EXPECT_EQ(visible(outcome.err), visible(c.err));
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.printer_opened, c.printer_opened);
    EXPECT_EQ(visible(outcome.printer), visible(c.printer));
}

// Letters take effect from left to right, and c or s counts only once p has opened the printer. So
// "-cp" leaves just the text on the printer, "-pc" puts the condensed codes before it, and "-pcq"
// has already sent those codes when q is rejected. A refusal goes to standard error with status 1,
// and the banner is still on standard output.
INSTANTIATE_TEST_SUITE_P(
    Options, Command,
    ::testing::Values(
        CommandCase{"NoArgumentsShowsUsageOnStandardError", {}, "", usage, 1, false, ""},
        CommandCase{"FileAloneListsWithoutPrinter", {"t.txt"}, red_screen + done, "", 0, false, ""},
        CommandCase{"CondensedBeforePrinterIsIgnored", {"-cp", "t.txt"}, red_screen + done, "", 0,
                    true, red_printer},
        CommandCase{"CondensedAfterPrinterPrecedesText", {"-pc", "t.txt"}, red_screen + done, "", 0,
                    true, condensed + red_printer},
        CommandCase{"SubscriptAfterCondensed", {"-pcs", "t.txt"}, red_screen + done, "", 0, true,
                    condensed + subscript + red_printer},
        CommandCase{"SubscriptWithoutPrinterIsIgnored", {"-sp", "t.txt"}, red_screen + done, "", 0,
                    true, red_printer},
        CommandCase{"SubscriptAloneIsIgnored", {"-s", "t.txt"}, red_screen + done, "", 0, false, ""},
        CommandCase{"MonoKeepsBannerInColourButNotTheText", {"-m", "t.txt"}, "a b\r\n" + done, "", 0,
                    false, ""},
        CommandCase{"MonoPrinterCopyHasNoRibbonCodes", {"-pm", "t.txt"}, "a b\r\n" + done, "", 0,
                    true, "a b\r\n"},
        CommandCase{"SecondPrinterLetterKeepsTheOneStream", {"-pcp", "t.txt"}, red_screen + done, "",
                    0, true, condensed + red_printer},
        CommandCase{"UnknownLetterAfterPrinterOpenedShowsNoText", {"-px", "t.txt"},
                    unknown_switch('x'), "", 1, true, ""},
        CommandCase{"CodesBeforeRejectedLetterReachPrinter", {"-pcq", "t.txt"},
                    unknown_switch('q'), "", 1, true, condensed},
        CommandCase{"UpperCaseLetterIsRejected", {"-P", "t.txt"}, unknown_switch('P'), "", 1,
                    false, ""},
        CommandCase{"FurtherDashIsRejected", {"--", "t.txt"}, unknown_switch('-'), "", 1, false,
                    ""},
        CommandCase{"OptionAfterFileNameIsIgnored", {"t.txt", "-p"}, red_screen + done, "", 0, false,
                    ""},
        CommandCase{"LoneDashIsEmptyOptionWord", {"-", "t.txt"}, red_screen + done, "", 0, false, ""},
        CommandCase{"FileNameAfterOptionWordIsTakenAsGiven", {"-", "-t.txt"}, red_screen + done, "", 0,
                    false, "", "-t.txt"},
        CommandCase{"PrinterOptionAloneOpensPrinterThenMissesFile", {"-p"}, cant_open_file, "", 1,
                    true, ""},
        CommandCase{"MissingFile", {"none.txt"}, cant_open_file, "", 1, false, ""},
        CommandCase{"DirectoryCannotBeOpened", {"."}, cant_open_file, "", 1, false, ""},
        CommandCase{"CodesReachPrinterWhenFileIsMissing", {"-pc", "none.txt"}, cant_open_file, "", 1,
                    true, condensed}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The usage and a listing written out whole, banner and all, so that the texts themselves are
// pinned as well as their order.
TEST_F(HueloomProcess, WholeOutputAsWritten)
{
    // The shared banner is built from the program's constants and follows any change to them; this
    // literal does not, so a deliberate change of wording has to be made here as well.
    const std::string literal_banner =
        "\x1b[47m\x1b[32mHue\x1b[34mloom\x1b[33m Version 1.0, 2/16/85 by the console suite project\r\n"
        "\x1b[30m";
    hueloom_test::Outcome refused = run({});
    EXPECT_EQ(visible(refused.out), visible(literal_banner));
    EXPECT_EQ(visible(refused.err), visible("Usage: hueloom [-options] filename\r\n"
                                            "Options: (m)ono, (c)ondensed, (p)rinter\r\n"
                                            "         (s)uperscript [to even ribbon wear]\r\n"
                                            "     ex: hueloom -pc test.txt\r\n"
                                            "         (option p must precede option c)\r\n"
                                            "Color display & ANSI.SYS req'd.\r\n"));
    write(red_text);
    hueloom_test::Outcome listed = run({"-pc", "t.txt"});
    // The first \r\n ends the listed line and the second belongs to the done marker, which gives
    // the blank line between them.
    EXPECT_EQ(visible(listed.out), visible(literal_banner + "a \x1b[31mb\r\n\r\n{DONE}\r\n"));
    // The literal is split before "a" for the same reason as in condensed: a is a hex digit and
    // would be drawn into \x02.
    EXPECT_EQ(visible(listed.printer), visible("\x1bS0\x1b" "A\x06\x1bM\x0f\x1bN\x02" "a \x1br1b\r\n"));
    EXPECT_EQ(listed.status, 0);
}

TEST_F(HueloomProcess, CommandInLpt1ReceivesThePrinterCopy)
{
    write(red_text);
    // A leading | makes the rest of LPT1 a command that gets the copy on its standard input. The
    // quotes keep the path one word for the shell.
    hueloom_test::Outcome outcome = run({"-pc", "t.txt"}, "|cat > '" + path("spooled") + "'");
    EXPECT_EQ(visible(outcome.out), visible(banner + red_screen + done));
    EXPECT_EQ(outcome.status, 0);
    // Read only after run has returned, so the check relies on the command having finished its
    // output by the time hueloom ends.
    EXPECT_EQ(visible(testing_support::read_file(path("spooled"))), visible(condensed + red_printer));
}

const std::string cant_open_printer = text_mode(hueloom::cannot_open_printer);
const std::string cant_write = text_mode(hueloom::cannot_write_printer);

// These failures are expected on standard output, behind whatever was listed, unlike a rejected
// option, which is reported on standard error.
struct FailingPrinterCase {
    const char* name;
    std::string lpt1;  // "DIR" stands for the run's directory
    std::string out;   // after the banner
};

void PrintTo(const FailingPrinterCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailingPrinter : public HueloomProcess, public ::testing::WithParamInterface<FailingPrinterCase> {};

TEST_P(FailingPrinter, EndsWithMessageAndStatusOne)
{
    std::string lpt1 = GetParam().lpt1;
    // The run's directory is not known when the table is written, so the three letters are swapped
    // for it here: DIR/no/such/dir/prn becomes that directory followed by /no/such/dir/prn.
    // Devices and commands pass unchanged.
    if (lpt1.starts_with("DIR"))
        lpt1 = workspace.dir + lpt1.substr(3);
    write(red_text);
    hueloom_test::Outcome outcome = run({"-p", "t.txt"}, lpt1);
    EXPECT_EQ(visible(outcome.out), visible(banner + GetParam().out));
    EXPECT_EQ(outcome.status, 1);
}


// Only the first row fails on opening, so no text is listed. The other three let the printer open
// and fail later; with so short a file the listing and its done marker are already out when the
// message comes.
INSTANTIATE_TEST_SUITE_P(
    Printers, FailingPrinter,
    ::testing::Values(
        FailingPrinterCase{"PathInMissingDirectory", "DIR/no/such/dir/prn", cant_open_printer},
        FailingPrinterCase{"DeviceThatRefusesWrites", "/dev/full", red_screen + done + cant_write},
        FailingPrinterCase{"CommandExitingNonZero", "|cat > /dev/null; exit 3",
                           red_screen + done + cant_write},
        FailingPrinterCase{"CommandThatCannotStart", "|no-such-command-here 2>/dev/null",
                           red_screen + done + cant_write}),
    [](const ::testing::TestParamInfo<FailingPrinterCase>& info) {
        // The name becomes part of the test's name, so it must be unique in its table and hold
        // only characters GoogleTest accepts there, such as letters and digits.
        return std::string(info.param.name);
    });

// A printer that is the listed file, by whatever name: refused before a byte reaches it, the
// codes of option c included, where a copy of the file onto itself would grow it without end.
struct ListedPrinterCase {
    const char* name;
    std::vector<std::string> args;  // the file is t.txt
    // A bare name that the test passes through path(), so devices and commands cannot be given
    // here.
    std::string lpt1;               // in the run's directory
};

void PrintTo(const ListedPrinterCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListedFileAsPrinter : public HueloomProcess, public ::testing::WithParamInterface<ListedPrinterCase> {};

TEST_P(ListedFileAsPrinter, IsRefusedWithTheFilesNameAndLeftUnchanged)
{
    write(red_text);
    // A hard link is the same file under a second name, which comparing paths would miss. It needs
    // t.txt to exist, hence the order, and the test stops if it fails, since linked.txt would then
    // be just a new file.
    ASSERT_EQ(::link(path("t.txt").c_str(), path("linked.txt").c_str()), 0);
    hueloom_test::Outcome outcome = run(GetParam().args, path(GetParam().lpt1));
    // The message names the file as given to be listed, even where the printer was given as
    // linked.txt.
    EXPECT_EQ(visible(outcome.out), visible(banner + text_mode(std::string(hueloom::printer_is_listed_file) + "t.txt\n")));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(testing_support::read_file(path("t.txt"))), visible(red_text));
}

// With "-pcs" the codes must be held back until the file is known not to be the printer, although
// "-pc" with a missing file does deliver them.
INSTANTIATE_TEST_SUITE_P(
    Printers, ListedFileAsPrinter,
    ::testing::Values(ListedPrinterCase{"SamePath", {"-p", "t.txt"}, "t.txt"},
                      ListedPrinterCase{"HardLink", {"-p", "t.txt"}, "linked.txt"},
                      ListedPrinterCase{"WithCodesWaiting", {"-pcs", "t.txt"}, "t.txt"}),
    [](const ::testing::TestParamInfo<ListedPrinterCase>& info) { return std::string(info.param.name); });

// Standard output that is the listed file, by whatever name: refused on standard error before
// a byte reaches it, the banner included, where the listing would read its own output without
// end. The printer copy still gets the codes of the options before it, as on every other end.
struct ListedOutputCase {
    const char* name;
    std::vector<std::string> args;
    // Both forms open t.txt without truncating it; a plain > would empty the file before hueloom
    // started. With 1<> writing begins at the first byte, so even a lone banner would overwrite
    // the text.
    const char* redirection;
    std::string printer;
};

void PrintTo(const ListedOutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListedFileAsOutput : public HueloomProcess, public ::testing::WithParamInterface<ListedOutputCase> {};

TEST_P(ListedFileAsOutput, IsRefusedBeforeAnythingIsWritten)
{
    write(red_text);
    ASSERT_EQ(::link(path("t.txt").c_str(), path("linked.txt").c_str()), 0);
    // run takes no redirection, so this test prepares the options itself and has to set LPT1 too.
    testing_support::RunOptions options = workspace.options(GetParam().args);
    options.env.emplace_back("LPT1", path("prn.out"));
    // A listing that reads its own output grows the file without end.
    options.file_size_limit = 1 << 20;
    testing_support::RunResult result =
        testing_support::run_redirected(testing_support::program_path("hueloom"), GetParam().redirection, options);
    // The file name is the last argument. In the second row the message must therefore say
    // linked.txt, though the output was redirected to t.txt.
    std::string name = GetParam().args.back();
    EXPECT_EQ(visible(result.err), visible(text_mode(std::string(hueloom::output_is_listed_file) + name + "\n")));
    EXPECT_EQ(result.status, 1);
    std::string listed = testing_support::read_file(path("t.txt"));
    // A plain truth check, so that a failure prints the size and not the contents of a file that
    // may have grown very large.
    EXPECT_TRUE(listed == red_text) << listed.size() << " bytes";
    EXPECT_EQ(visible(testing_support::read_file(path("prn.out"))), visible(GetParam().printer));
}

INSTANTIATE_TEST_SUITE_P(
    Output, ListedFileAsOutput,
    ::testing::Values(ListedOutputCase{"AppendedTo", {"-p", "t.txt"}, ">> t.txt", ""},
                      ListedOutputCase{"HardLinkOpenedForReadingAndWriting", {"-pc", "linked.txt"},
                                       "1<> t.txt", condensed}),
    [](const ::testing::TestParamInfo<ListedOutputCase>& info) { return std::string(info.param.name); });

// A printer that fails while the file is long: the listing stops where the failure met it.
TEST_F(HueloomProcess, PrinterFailingMidListingStopsTheListing)
{
    std::string text;
    // Each line is 30 bytes, 1,800,000 in all, so that the write error arises while listing is
    // under way and not only at the end, as it does with the short file above.
    for (int i = 0; i < 60000; ++i)
        text += "line \\rred\\n of the long file\n";
    write(text);
    // The same listing without a printer serves as the measure for the one cut off.
    hueloom_test::Outcome full = run({"t.txt"});
    hueloom_test::Outcome failed = run({"-p", "t.txt"}, "/dev/full");
    // Must hold before going on: if the output were shorter than the message, the subtraction
    // below would wrap around.
    ASSERT_TRUE(failed.out.ends_with(cant_write));
    std::string shown = failed.out.substr(0, failed.out.size() - cant_write.size());
    // Half leaves room for text shown before the failure was noticed, while still proving that the
    // listing stopped early.
    EXPECT_LT(shown.size(), full.out.size() / 2);
    // The prefix check also rules out a done marker after the cut, since the full listing has more
    // text at that place.
    EXPECT_EQ(full.out.compare(0, shown.size(), shown), 0) << "the listing shown is not a prefix";
    EXPECT_EQ(failed.status, 1);
}

// At a terminal the console's ANSI.SYS stand-in applies to the listing too: "\e[m" in the file
// reaches the terminal as "\e[0m".
TEST_F(HueloomProcess, AtTerminalListingPassesTheAnsiStandIn)
{
    write("a\x1b[mb\n");
    testing_support::PtySession session;
    testing_support::pty_start(session, testing_support::program_path("hueloom"), workspace.options({"t.txt"}));
    // Finishing comes before the screen is examined, so that the whole session's output is there
    // to search.
    EXPECT_EQ(testing_support::pty_finish(session), 0);
    // Searched for, not compared whole, because the banner and the done marker share the screen.
    EXPECT_NE(session.screen.find("a\x1b[0mb"), std::string::npos) << visible(session.screen);
    EXPECT_NE(session.screen.find("{DONE}"), std::string::npos) << visible(session.screen);
}

}  // namespace
