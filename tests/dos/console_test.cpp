// Console output in text mode and the formatted-output conversions.
#include "dos/console.h"
#include "dos/testing.h"

#include "support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testing_support::visible;

std::string captured(void (*write_some)())
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    dos::console_redirect_for_test(fds[1]);
    write_some();
    dos::console_flush();
    dos::console_redirect_for_test(-1);
    ::close(fds[1]);
    std::string bytes;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return bytes;
}

TEST(Console, LineFeedGoesOutAsCarriageReturnLineFeed)
{
    EXPECT_EQ(visible(captured([] { dos::console_write("a\nb\r\n\n"); })), "a\\r\\nb\\r\\r\\n\\r\\n");
}

TEST(Console, BlockGoesOutAfterWhatIsBufferedAndMutedWithTheRest)
{
    std::string out = captured([] {
        dos::console_write("a\n");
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
    std::string out = captured([] {
        dos::console_printf("[%d|%d|%u|%x|%x|%c|%s|%%]\n", 720, -3, 65535u, 0xF9u, 0u, 'A', "ab");
    });
    EXPECT_EQ(visible(out), "[720|-3|65535|F9|0|A|ab|%]\\r\\n");
}

}  // namespace
