// tabtype as a process, byte for byte: its two messages, the files it lists, and the bytes of
// standard input taken as keys when it is not a terminal.
#include "support/process.h"
#include "support/text_mode.h"
#include "support/workspace.h"
#include "tabtype/texts.h"

#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>

namespace {

using testing_support::text_mode;
using testing_support::visible;

std::string cannot_open(std::string_view name)
{
    return text_mode(std::string(tabtype::cannot_open_start) + std::string(name) +
                     std::string(tabtype::cannot_open_end));
}

struct ProgramCase {
    const char* name;
    std::vector<std::string> args;
    std::string keys;  // standard input
    std::string out;
    int status;
};

void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.name;
}

class Program : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override
    {
        workspace.write("two.txt", "one\ntwo\n");
        workspace.write("empty.txt", "");
        workspace.write("unended.txt", "a\tb\nlast");
        ::mkdir(workspace.path("a folder").c_str(), 0700);
        workspace.write("a folder/a long file name.text", "x\ty\n");
    }
    testing_support::Workspace workspace;
};

TEST_P(Program, WritesExactly)
{
    const ProgramCase& c = GetParam();
    testing_support::RunResult result = testing_support::run_program(testing_support::program_path("tabtype"),
                                                                     workspace.options(c.args, c.keys));
    EXPECT_EQ(visible(result.out), visible(c.out));
    EXPECT_EQ(visible(result.err), "");
    EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Program,
    ::testing::Values(
        // Written out whole, so that the text itself is pinned as well as where it stands.
        ProgramCase{"NoFileName", {}, "", "* Need filespec *\r\n", 1},
        ProgramCase{"MissingFile", {"nofile.txt"}, "", cannot_open("nofile.txt"), 1},
        ProgramCase{"DirectoryCannotBeOpened", {"a folder"}, "", cannot_open("a folder"), 1},
        ProgramCase{"EmptyFileWritesNothing", {"empty.txt"}, "", "", 0},
        ProgramCase{"LastLineWithoutLineFeed", {"unended.txt"}, "", "a       b\r\nlast", 0},
        ProgramCase{"PathAndLongNameAsGiven", {"a folder/a long file name.text", "2"}, "", "x y\r\n", 0},
        ProgramCase{"KeyPausesAndEndOfKeysStops", {"two.txt"}, "k", "one\r\n", 0},
        ProgramCase{"SecondKeyResumes", {"two.txt"}, "kr", "one\r\ntwo\r\n", 0},
        ProgramCase{"EscapeStopsAfterTheLine", {"two.txt"}, "\x1b", "one\r\n", 0},
        ProgramCase{"EscapeInThePauseStops", {"two.txt"}, "k\x1b", "one\r\n", 0}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
