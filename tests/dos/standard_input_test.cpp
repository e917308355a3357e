// The console's text reads and the keyboard's keys take standard input from one reader: what one
// has read ahead is there for the other. Each case runs in a child with a pipe as its input, since
// the reader's state lasts for the process.
#include "dos/console.h"
#include "dos/keyboard.h"

#include "support/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::visible;

// One read a letter: t a text character, l a text line, w a key waited for, p a key polled.
struct MixedReads {
    const char* name;
    std::string input;
    const char* reads;
    std::string expected;  // each read's result, as visible text, followed by '|'
};

std::string shown(int c)
{
    return c < 0 ? "end" : visible(std::string(1, static_cast<char>(c)));
}

std::string read_as(const char* reads)
{
    std::string results;
    for (const char* r = reads; *r != '\0'; ++r) {
        switch (*r) {
        case 't': results += shown(dos::console_getc()); break;
        case 'l': results += visible(dos::console_read_line(80)); break;
        case 'w': results += shown(dos::key_wait()); break;
        case 'p': results += shown(dos::key_poll()); break;
        }
        results += '|';
    }
    return results;
}

std::string run_in_child(const std::string& input, const char* reads)
{
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        std::string results = read_as(reads);
        ssize_t written = ::write(out[1], results.data(), results.size());
        ::_exit(written == static_cast<ssize_t>(results.size()) ? 0 : 1);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string results;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0)
        results.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return results;
}

class StandardInput : public testing::TestWithParam<MixedReads> {};

TEST_P(StandardInput, TextReadsAndKeysShareTheBytes)
{
    const MixedReads& c = GetParam();
    EXPECT_EQ(run_in_child(c.input, c.reads), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, StandardInput,
    testing::Values(MixedReads{"KeyAfterALoneCarriageReturn", "\rK", "tw", "\\r|K|"},
                    MixedReads{"PollAfterALoneCarriageReturn", "\rK", "tp", "\\r|K|"},
                    MixedReads{"KeyAfterCarriageReturnLineFeed", "\r\nK", "tw", "\\n|K|"},
                    MixedReads{"KeysAfterALine", "ab\ncd", "lwwp", "ab\\n|c|d|\\x00|"},
                    MixedReads{"LineAfterAKey", "Kab\r\n", "wl", "K|ab\\n|"},
                    MixedReads{"KeyAfterCtrlZEndedTheText", "a\x1aK", "lwt", "a|K|end|"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
