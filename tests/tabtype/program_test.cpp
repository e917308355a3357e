// tabtype as a process, byte for byte: its two messages, the files it lists, and the bytes of
// standard input taken as keys when it is not a terminal.
#include "support/failed_reads.h"
#include "support/process.h"
#include "support/text_mode.h"
#include "support/workspace.h"
#include "tabtype/listed_file.h"
#include "tabtype/texts.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Standard output that is the listed file, by whatever name, would be read while it grows:
// refused on standard error before a byte is written, the file left as it was. A device that
// is both (/dev/null) is no file to grow.
struct ListedOutputCase {
    const char* name;
    const char* listed;
    const char* redirection;
    std::string err;
    int status;
};

void PrintTo(const ListedOutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListedFileAsOutput : public ::testing::TestWithParam<ListedOutputCase> {};

std::string output_is_listed(std::string_view name)
{
    return text_mode(std::string(tabtype::output_is_listed_start) + std::string(name) +
                     std::string(tabtype::output_is_listed_end));
}

TEST_P(ListedFileAsOutput, IsRefusedBeforeAnythingIsWritten)
{
    const ListedOutputCase& c = GetParam();
    testing_support::Workspace workspace;
    workspace.write("two.txt", "one\ntwo\n");
    ASSERT_EQ(::link(workspace.path("two.txt").c_str(), workspace.path("linked.txt").c_str()), 0);
    testing_support::RunOptions options = workspace.options({c.listed});
    // A listing that reads its own output grows the file without end.
    options.file_size_limit = 1 << 20;
    testing_support::RunResult result =
        testing_support::run_redirected(testing_support::program_path("tabtype"), c.redirection, options);
    EXPECT_EQ(visible(result.err), visible(c.err));
    EXPECT_EQ(result.status, c.status);
    std::string listed = testing_support::read_file(workspace.path("two.txt"));
    EXPECT_TRUE(listed == "one\ntwo\n") << listed.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ListedFileAsOutput,
    ::testing::Values(
        ListedOutputCase{"AppendedTo", "two.txt", ">> two.txt", "* Cannot Write To Listed File: two.txt *\r\n", 1},
        ListedOutputCase{"HardLinkOpenedForReadingAndWriting", "linked.txt", "1<> two.txt",
                         output_is_listed("linked.txt"), 1},
        ListedOutputCase{"DeviceIsNoFileToGrow", "/dev/null", "> /dev/null", "", 0}),
    [](const ::testing::TestParamInfo<ListedOutputCase>& info) { return std::string(info.param.name); });

// A read of a file of several chunks that fails, wherever it comes, ends the listing with the
// message of a file that cannot be read and status 1, after what the chunks read before it give
// as a whole file. The lines are 100 bytes, so that a chunk's end cuts one: it is shown up to the
// cut, and the message starts a line of its own. On one processor and on two the reads come in
// the file's order; on all (in parts, where there are four or more) each part's thread reads the
// parts it takes, so which chunk fails first is not known.
class FailedRead : public ::testing::TestWithParam<unsigned> {};

TEST_P(FailedRead, EndsWithTheMessageOnALineAfterTheChunksReadBefore)
{
    const unsigned processors = GetParam();
    constexpr std::size_t line_size = 100;
    constexpr std::size_t chunks = 4;
    std::string text;
    for (std::size_t i = 0; text.size() < chunks * tabtype::chunk_size + tabtype::chunk_size / 2; ++i) {
        std::string line = "line\t" + std::to_string(10000 + i) + "\tof\ta\thundred\tbytes";
        line.resize(line_size - 1, '.');
        text += line + "\n";
    }
    testing_support::Workspace workspace;
    workspace.write("long.txt", text);
    const std::string tabtype = testing_support::program_path("tabtype");
    const testing_support::RunResult whole = testing_support::run_program(tabtype, workspace.options({"long.txt"}));
    ASSERT_EQ(whole.status, 0);
    // What a failure after the first n chunks shows: their listing as a whole file, then the
    // message, on a line of its own.
    std::vector<std::string> after_chunks;
    for (std::size_t n = 0; n <= chunks + 1; ++n) {
        const std::size_t cut = std::min(text.size(), n * tabtype::chunk_size);
        workspace.write("cut.txt", text.substr(0, cut));
        const std::string shown = testing_support::run_program(tabtype, workspace.options({"cut.txt"})).out;
        const bool line_cut = cut > 0 && text[cut - 1] != '\n';
        ASSERT_EQ(line_cut, n > 0 && n <= chunks);
        after_chunks.push_back(shown + (line_cut ? "\r\n" : "") + cannot_open("long.txt"));
    }
    for (const testing_support::FailedRead& run : testing_support::runs_with_each_read_failing(
             tabtype, workspace.options({"long.txt"}), workspace.path("long.txt"), processors)) {
        SCOPED_TRACE("read " + std::to_string(run.read));
        const std::string end_of_it = visible(run.result.out.substr(run.result.out.size() > 80 ? run.result.out.size() - 80 : 0));
        EXPECT_EQ(visible(run.result.err), "");
        if (processors == 0) {
            bool after_some = run.result.status == 0 && run.result.out == whole.out;
            for (const std::string& expected : after_chunks)
                after_some = after_some || (run.result.status == 1 && run.result.out == expected);
            EXPECT_TRUE(after_some) << "the end of what came: " << end_of_it;
            continue;
        }
        // Read 1 is made at the opening; on two processors the later ones are the second
        // thread's, which reads from the second chunk on.
        const std::size_t chunks_before = std::min<std::size_t>(chunks + 1, processors == 1 ? run.read - 1 : (run.read == 1 ? 0 : run.read));
        EXPECT_EQ(run.result.status, 1);
        EXPECT_TRUE(run.result.out == after_chunks[chunks_before])
            << chunks_before << " chunks and the message expected; the end of what came: " << end_of_it;
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, FailedRead, ::testing::Values(1u, 2u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::string(info.param == 1   ? "PinnedToOneProcessor"
                                                : info.param == 2 ? "OnTwoProcessors"
                                                                  : "OnEveryProcessor");
                         });

}  // namespace
