// The ANSI.SYS stand-in passes only the sequences the driver understood, rewriting those whose
// meaning differs on a modern terminal, and shows every other one as text.
#include "dos/internal/ansi.h"

#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using testing_support::visible;

// Feeds byte strings through a dos::AnsiFilter and compares what it appends to out with what a
// terminal should receive. The table cases each use a fresh filter and one ansi_filter call. The
// single tests cover what lasts between calls: a sequence still incomplete, which ansi_filter_end
// releases as text, and the flags attributes_changed and wrap_off. Both sides of a comparison
// mostly go through visible, so a failure prints readable text instead of acting on the terminal.
struct AnsiCase {
    const char* name;
    std::string in;
    std::string out;
};

class AnsiFilterCase : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiFilterCase, RewritesAsTheConsoleDriverWould)
{
    dos::AnsiFilter filter;
    std::string out;
    // The call needs no dos:: prefix because the filter argument's namespace is searched too.
    ansi_filter(filter, GetParam().in, out);
    EXPECT_EQ(visible(out), visible(GetParam().out));
}

// Numbers wrap at 256 before they are judged: column 2068 is 8 * 256 + 20, so 20, and erase mode
// 258 becomes 2, which clears and homes. A column still above 80 is clamped, while a row above 25
// drops the whole sequence. Dropped sequences leave nothing in the output; refused ones appear
// with ^[ for the escape byte. The literal "\x1b" "A" is split because A would otherwise be read
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiFilterCase,
    ::testing::Values(
        AnsiCase{"PlainText", "abc\r\n", "abc\r\n"},
        AnsiCase{"ClearScreenAlsoHomes", "\x1b[2J", "\x1b[2J\x1b[H"},
        AnsiCase{"ColumnTakenModulo256", "\x1b[5;2068H", "\x1b[5;20H"},
        AnsiCase{"ColumnAbove80Clamped", "\x1b[3;100H", "\x1b[3;80H"},
        AnsiCase{"RowAbove25IsIgnored", "a\x1b[26;1Hb", "ab"},
        AnsiCase{"MissingParametersAreOne", "\x1b[H", "\x1b[1;1H"},
        AnsiCase{"EmptySgrIsReset", "\x1b[m", "\x1b[0m"},
        AnsiCase{"OtherSgrUnchanged", "\x1b[1m\x1b[47m", "\x1b[1m\x1b[47m"},
        AnsiCase{"EscapeWithoutBracketIsShownAsAMark", "\x1b" "A", "^[A"},
        AnsiCase{"EscapeBeforeASequenceIsShownAsAMark", "\x1b\x1b[1m", "^[\x1b[1m"},
        AnsiCase{"ControlByteBreaksASequence", "\x1b[3\n1m", "^[[3\n1m"},
        AnsiCase{"OverlongSequenceIsShownAsText",
                 "\x1b[" + std::string(30, '1') + "m", "^[[" + std::string(30, '1') + "m"},
        AnsiCase{"CursorMovesPass", "\x1b[2A\x1b[B\x1b[10C\x1b[D", "\x1b[2A\x1b[B\x1b[10C\x1b[D"},
        AnsiCase{"SaveRestoreAndErasePass", "\x1b[s\x1b[u\x1b[K\x1b[0J", "\x1b[s\x1b[u\x1b[K\x1b[0J"},
        AnsiCase{"EraseInDisplayModesPass", "\x1b[J\x1b[1J\x1b[258J", "\x1b[J\x1b[1J\x1b[2J\x1b[H"},
        AnsiCase{"EraseOfTheScrollbackIsShownAsText", "\x1b[3J", "^[[3J"},
        AnsiCase{"EraseWithTwoParametersIsShownAsText", "\x1b[2;1J", "^[[2;1J"},
        AnsiCase{"PositionRequestPasses", "\x1b[6n", "\x1b[6n"},
        AnsiCase{"PositionReportIsNotShown", "a\x1b[3;4Rb", "ab"},
        AnsiCase{"WrapSettingsBecomeTheTerminals", "\x1b[=7l\x1b[=7h\x1b[?7l", "\x1b[?7l\x1b[?7h\x1b[?7l"},
        AnsiCase{"ScreenModesAreDropped", "a\x1b[=3hb\x1b[=l", "ab"},
        AnsiCase{"CursorHiddenIsShownAsText", "\x1b[?25l", "^[[?25l"},
        AnsiCase{"AlternateScreenIsShownAsText", "\x1b[?1049h", "^[[?1049h"},
        AnsiCase{"MouseReportingIsShownAsText", "\x1b[?1000h", "^[[?1000h"},
        AnsiCase{"InsertModeIsShownAsText", "\x1b[4h", "^[[4h"},
        AnsiCase{"OtherPrivateModeWithWrapIsShownAsText", "\x1b[?7;25l", "^[[?7;25l"},
        AnsiCase{"CursorStyleIsShownAsText", "\x1b[2 q", "^[[2 q"},
        AnsiCase{"TerminalQueriesAreShownAsText", "\x1b[c\x1b[5n", "^[[c^[[5n"},
        AnsiCase{"SaveWithParametersIsShownAsText", "\x1b[1;5s", "^[[1;5s"},
        AnsiCase{"PositionWithPrivateMarkIsShownAsText", "\x1b[?5H", "^[[?5H"},
        AnsiCase{"ScrollRegionIsShownAsText", "\x1b[1;5r", "^[[1;5r"},
        AnsiCase{"KeyReassignmentIsShownAsText", "\x1b[0;68;\"dir\";13p", "^[[0;68;\"dir\";13p"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiFilter, SequenceUnfinishedAtTheEndIsShownAsText)
{
    dos::AnsiFilter filter;
    std::string out;
    ansi_filter(filter, "x\x1b[3", out);
    // Until this call the filter can't know whether more bytes will complete the sequence.
    ansi_filter_end(filter, out);
    EXPECT_EQ(visible(out), visible("x^[[3"));
}

// Serves both tracking tests below; changed is the expected value of whichever flag the test
// reads.
struct AttributeCase {
    const char* sequences;
    bool changed;
};

TEST(AnsiFilter, TracksWhetherTheLastSgrLeftAnAttributeOn)
{
    // Parameters count from left to right, so 0;47 leaves a colour on but 1;0 ends in a reset. An
    // empty parameter and 00 both mean 0, and a clear screen does not touch the flag.
    const AttributeCase cases[] = {
        {"\x1b[31m", true},         {"\x1b[31m\x1b[0m", false}, {"\x1b[31m\x1b[m", false},
        {"\x1b[0;47m", true},       {"\x1b[1;0m", false},       {"\x1b[31m\x1b[2J", true},
        {"\x1b[31m\x1b[00m", false}, {"plain", false},
    };
    for (const AttributeCase& c : cases) {
        dos::AnsiFilter filter;
        std::string out;
        ansi_filter(filter, c.sequences, out);
        EXPECT_EQ(filter.attributes_changed, c.changed) << visible(c.sequences);
    }
}

TEST(AnsiFilter, TracksWhetherTheLastWrapSettingLeftWrapOff)
{
    // Both spellings of the wrap setting drive one flag. A screen mode such as =3h leaves it as it
    // was, and so does the refused ?25l.
    const AttributeCase cases[] = {
        {"\x1b[=7l", true},  {"\x1b[=7l\x1b[=7h", false}, {"\x1b[?7l", true},
        {"\x1b[=7l\x1b[=3h", true}, {"\x1b[?7l\x1b[?7h", false}, {"\x1b[?25l", false},
    };
    for (const AttributeCase& c : cases) {
        dos::AnsiFilter filter;
        std::string out;
        ansi_filter(filter, c.sequences, out);
        EXPECT_EQ(filter.wrap_off, c.changed) << visible(c.sequences);
    }
}

TEST(AnsiFilter, SequenceSplitAcrossWritesIsStillRewritten)
{
    dos::AnsiFilter filter;
    std::string out;
    ansi_filter(filter, "x\x1b[5;20", out);
    // The unfinished part must be held back whole, since bytes already sent could not be
    // rewritten.
    EXPECT_EQ(visible(out), "x");
    ansi_filter(filter, "68Hy", out);
    // The column's digits arrive as 20 and 68; joined they are 2068, which wraps to 20.
    EXPECT_EQ(visible(out), visible("x\x1b[5;20Hy"));
}

}  // namespace
