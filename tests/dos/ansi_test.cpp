// The ANSI.SYS stand-in rewrites only the sequences whose meaning differs on a modern terminal.
#include "dos/internal/ansi.h"

#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using testing_support::visible;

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
    ansi_filter(filter, GetParam().in, out);
    EXPECT_EQ(visible(out), visible(GetParam().out));
}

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
        AnsiCase{"PrivateParametersPass", "\x1b[?25h", "\x1b[?25h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiFilter, SequenceUnfinishedAtTheEndIsShownAsText)
{
    dos::AnsiFilter filter;
    std::string out;
    ansi_filter(filter, "x\x1b[3", out);
    ansi_filter_end(filter, out);
    EXPECT_EQ(visible(out), visible("x^[[3"));
}

struct AttributeCase {
    const char* sequences;
    bool changed;
};

TEST(AnsiFilter, TracksWhetherTheLastSgrLeftAnAttributeOn)
{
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

TEST(AnsiFilter, SequenceSplitAcrossWritesIsStillRewritten)
{
    dos::AnsiFilter filter;
    std::string out;
    ansi_filter(filter, "x\x1b[5;20", out);
    EXPECT_EQ(visible(out), "x");
    ansi_filter(filter, "68Hy", out);
    EXPECT_EQ(visible(out), visible("x\x1b[5;20Hy"));
}

}  // namespace
