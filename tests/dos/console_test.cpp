// Console output in text mode and the formatted-output conversions.
#include "dos/console.h"

#include "support/console_capture.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using testing_support::console_output_of;
using testing_support::visible;

// Runs console calls inside console_output_of and checks the bytes that came out: line-end
// translation, the order of buffered text and blocks, muting, and number formats. The locale test
// instead changes LC_ALL for the process and puts it back afterwards.
TEST(Console, LineFeedGoesOutAsCarriageReturnLineFeed)
{
    // Each line feed gains a carriage return even if one already precedes it, so \r\n becomes
    // \r\r\n.
    EXPECT_EQ(visible(console_output_of([] { dos::console_write("a\nb\r\n\n"); })), "a\\r\\nb\\r\\r\\n\\r\\n");
}

TEST(Console, BlockGoesOutAfterWhatIsBufferedAndMutedWithTheRest)
{
    std::string out = console_output_of([] {
        dos::console_write("a\n");
        // The block keeps its own \r\n unchanged. The explicit length leaves out the literal's
        // closing zero byte.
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
        dos::console_printf("[%d|%d|%u|%x|%x|%c|%s|%%]\n", 720, -3, 65535u, 0xF9u, 0u, 'A', "ab");
    });
    // Hexadecimal digits come out in upper case.
    EXPECT_EQ(visible(out), "[720|-3|65535|F9|0|A|ab|%]\\r\\n");
}

// The locale a program's names are shown for: LC_ALL first, as setlocale reads it.
TEST(Console, ShowsUtf8WhereTheLocaleIs)
{
    const char* before = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const std::pair<const char*, bool> rows[] = {{"C.UTF-8", true}, {"en_GB.utf8", true}, {"C", false}, {"de_DE.ISO-8859-1", false}};
    for (auto [locale, utf8] : rows) {
        ::setenv("LC_ALL", locale, 1);
        // The answer must follow the environment at each call, not one remembered from the first.
        EXPECT_EQ(dos::console_shows_utf8(), utf8) << locale;
    }
    if (saved)
        ::setenv("LC_ALL", saved->c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

}  // namespace
