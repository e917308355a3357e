// hueloom's markup: each letter on the screen and on the printer copy, the letters that do
// nothing, the bytes that pass through, and the printer copy of a file with every markup.
#include "hueloom_process.h"

#include <gtest/gtest.h>

namespace {

using hueloom_test::banner;
using hueloom_test::done;
using hueloom_test::HueloomProcess;
using testing_support::visible;
using namespace std::string_literals;

// Runs small marked-up texts through the program and compares its screen output and printer copy
// with expected bytes. A table of cases drives one parameterised test, which puts the banner and
// end marker around each expected screen. A second test takes one longer text and derives the
// expected printer copy from the screen output itself, so that the two outputs are checked against
// each other.
struct MarkupCase {
    const char* name;
    std::string text;
    std::string screen;   // between the banner and the end marker
    std::string printer;  // with option p
    // A bare "-" asks for no printer copy; a run that makes no prn.out leaves Outcome's printer
    // empty, which matches an expected "".
    const char* options = "-p";
};

// gtest finds this by argument-dependent lookup and shows the case's name in failures instead of
// its raw bytes.
void PrintTo(const MarkupCase& c, std::ostream* os)
{
    *os << c.name;
}

class Markup : public HueloomProcess, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(Markup, ScreenAndPrinterCopy)
{
    const MarkupCase& c = GetParam();
    write(c.text);
    hueloom_test::Outcome outcome = run({c.options, "t.txt"});
    EXPECT_EQ(visible(outcome.out), visible(banner + c.screen + done));
    EXPECT_EQ(visible(outcome.printer), visible(c.printer));
    EXPECT_EQ(outcome.status, 0);
}

// With one backslash after it this makes 159 characters, a full piece, so the letter that follows
// starts the next piece and is shown as text.
const std::string x158(158, 'x');

// A markup shows as one space and then its colour code, if it has one: "a\rb" gives "a ", ESC[31m,
// "b". Texts holding a NUL need the s suffix, because a plain literal would be cut at the NUL. The
// literal after \x8d is split because the b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Letters, Markup,
    ::testing::Values(
        MarkupCase{"NormalIsBlack", "a\\nb\n", "a \x1b[30mb\r\n", "a \x1br0b\r\n"},
        MarkupCase{"RedPrintsMagenta", "a\\rb\n", "a \x1b[31mb\r\n", "a \x1br1b\r\n"},
        MarkupCase{"GreenPrintsGreen", "a\\gb\n", "a \x1b[32mb\r\n", "a \x1br6b\r\n"},
        MarkupCase{"BluePrintsCyan", "a\\bb\n", "a \x1b[34mb\r\n", "a \x1br2b\r\n"},
        MarkupCase{"MagentaPrintsViolet", "a\\pb\n", "a \x1b[35mb\r\n", "a \x1br3b\r\n"},
        MarkupCase{"OrangeResetsAndSetsWhiteBackground", "a\\ob\n",
                   "a \x1b[0m\x1b[47m\x1b[33mb\r\n", "a \x1br5b\r\n"},
        MarkupCase{"MonoLetterLeavesOnlyNormal", "a\\rb\\mc\\rd\\oe\\nf\n",
                   "a \x1b[31mb \x1b[30mc d e \x1b[30mf\r\n", "a \x1br1b \x1br0c d e \x1br0f\r\n"},
        MarkupCase{"MonoLetterLastsIntoFollowingLines", "\\m\n\\gx\\ny\n",
                   " \x1b[30m\r\n x \x1b[30my\r\n", " \x1br0\r\n x \x1br0y\r\n"},
        MarkupCase{"MonoOptionSuppressesEveryColour", "a\\rb\\gc\\bd\\pe\\of\\ng\\mh\n",
                   "a b c d e f \x1b[30mg \x1b[30mh\r\n", "a b c d e f \x1br0g \x1br0h\r\n", "-pm"},
        MarkupCase{"UnknownLetterIsOneSpace", "a\\qb\\1c\n", "a b c\r\n", "a b c\r\n"},
        MarkupCase{"UpperCaseLetterIsUnknown", "a\\Rb\\Nc\n", "a b c\r\n", "a b c\r\n"},
        MarkupCase{"TwoBackslashesAreOneSpace", "a\\\\rb\n", "a rb\r\n", "a rb\r\n"},
        MarkupCase{"ThirdBackslashStartsMarkup", "a\\\\\\rb\n", "a  \x1b[31mb\r\n",
                   "a  \x1br1b\r\n"},
        MarkupCase{"BackslashBeforeLineFeedTakesIt", "ab\\\ncd\n", "ab \r\ncd\r\n", "ab \r\ncd\r\n"},
        MarkupCase{"BackslashEndingFullPieceTakesNoLetter", x158 + "\\red\n",
                   x158 + " \r\nred\r\n", x158 + " \r\nred\r\n"},
        MarkupCase{"EmbeddedNulEndsThePiece", "ab\0cd\\r\nnext\n"s, "ab\r\nnext\r\n",
                   "ab\r\nnext\r\n"},
        MarkupCase{"NulFirstIsOneSpaceAndNothingPrinted", "\0abc\nz\n"s, " \r\nz\r\n", "z\r\n"},
        MarkupCase{"BackslashBeforeNulEndsThePiece", "a\\\0r\n"s, "a \r\n", "a \r\n"},
        MarkupCase{"ControlBytesPassUnchanged", "\tx\x1b[5my\x0c\x01\x7f\x8e\xff\n",
                   "\tx\x1b[5my\x0c\x01\x7f\x8e\xff\r\n", "\tx\x1b[5my\x0c\x01\x7f\x8e\xff\r\n"},
        MarkupCase{"CarriageReturnsAreNotShown", "a\x8d" "b\rc\n", "abc\r\n", "abc\r\n"},
        MarkupCase{"EmptyLineIsANewline", "\n", "\r\n", "\r\n"},
        MarkupCase{"ColourCarriesAcrossLines", "\\rred\nstill\n\\bblue\n",
                   " \x1b[31mred\r\nstill\r\n \x1b[34mblue\r\n",
                   " \x1br1red\r\nstill\r\n \x1br2blue\r\n"},
        MarkupCase{"WithoutPrinterNothingIsPrinted", "a\\rb\n", "a \x1b[31mb\r\n", "", "-"}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// What the printer should receive for a screen listing: every SGR sequence left out and the
// ribbon code of its colour put in.
std::string printer_copy_of(std::string screen)
{
    // Orange is matched as its whole three-sequence run, since no other entry covers the reset or
    // the background, and those would be copied into the result.
    const std::pair<std::string, std::string> codes[] = {
        {"\x1b[0m\x1b[47m\x1b[33m", "\x1br5"}, {"\x1b[30m", "\x1br0"}, {"\x1b[31m", "\x1br1"},
        {"\x1b[32m", "\x1br6"}, {"\x1b[34m", "\x1br2"}, {"\x1b[35m", "\x1br3"}};
    std::string out;
    for (std::size_t i = 0; i < screen.size();) {
        bool replaced = false;
        // At a match the whole sequence is skipped, so ESC[31m moves i by 5 and adds ESC r1;
        // otherwise one byte is copied.
        for (const auto& [sgr, code] : codes) {
            if (screen.compare(i, sgr.size(), sgr) == 0) {
                out += code;
                i += sgr.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += screen[i++];
    }
    return out;
}

TEST_F(HueloomProcess, PrinterCopyIsScreenWithRibbonCodesForColours)
{
    std::string long_line;
    for (int i = 0; i < 40; ++i)
        long_line += "w\\gord\\r ";
    // The long line is 360 characters, so it is broken after 159 and 318. No line starts with a
    // NUL, which shows a space on the screen but prints nothing.
    std::string text = "\\nblack \\rred \\ggreen \\bblue \\pmagenta \\oorange \\q\\\\\n" + long_line +
                       "\n\r\n\tend\\b\r\nlast";
    write(text);
    hueloom_test::Outcome outcome = run({"-p", "t.txt"});
    // Must stop the test on failure, because the substr below relies on both ends being there.
    ASSERT_TRUE(outcome.out.starts_with(banner) && outcome.out.ends_with(done));
    std::string screen = outcome.out.substr(banner.size(), outcome.out.size() - banner.size() - done.size());
    EXPECT_EQ(visible(outcome.printer), visible(printer_copy_of(screen)));
}

}  // namespace
