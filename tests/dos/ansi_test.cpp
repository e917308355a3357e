// The ANSI.SYS stand-in rewrites only the sequences whose meaning differs on a modern terminal.
#include "dos/ansi.h"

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
        AnsiCase{"plain_text", "abc\r\n", "abc\r\n"},
        AnsiCase{"clear_screen_also_homes", "\x1b[2J", "\x1b[2J\x1b[H"},
        AnsiCase{"column_taken_modulo_256", "\x1b[5;2068H", "\x1b[5;20H"},
        AnsiCase{"column_above_80_clamped", "\x1b[3;100H", "\x1b[3;80H"},
        AnsiCase{"row_above_25_is_ignored", "a\x1b[26;1Hb", "ab"},
        AnsiCase{"missing_parameters_are_one", "\x1b[H", "\x1b[1;1H"},
        AnsiCase{"empty_sgr_is_reset", "\x1b[m", "\x1b[0m"},
        AnsiCase{"other_sgr_unchanged", "\x1b[1m\x1b[47m", "\x1b[1m\x1b[47m"},
        AnsiCase{"lone_escape_passes", "\x1b" "A", "\x1b" "A"},
        AnsiCase{"private_parameters_pass", "\x1b[?25h", "\x1b[?25h"}),
    [](const auto& info) { return std::string(info.param.name); });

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
