// hueloom's reading of the file as a text stream, in pieces of at most 159 characters.
#include "hueloom_process.h"

#include "hueloom/listed_file.h"
#include "support/failed_reads.h"
#include "support/tools.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

using hueloom_test::banner;
using hueloom_test::done;
using hueloom_test::HueloomProcess;
using testing_support::visible;

struct ListingCase {
    const char* name;
    std::string text;
    std::string screen;  // between the banner and the end marker
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Listing : public HueloomProcess, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(Listing, ShowsFileInPieces)
{
    write(GetParam().text);
    hueloom_test::Outcome outcome = run({"t.txt"});
    EXPECT_EQ(visible(outcome.out), visible(banner + GetParam().screen + done));
    EXPECT_EQ(outcome.status, 0);
}

std::string xs(std::size_t n)
{
    return std::string(n, 'x');
}

// The first read takes 64 KiB: these files put a CR as its last byte, so the byte after it
// comes with the next read. A CR LF pair there is still one LF, which lets 158 characters and
// the LF make one piece; a CR kept by mistake would make the LF a piece of its own.
constexpr std::size_t first_read = 64 * 1024;
std::string empty_lines_then_cr_at_end_of_first_read(const std::string& after_cr)
{
    return std::string(first_read - 1 - 158, '\n') + xs(158) + "\r" + after_cr;
}
std::string screen_of_empty_lines()
{
    std::string lines;
    for (std::size_t i = 0; i < first_read - 1 - 158; ++i)
        lines += "\r\n";
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    TextStream, Listing,
    ::testing::Values(
        ListingCase{"EmptyFile", "", ""},
        ListingCase{"LastLineWithoutLineFeed", "one\ntwo", "one\r\ntwo\r\n"},
        ListingCase{"LineOf158FitsOnePiece", xs(158) + "\n", xs(158) + "\r\n"},
        ListingCase{"LineOf159LeavesLineFeedAsPieceOfItsOwn", xs(159) + "\nz\n",
                    xs(159) + "\r\n\r\nz\r\n"},
        ListingCase{"LongLineIsBrokenEvery159", xs(400) + "\n",
                    xs(159) + "\r\n" + xs(159) + "\r\n" + xs(82) + "\r\n"},
        ListingCase{"CtrlZEndsTheFile", "one\ntw\x1ao\nthree\n", "one\r\ntw\r\n"},
        ListingCase{"CtrlZFirstIsAnEmptyListing", "\x1a" "abc\n", ""},
        ListingCase{"CrLfIsOneCharacter", xs(158) + "\r\nnext\r\n", xs(158) + "\r\nnext\r\n"},
        ListingCase{"LoneCrCountsButIsNotShown", xs(158) + "\ry\n", xs(158) + "\r\ny\r\n"},
        ListingCase{"CrBeforeCtrlZIsLone", xs(158) + "\r\x1a\n", xs(158) + "\r\n"},
        ListingCase{"CrLfAcrossReads", empty_lines_then_cr_at_end_of_first_read("\nz\n"),
                    screen_of_empty_lines() + xs(158) + "\r\nz\r\n"},
        ListingCase{"LoneCrAtEndOfRead", empty_lines_then_cr_at_end_of_first_read("yz\n"),
                    screen_of_empty_lines() + xs(158) + "\r\nyz\r\n"},
        ListingCase{"CrAtEndOfFileAfterRead", empty_lines_then_cr_at_end_of_first_read(""),
                    screen_of_empty_lines() + xs(158) + "\r\n"}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// A file of many reads and many output blocks lists as the sum of its lines.
TEST_F(HueloomProcess, LargeFileListsLikeEachOfItsLines)
{
    const std::string line = "some \\rred\\n and \\oorange\\n words\r\n";
    write(line);
    hueloom_test::Outcome one = run({"-p", "t.txt"});
    std::string one_screen = one.out.substr(banner.size(), one.out.size() - banner.size() - done.size());
    std::string text, screen, printer;
    for (int i = 0; i < 30000; ++i) {
        text += line;
        screen += one_screen;
        printer += one.printer;
    }
    write(text);
    ::unlink(path("prn.out").c_str());
    hueloom_test::Outcome many = run({"-p", "t.txt"});
    EXPECT_TRUE(many.out == banner + screen + done) << "the screen differs";
    EXPECT_TRUE(many.printer == printer) << "the printer copy differs";
}

// A read of a file of several chunks that fails, wherever it comes, ends the listing with the
// message of a file that cannot be read, status 1 and no end marker, after what the chunks read
// before it give as a whole file. The lines are 100 bytes, so that a chunk's end cuts one: its
// piece is shown up to the cut and ended, and the message starts a line of its own. On one
// processor and on two the reads come in the file's order; on all (in parts, where there are four
// or more) each part's thread reads the parts it takes, so which chunk fails first is not known.
class FailedRead : public HueloomProcess, public ::testing::WithParamInterface<unsigned> {};

TEST_P(FailedRead, EndsWithTheMessageOnALineAfterTheChunksReadBefore)
{
    const unsigned processors = GetParam();
    constexpr std::size_t line_size = 100;
    constexpr std::size_t chunk = hueloom::ListedFile::chunk_size;
    constexpr std::size_t chunks = 4;
    std::string text;
    for (std::size_t i = 0; text.size() < chunks * chunk + chunk / 2; ++i) {
        std::string line = "\\rline " + std::to_string(10000 + i) + " \\bof a hundred \\gbytes";
        line.resize(line_size - 1, '.');
        text += line + "\n";
    }
    write(text);
    const hueloom_test::Outcome whole = run({"t.txt"});
    ASSERT_EQ(whole.status, 0);
    const std::string message = testing_support::text_mode(hueloom::cannot_open_file);
    // What a failure after the first n chunks shows: their listing as a whole file, without the
    // end marker, then the message.
    std::vector<std::string> after_chunks;
    for (std::size_t n = 0; n <= chunks + 1; ++n) {
        write(text.substr(0, std::min(text.size(), n * chunk)), "cut.txt");
        const std::string shown = run({"cut.txt"}).out;
        ASSERT_TRUE(shown.ends_with(done));
        after_chunks.push_back(shown.substr(0, shown.size() - done.size()) + message);
    }
    testing_support::RunOptions options = workspace.options({"t.txt"});
    for (const testing_support::FailedRead& failed :
         testing_support::runs_with_each_read_failing(testing_support::program_path("hueloom"), options,
                                                      path("t.txt"), processors)) {
        SCOPED_TRACE("read " + std::to_string(failed.read));
        const std::string& out = failed.result.out;
        const std::string end_of_it = visible(out.substr(out.size() > 80 ? out.size() - 80 : 0));
        if (processors == 0) {
            bool after_some = failed.result.status == 0 && out == whole.out;
            for (const std::string& expected : after_chunks)
                after_some = after_some || (failed.result.status == 1 && out == expected);
            EXPECT_TRUE(after_some) << "the end of what came: " << end_of_it;
            continue;
        }
        // Read 1 is made at the opening; on two processors the later ones are the second
        // thread's, which reads from the second chunk on.
        const std::size_t chunks_before =
            std::min<std::size_t>(chunks + 1, processors == 1 ? failed.read - 1 : (failed.read == 1 ? 0 : failed.read));
        EXPECT_EQ(failed.result.status, 1);
        EXPECT_TRUE(out == after_chunks[chunks_before])
            << chunks_before << " chunks and the message expected; the end of what came: " << end_of_it;
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, FailedRead, ::testing::Values(1u, 2u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::string(info.param == 1   ? "PinnedToOneProcessor"
                                                : info.param == 2 ? "OnTwoProcessors"
                                                                  : "OnEveryProcessor");
                         });

// Under a limit on its address space hueloom lists the whole file, or, where not even the listing
// in order can have its memory, ends "out of memory" having listed nothing: the parts' buffers
// and threads give way to the listing in order. The limits are scanned up from the lowest that
// lists, in steps finer than a part's buffers, to well past what all the parts take.
TEST_F(HueloomProcess, UnderAMemoryLimitListsAllOrNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit";
#endif
    std::string text;
    for (int i = 0; text.size() < 16 * hueloom::ListedFile::chunk_size; ++i)
        text += "\\rline " + std::to_string(i) + " \\bof markup \\gand more\\n\n";
    write(text);
    const hueloom_test::Outcome whole = run({"t.txt"});
    ASSERT_EQ(whole.status, 0);
    const std::string prlimit = testing_support::tool_path("prlimit", "util-linux");
    const auto limited = [&](std::size_t kilobytes) {
        return testing_support::run_program(
            prlimit, workspace.options({"--as=" + std::to_string(kilobytes * 1024), testing_support::program_path("hueloom"), "t.txt"}));
    };
    // Too little to start (the loader says so), too little for the runtime to throw, or the
    // message and nothing after it; never a part of the listing.
    const auto lists_all_or_nothing = [&](std::size_t kilobytes, const testing_support::RunResult& result) {
        if (result.status == 0) {
            EXPECT_TRUE(result.out == whole.out) << kilobytes << " KB: " << result.out.size() << " bytes listed";
            return;
        }
        EXPECT_TRUE(result.out.empty() || result.out == banner)
            << kilobytes << " KB: " << visible(result.out.substr(0, 200)) << visible(result.err);
        const bool loader = result.status == 127;
        const bool no_room_to_throw = result.status == 128 + SIGABRT &&
                                      result.err == "terminate called without an active exception\n";
        EXPECT_TRUE(loader || no_room_to_throw || (result.status == 1 && result.err == "hueloom: out of memory\n"))
            << kilobytes << " KB: status " << result.status << ", " << visible(result.err);
    };
    constexpr std::size_t step = 256;
    std::size_t lowest = 2048;
    for (; lowest < 256 * 1024; lowest += step) {
        const testing_support::RunResult result = limited(lowest);
        if (result.status == 0)
            break;
        lists_all_or_nothing(lowest, result);
    }
    ASSERT_LT(lowest, 256u * 1024) << "no limit let it list";
    // Just below the lowest, where the memory runs out ever later in the run, finer.
    for (std::size_t kilobytes = lowest - step; kilobytes < lowest; kilobytes += 8)
        lists_all_or_nothing(kilobytes, limited(kilobytes));
    for (std::size_t kilobytes = lowest; kilobytes < lowest + 64 * 1024; kilobytes += step) {
        const testing_support::RunResult result = limited(kilobytes);
        ASSERT_EQ(result.status, 0) << kilobytes << " KB, the lowest that listed being " << lowest << " KB: "
                                    << visible(result.err);
        ASSERT_TRUE(result.out == whole.out) << kilobytes << " KB: " << result.out.size() << " bytes listed";
    }
}

}  // namespace
