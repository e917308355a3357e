// The listing in process: tab expansion, the tab width argument, line ends, NUL, long lines and
// the Ctrl-Z filler rule. Standard input is /dev/null, so no key ever pauses the listing.
#include "tabtype/tabtype.h"

#include "dos/program.h"

#include "support/console_capture.h"
#include "support/process.h"
#include "support/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::visible;

// Writes given bytes to a scratch file, runs the lister on it within the test process, and
// compares the captured console output and exit status with a table of cases. Each case holds the
// file's bytes, the arguments after the path and the exact expected output. The suite's setup
// replaces standard input before its first case runs.
struct ListingCase {
    const char* name;
    std::string file;
    std::vector<const char*> width;  // the second argument, when there is one
    std::string out;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The length must not be below the text's size, or the unsigned subtraction wraps. The five bytes
// of "text\n" padded to 128 gain 123 fillers.
std::string padded_with_ctrl_z(const std::string& text, std::size_t length)
{
    return text + std::string(length - text.size(), '\x1a');
}

struct Listing {
    int status = -1;
    std::string out;
};

// A normal return gives status 0, and a dos::ProgramExit gives the status it carries. Any other
// exception is not caught here.
Listing list(const std::string& file_bytes, const std::vector<const char*>& width)
{
    testing_support::Workspace workspace;
    workspace.write("listed.txt", file_bytes);
    std::string path = workspace.path("listed.txt");
    // The words point into path and the case's own strings, so these must outlive the call.
    std::vector<char*> words{path.data()};
    for (const char* word : width)
        words.push_back(const_cast<char*>(word));
    Listing result;
    result.out = testing_support::console_output_of([&] {
        try {
            tabtype::run_tabtype(words);
            result.status = 0;
        } catch (const dos::ProgramExit& exit) {
            result.status = exit.status;
        }
    });
    return result;
}

class Listed : public ::testing::TestWithParam<ListingCase> {
protected:
    // The replacement holds for the whole process and is not undone after the suite. The extra
    // descriptor can be closed because dup2 leaves standard input open on its own.
    static void SetUpTestSuite()
    {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
};

TEST_P(Listed, WritesTheExpandedText)
{
    const ListingCase& c = GetParam();
    Listing result = list(c.file, c.width);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(visible(result.out), visible(c.out));
}

const std::string eight = "        ";
// 10000 bytes in the file; each piece fills one 8-column stop, so the expected line has 20000
// columns.
const std::string long_line = repeat("abc\t", 2500);
// Longer than one read of the file, so the line reaches the lister in pieces.
const std::string over_a_chunk = std::string(70000, 'x');

// Strings with a NUL carry an explicit length, since a plain literal would end there, and "\x1a"
// "b" is split so that the b is not read as part of the hex escape. In the long-line case, 70000
// is 3 * 23333 + 1, so the tab starts at column 1 and gives two spaces. The filler cases turn on
// the file's size: 128 and 65664 (513 * 128) drop the trailing Ctrl-Z bytes, while 127 and 65537
// keep them, 127 - 5 = 122 in the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, Listed,
    ::testing::Values(
        ListingCase{"TabAtColumn0", "\tx\n", {}, eight + "x\r\n"},
        ListingCase{"TabAtColumn5", "abcde\tx\n", {}, "abcde   x\r\n"},
        ListingCase{"TabAtColumn8MovesAFullStop", "abcdefgh\tx", {}, "abcdefgh" + eight + "x"},
        ListingCase{"TabsRestartAtEachLine", "ab\tc\n\tx", {}, "ab      c\r\n" + eight + "x"},
        ListingCase{"Width1GivesOneSpace", "a\tb\t\tc", {"1"}, "a b  c"},
        ListingCase{"Width20Accepted", "\tx", {"20"}, std::string(20, ' ') + "x"},
        ListingCase{"Width0Ignored", "ab\tc", {"0"}, "ab      c"},
        ListingCase{"Width21Ignored", "ab\tc", {"21"}, "ab      c"},
        ListingCase{"WidthMinus4Ignored", "ab\tc", {"-4"}, "ab      c"},
        ListingCase{"WidthAbcIgnored", "ab\tc", {"abc"}, "ab      c"},
        ListingCase{"Width4xIs4", "ab\tc", {"4x"}, "ab  c"},
        ListingCase{"WidthAfterBlanks", "ab\tc", {" \t3"}, "ab c"},
        ListingCase{"WidthTooLargeToHoldDoesNotWrap", "ab\tc", {"65539"}, "ab      c"},
        ListingCase{"ArgumentsAfterTheWidthIgnored", "ab\tc", {"4", "2"}, "ab  c"},
        ListingCase{"CrLfIsOneLineBreak", "a\r\nb\r\n", {}, "a\r\nb\r\n"},
        ListingCase{"LoneCrDroppedAndNotCounted", "abc\rde\tx", {}, "abcde   x"},
        ListingCase{"BackspaceAndEscapeCountOneColumn", "a\b\x1b\tx", {}, "a\b\x1b     x"},
        ListingCase{"NulEndsTheLineOutput", std::string("ab\0cd\nef\n", 9), {}, "abef\r\n"},
        // The text is scanned sixteen bytes at a time: stops at the last and first byte of a block.
        ListingCase{"TabEndingABlock", "123456789012345\tx\n", {}, "123456789012345 x\r\n"},
        ListingCase{"TabStartingABlock", "1234567890123456\tx", {}, "1234567890123456" + eight + "x"},
        ListingCase{"CrAndNulAtBlockEdges", std::string("123456789012345\r6\0x\ny", 21), {},
                    "1234567890123456y"},
        ListingCase{"LongLineWithTabs", long_line + "\n", {}, repeat("abc     ", 2500) + "\r\n"},
        ListingCase{"LineLongerThanAReadKeepsItsColumn", over_a_chunk + "\tz\n", {"3"},
                    over_a_chunk + "  z\r\n"},
        ListingCase{"NulSilencesTheRestOfALongLine", std::string("a\0", 2) + over_a_chunk + "\nb",
                    {}, "ab"},
        ListingCase{"EmptyFile", "", {}, ""},
        ListingCase{"CtrlZFillerAtMultipleOf128Dropped", padded_with_ctrl_z("text\n", 128), {},
                    "text\r\n"},
        ListingCase{"CtrlZKeptOffAMultipleOf128", padded_with_ctrl_z("text\n", 127), {},
                    "text\r\n" + std::string(122, '\x1a')},
        ListingCase{"CtrlZInsideTheTextKept", padded_with_ctrl_z("a\x1a" "b\n", 128).replace(127, 1, "c"),
                    {}, "a\x1a" "b\r\n" + std::string(123, '\x1a') + "c"},
        ListingCase{"CtrlZFillerAcrossReadsDropped", padded_with_ctrl_z(std::string(65530, 'a'), 65536 + 128),
                    {}, std::string(65530, 'a')},
        ListingCase{"CtrlZAcrossReadsKeptOffAMultiple", padded_with_ctrl_z(std::string(65530, 'a'), 65537),
                    {}, padded_with_ctrl_z(std::string(65530, 'a'), 65537)},
        ListingCase{"OnlyCtrlZAtMultipleOf128", std::string(256, '\x1a'), {}, ""},
        ListingCase{"OnlyCtrlZOffAMultipleAllKept", std::string(5000, '\x1a'), {},
                    std::string(5000, '\x1a')}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

}  // namespace
