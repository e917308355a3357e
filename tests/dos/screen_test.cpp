// What a terminal is shown of a listed file: only the console sequences ANSI.SYS understood,
// control bytes and code page 437 as the PC showed them, by the terminal's locale; into a pipe
// the same file's bytes pass exactly as written.
#include "support/process.h"
#include "support/pty.h"
#include "support/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;

const std::string box = "\xda\xc4\xc4\xbf";

struct ShownCase {
    const char* name;
    std::string listed;  // the file's bytes
    std::string at_utf8;  // the screen at a UTF-8 terminal
    std::string at_c;     // and where the locale is "C"
};

void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListedFile : public ::testing::TestWithParam<ShownCase> {
protected:
    RunOptions options(const char* locale) const
    {
        workspace.write("listed.txt", GetParam().listed);
        RunOptions run = workspace.options({workspace.path("listed.txt")});
        run.env.emplace_back("LC_ALL", locale);
        return run;
    }
    std::string screen(const char* locale) const
    {
        PtySession session;
        pty_start(session, program_path("tabtype"), options(locale));
        EXPECT_EQ(pty_finish(session), 0);
        return session.screen;
    }
    Workspace workspace;
};

TEST_P(ListedFile, IsShownAsThePcShowedIt)
{
    EXPECT_EQ(visible(screen("C.UTF-8")), visible(GetParam().at_utf8));
    EXPECT_EQ(visible(screen("C")), visible(GetParam().at_c));
}

TEST_P(ListedFile, GoesIntoAPipeAsWritten)
{
    for (const char* locale : {"C.UTF-8", "C"}) {
        RunResult result = run_program(program_path("tabtype"), options(locale));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, text_mode(GetParam().listed)) << locale;
    }
}

const std::string control_bytes =
    "\x01\x02\x03\x04\x05\x06\a\b\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a"
    "\x1c\x1d\x1e\x1f\x7f";
// The lister hands the console its text in blocks of 128 KiB: this run lies across the first
// edge.
const std::string across_edge = std::string(128 * 1024 - 2, 'x') + box;

INSTANTIATE_TEST_SUITE_P(
    Terminal, ListedFile,
    ::testing::Values(
        ShownCase{"ControlBytes", control_bytes + "\n", "☺☻♥♦♣♠\a\b♂♀♫☼►◄↕‼¶§▬↨↑↓→∟↔▲▼⌂\r\n",
                  "^A^B^C^D^E^F\a\b^K^L^N^O^P^Q^R^S^T^U^V^W^X^Y^Z^\\^]^^^_^?\r\n"},
        ShownCase{"CodePageText", box + " \x9c" "5 \x82t\x82\n", "┌──┐ £5 été\r\n",
                  box + " M-^\\5 M-^BtM-^B\r\n"},
        // A terminal of 8 bits would take 0x9B as ESC [ and 0x9D as the start of a title.
        ShownCase{"EightBitControls", "\x9b?1049h\x9d" "0;t\x07\xe9\n", "¢?1049h¥0;t\aΘ\r\n",
                  "M-^[?1049hM-^]0;t\a\xe9\r\n"},
        ShownCase{"Utf8Text", "caf\xc3\xa9 \xe2\x94\x80\n", "caf\xc3\xa9 \xe2\x94\x80\r\n",
                  "caf\xc3\xa9 \xe2M-^TM-^@\r\n"},
        ShownCase{"ForeignSequencesAsText", "\x1b[?25l\x1b[?1049h\x1b[?1000h\x1b[4hx\n",
                  "^[[?25l^[[?1049h^[[?1000h^[[4hx\r\n", "^[[?25l^[[?1049h^[[?1000h^[[4hx\r\n"},
        ShownCase{"EraseInDisplayOnlyAsTheDriverKnewIt", "a\x1b[1J\x1b[3Jb\x1b[2J\n",
                  "a\x1b[1J^[[3Jb\x1b[2J\x1b[H\r\n", "a\x1b[1J^[[3Jb\x1b[2J\x1b[H\r\n"},
        ShownCase{"WrapPutBackAtTheEnd", "\x1b[=7lwide", "\x1b[?7lwide\x1b[?7h\r\n",
                  "\x1b[?7lwide\x1b[?7h\r\n"},
        ShownCase{"RunAcrossABlockEdge", across_edge + "\n",
                  across_edge.substr(0, across_edge.size() - 4) + "┌──┐\r\n", across_edge + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe listed a piece at a time: the lister shows what it has before it waits for more.
class ListedPipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkfifo(workspace.path("listed").c_str(), 0600), 0);
        feed = ::open(workspace.path("listed").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        RunOptions run = workspace.options({workspace.path("listed")});
        run.env.emplace_back("LC_ALL", "C.UTF-8");
        pty_start(session, program_path("tabtype"), run);
    }
    void TearDown() override
    {
        if (feed >= 0)
            ::close(feed);
    }
    void feed_text(const std::string& text)
    {
        ASSERT_EQ(::write(feed, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void end_feed()
    {
        ::close(feed);
        feed = -1;
    }
    Workspace workspace;
    PtySession session;
    int feed = -1;
};

TEST_F(ListedPipe, RunSplitByAWaitIsDecidedWhenItEnds)
{
    feed_text("a\xc3");
    ASSERT_TRUE(pty_wait_for(session, "a")) << visible(session.screen);
    pty_drain(session, 200);
    feed_text("\xa9 b\xda");
    ASSERT_TRUE(pty_wait_for(session, "b")) << visible(session.screen);
    pty_drain(session, 200);
    feed_text("\xc4\xc4\xbf\n");
    end_feed();
    EXPECT_EQ(pty_finish(session), 0);
    EXPECT_EQ(visible(session.screen), visible("a\xc3\xa9 b┌──┐\r\n"));
}

TEST_F(ListedPipe, WrapIsPutBackWhenASignalEndsTheRun)
{
    feed_text("\x1b[=7lwide\n");
    ASSERT_TRUE(pty_wait_for(session, "wide")) << visible(session.screen);
    pty_drain(session, 200);
    ::kill(session.pid, SIGTERM);
    EXPECT_EQ(pty_finish(session), 128 + SIGTERM);
    EXPECT_EQ(visible(session.screen), visible("\x1b[?7lwide\r\n\x1b[?7h"));
}

}  // namespace
