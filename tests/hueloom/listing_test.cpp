// hueloom's reading of the file as a text stream, in pieces of at most 159 characters.
#include "hueloom_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
