// Console output in text mode and the formatted-output conversions.
#include "dos/console.h"

#include "support/console_capture.h"
#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using testing_support::console_output_of;
using testing_support::visible;

// The input has both a bare line feed and a carriage return with a line feed. A carriage return
// goes in front of a line feed even where one stands already, so "b\r\n" leaves as "b\r\r\n".
TEST(Console, LineFeedGoesOutAsCarriageReturnLineFeed)
{
    EXPECT_EQ(visible(console_output_of([] { dos::console_write("a\nb\r\n\n"); })), "a\\r\\nb\\r\\r\\n\\r\\n");
}

TEST(Console, BlockGoesOutAfterWhatIsBufferedAndMutedWithTheRest)
{
    std::string out = console_output_of([] {
        dos::console_write("a\n");
        // The block keeps its bytes as they are: "b\r\n" gains no second carriage return, as it
        // would through console_write.
        dos::console_write_text(std::span<const char>("b\r\n", 3));
        dos::console_write("c");
        dos::console_mute(true);
        dos::console_write_text(std::span<const char>("hidden", 6));
        dos::console_mute(false);
    });
    EXPECT_EQ(visible(out), "a\\r\\nb\\r\\nc");
}

TEST(Console, FormattedOutputConversions)
{
    std::string out = console_output_of([] {
        // %x gives upper-case digits, 0xF9 as F9, and zero still prints one digit.
        dos::console_printf("[%d|%d|%u|%x|%x|%c|%s|%%]\n", 720, -3, 65535u, 0xF9u, 0u, 'A', "ab");
    });
    EXPECT_EQ(visible(out), "[720|-3|65535|F9|0|A|ab|%]\\r\\n");
}

}  // namespace
