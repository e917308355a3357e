// --help and --version of every program, run as processes: the answer on standard output with
// status 0 and nothing else done (no banner, no prompt, no printer, no key read); every other
// first word keeps its old meaning.
#include "support/process.h"
#include "support/workspace.h"
#include "support/pty.h"

#include "hueloom/help_text.h"
#include "mathtab/help_text.h"
#include "prnsetup/help_text.h"
#include "tabtype/help_text.h"
#include "tessel/help_text.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace testing_support;

struct Program {
    const char* name;
    std::string_view help;
};

const Program programs[] = {
    {"tessel", tessel::help_text},     {"mathtab", mathtab::help_text}, {"prnsetup", prnsetup::help_text},
    {"tabtype", tabtype::help_text},   {"hueloom", hueloom::help_text},
};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

std::string version_line(const std::string& program)
{
    return program + " (" SUITE_NAME ") " SUITE_VERSION "\n";
}

class Answers : public testing::TestWithParam<Program> {
protected:
    // Input that a program which went on to its own work would take: a number, option letters.
    RunResult run(const std::string& word)
    {
        RunOptions options;
        options.args = {word, "a:", "list.txt"};
        options.input = "0.5\nAB\n";
        options.cwd = workspace.dir;
        options.env = {{"LPT1", workspace.path("printer")}, {"MTOOLSRC", workspace.path("mtoolsrc")}};
        workspace.write("list.txt", "a\tb\n");
        workspace.drive_table("drive a: file=\"" + workspace.path("missing.img") + "\"\n");
        return run_program(program_path(GetParam().name), options);
    }

    Workspace workspace;
};

TEST_P(Answers, HelpIsTheUsageAlone)
{
    RunResult result = run("--help");
    EXPECT_EQ(visible(result.out), visible(std::string(GetParam().help)));
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(workspace.path("printer")), "");
}

TEST_P(Answers, VersionIsTheNameAndTheProjectVersion)
{
    RunResult result = run("--version");
    EXPECT_EQ(visible(result.out), visible(version_line(GetParam().name)));
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(workspace.path("printer")), "");
}

// The usage names the program's command line first and its manual page last, in lines that fit
// an 80-column terminal.
TEST_P(Answers, HelpTextStartsWithTheCommandAndEndsWithTheManualPage)
{
    std::string program = GetParam().name;
    std::string help(GetParam().help);
    EXPECT_TRUE(help.starts_with("Usage: " + program)) << help;
    EXPECT_TRUE(help.ends_with("\nSee man " + program + ".\n")) << help;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 79u) << line;
}

// At a terminal the answer comes without a key being waited for, and the terminal's settings are
// left as they were.
TEST_P(Answers, AtATerminalEndAtOnceAndLeaveTheTerminalAlone)
{
    for (const std::string word : {"--help", "--version"}) {
        PtySession session;
        RunOptions options;
        options.args = {word};
        options.env = {{"LPT1", workspace.path("printer")}};
        pty_start(session, program_path(GetParam().name), options);
        EXPECT_EQ(pty_finish(session, 5000), 0) << word << ": " << visible(session.screen);
        std::string wanted = word == "--version" ? version_line(GetParam().name) : std::string(GetParam().help);
        EXPECT_NE(session.screen.find(wanted.substr(0, wanted.find('\n'))), std::string::npos)
            << word << ": " << visible(session.screen);
        EXPECT_TRUE(same_settings(session.before, pty_settings(session))) << word;
    }
}

INSTANTIATE_TEST_SUITE_P(EachProgram, Answers, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& info) { return case_name(info.param.name); });

// Words that only look like the two answers keep the meaning they always had.
struct OtherWord {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string input;
    std::string out_has;  // a part of standard output
    int status;
};

void PrintTo(const OtherWord& c, std::ostream* out)
{
    *out << c.name;
}

class OtherWords : public testing::TestWithParam<OtherWord> {};

TEST_P(OtherWords, KeepTheirMeaning)
{
    const OtherWord& c = GetParam();
    Workspace workspace;
    workspace.write("list.txt", "a\tb\n");
    RunOptions options;
    options.args = c.args;
    options.input = c.input;
    options.cwd = workspace.dir;
    options.env = {{"LPT1", workspace.path("printer")}};
    RunResult result = run_program(program_path(c.program), options);
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << visible(result.out);
    EXPECT_EQ(result.out.find("Usage: "), std::string::npos) << visible(result.out);
    EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherWords,
    testing::Values(
        OtherWord{"TabtypeTakesAnUpperCaseHelpForAFileName", "tabtype", {"--HELP"}, "", "* Cannot Open: --HELP *\r\n", 1},
        OtherWord{"TabtypeTakesALongerWordForAFileName", "tabtype", {"--helpful"}, "", "* Cannot Open: --helpful *\r\n", 1},
        OtherWord{"TabtypeTakesHelpSecondForTheWidth", "tabtype", {"list.txt", "--help"}, "", "a       b\r\n", 0},
        OtherWord{"MathtabIgnoresAnotherWord", "mathtab", {"--verbose"}, "0.5\n", "Enter argument: Argument = 0.500000\r\n", 0},
        OtherWord{"MathtabIgnoresHelpSecond", "mathtab", {"x", "--help"}, "0.5\n", "Enter argument: Argument = 0.500000\r\n", 0},
        OtherWord{"PrnsetupIgnoresVersionSecond", "prnsetup", {"x", "--version"}, "\n", "Choice ==>", 0},
        OtherWord{"HueloomTakesADashWordForOptionLetters", "hueloom", {"-help"}, "", "Unknown switch: h\r\n", 1}),
    [](const testing::TestParamInfo<OtherWord>& info) { return std::string(info.param.name); });

}  // namespace
