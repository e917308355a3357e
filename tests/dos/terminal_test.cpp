// The programs at a terminal, run as jobs of a stand-in shell: every end leaves the terminal's
// settings, the flags of its shared open file and the screen as a shell expects them; key mode
// is taken only in the foreground and, for a lister, only with its output at the terminal; a
// text-mode read ends at Ctrl-Z or Ctrl-D.
#include "support/process.h"
#include "support/pty.h"
#include "support/workspace.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testing_support;

// A scratch directory with a file in colour, an empty drive table and a pipe to list, which the
// test holds open so a program reading it waits at a known point.
class TerminalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace.write("colours.txt", "a\\rred\\nb");
        ASSERT_EQ(::mkfifo((dir + "/listed").c_str(), 0600), 0);
        feed = ::open((dir + "/listed").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed, 0);
    }
    void TearDown() override
    {
        end_feed();
    }
    RunOptions options(std::vector<std::string> args) const
    {
        for (std::string& arg : args)
            if (arg.rfind("DIR/", 0) == 0)
                arg = dir + arg.substr(3);
        RunOptions run = workspace.options(std::move(args));
        run.env.emplace_back("LPT1", workspace.path("printer"));
        return run;
    }
    void feed_text(const std::string& text)
    {
        ASSERT_EQ(::write(feed, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void end_feed()
    {
        if (feed >= 0)
            ::close(feed);
        feed = -1;
    }
    Workspace workspace;
    const std::string& dir = workspace.dir;
    int feed = -1;
};

bool vsusp_off(const termios& settings)
{
    return settings.c_cc[VSUSP] == _POSIX_VDISABLE;
}

bool key_mode_on(const termios& settings)
{
    return (settings.c_lflag & (ICANON | ECHO)) == 0;
}

// Waits up to two seconds for the terminal's settings to satisfy a test.
bool settings_come_to(const PtySession& session, bool (*test)(const termios&))
{
    for (int i = 0; i < 200; ++i) {
        if (test(pty_settings(session)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void expect_left_as_found(const PtySession& session)
{
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
    EXPECT_EQ(session.file_flags_after, session.file_flags_before);
}

struct EndCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string listed;    // written to the listed pipe at the start
    std::string wait_for;  // shown before the keys are typed and the signal sent
    std::string keys;
    int signal;  // 0: none
    int status;
    std::string shown;  // the screen holds this
    std::string ends;   // and ends with this
    tcflag_t output_flags_off = 0;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class EveryEnd : public TerminalFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EveryEnd, LeavesTheTerminalAsFound)
{
    const EndCase& c = GetParam();
    PtySession session;
    JobOptions job;
    job.output_flags_off = c.output_flags_off;
    pty_start_job(session, program_path(c.program), options(c.args), job);
    if (!c.listed.empty())
        feed_text(c.listed);
    if (!c.wait_for.empty()) {
        ASSERT_TRUE(pty_wait_for(session, c.wait_for)) << visible(session.screen);
    }
    if (!c.keys.empty()) {
        // In key mode or a line read before the keys come, as a user would type them.
        pty_drain(session, 200);
        pty_type(session, c.keys);
    }
    if (c.signal != 0) {
        pty_drain(session, 200);
        ::kill(session.job, c.signal);
    }
    EXPECT_EQ(pty_finish(session), c.status) << visible(session.screen);
    expect_left_as_found(session);
    if (!c.shown.empty()) {
        EXPECT_NE(session.screen.find(c.shown), std::string::npos) << visible(session.screen);
    }
    ASSERT_GE(session.screen.size(), c.ends.size());
    EXPECT_EQ(visible(session.screen.substr(session.screen.size() - c.ends.size())), visible(c.ends));
    if ((c.output_flags_off & ONLCR) == 0) {
        EXPECT_EQ(session.screen.find("\r\r\n"), std::string::npos) << visible(session.screen);
    }
}

const std::string refusal = " drive selected is not configured in system";

INSTANTIATE_TEST_SUITE_P(
    Terminal, EveryEnd,
    ::testing::Values(
        EndCase{"MessageWithoutLineEndIsFollowedByOne", "tessel", {"z"}, "", "", "", 0, 1, "",
                "drive not there\r\n"},
        EndCase{"ColoursAreResetAtTheEnd", "hueloom", {"DIR/colours.txt"}, "", "", "", 0, 0, "",
                "{DONE}\r\n\x1b[0m"},
        EndCase{"ColoursAreResetWhenASignalEndsTheRun", "tabtype", {"DIR/listed"}, "\x1b[31mred\n",
                "red", "", SIGTERM, 128 + SIGTERM, "", "red\r\n\x1b[0m"},
        EndCase{"LayerSendsTheCrWhereTheTerminalAddsNone", "tessel", {}, "", " Drive = ", "z", 0, 0,
                "directories \r\n", refusal + "\r\n", ONLCR},
        EndCase{"CtrlZEndsTheNumber", "mathtab", {}, "", "Enter argument: ", "2\x1a", 0, 0,
                "2^Z\r\nArgument = 2.000000\r\n", "\r\n"},
        EndCase{"CtrlDEndsTheNumberInTheLine", "mathtab", {}, "", "Enter argument: ", "2\x04", 0, 0,
                "Argument = 2.000000\r\n", "\r\n"},
        EndCase{"CtrlZEndsTheChoiceLine", "prnsetup", {}, "", "Choice ==>", "IE\x1a", 0, 0,
                "IE^Z\r\nI\r\nE\r\n", "E\r\n"},
        EndCase{"BreakDuringALineRead", "mathtab", {}, "", "Enter argument: ", "\x03", 0, 128 + SIGINT,
                "", ""},
        EndCase{"SignalDuringALineRead", "prnsetup", {}, "", "Choice ==>", "", SIGHUP, 128 + SIGHUP,
                "", ""},
        EndCase{"HangUpInKeyMode", "tabtype", {"DIR/listed"}, "one\n", "one", "", SIGHUP, 128 + SIGHUP,
                "", ""},
        EndCase{"ClosedPipeInKeyMode", "tabtype", {"DIR/listed"}, "one\n", "one", "", SIGPIPE,
                128 + SIGPIPE, "", ""},
        EndCase{"UserSignalInKeyMode", "tabtype", {"DIR/listed"}, "one\n", "one", "", SIGUSR1,
                128 + SIGUSR1, "", ""},
        EndCase{"AlarmInKeyMode", "tabtype", {"DIR/listed"}, "one\n", "one", "", SIGALRM, 128 + SIGALRM,
                "", ""},
        EndCase{"RealTimeSignalInKeyMode", "tabtype", {"DIR/listed"}, "one\n", "one", "", SIGRTMIN,
                128 + SIGRTMIN, "", ""},
        EndCase{"TerminationInAPause", "tabtype", {"DIR/listed"}, "one\n", "one", "k", SIGTERM,
                128 + SIGTERM, "", ""},
        EndCase{"BreakInKeyMode", "tessel", {}, "", " Drive = ", "\x03", 0, 128 + SIGINT, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

using Jobs = TerminalFixture;

TEST_F(Jobs, ListerInTheBackgroundRunsToTheEndAndLeavesTheTerminalAlone)
{
    PtySession session;
    JobOptions job;
    job.foreground = false;
    pty_start_job(session, program_path("tabtype"), options({"DIR/listed"}), job);
    feed_text("one\n");
    ASSERT_TRUE(pty_wait_for(session, "one")) << visible(session.screen);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
    // Not read: a key would pause the listing until a second one.
    pty_type(session, "k");
    feed_text("two\n");
    ASSERT_TRUE(pty_wait_for(session, "two")) << visible(session.screen);
    end_feed();
    EXPECT_EQ(pty_job_wait_stop(session, 500), 0);
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    expect_left_as_found(session);
}

TEST_F(Jobs, ListerWithItsOutputInAFileRunsToTheEndAndLeavesTheTerminalAlone)
{
    PtySession session;
    pty_start_job(session, program_path("tabtype"), options({"DIR/listed"}), JobOptions{},
                  dir + "/out");
    feed_text("one\n");
    pty_drain(session, 200);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
    pty_type(session, "k");
    pty_drain(session, 200);
    feed_text("two\n");
    end_feed();
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    expect_left_as_found(session);
    EXPECT_EQ(visible(read_file(dir + "/out")), visible("one\r\ntwo\r\n"));
}

TEST_F(Jobs, ListerIntoAClosedPipeEndsQuietlyAndLeavesTheTerminalAlone)
{
    std::string out = dir + "/out";
    ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    int reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PtySession session;
    pty_start_job(session, program_path("tabtype"), options({"DIR/listed"}), JobOptions{}, out);
    feed_text("one\n");
    std::string got;
    for (int i = 0; i < 500 && got.find('\n') == std::string::npos; ++i) {
        char chunk[64];
        ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n > 0)
            got.append(chunk, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(visible(got), visible("one\r\n"));
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
    ::close(reader);
    feed_text("two\n");
    EXPECT_EQ(pty_finish(session), 128 + SIGPIPE);
    EXPECT_EQ(visible(session.screen), "");
    expect_left_as_found(session);
}

TEST_F(Jobs, StoppedListerGivesTheTerminalBackUntilItIsInTheForegroundAgain)
{
    PtySession session;
    pty_start_job(session, program_path("tabtype"), options({"DIR/listed"}), JobOptions{});
    feed_text("one\n");
    ASSERT_TRUE(pty_wait_for(session, "one")) << visible(session.screen);
    ASSERT_TRUE(settings_come_to(session, key_mode_on));

    pty_type(session, "\x1a");
    ASSERT_EQ(pty_job_wait_stop(session), SIGTSTP);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));

    pty_job_continue(session, false);
    feed_text("two\n");
    ASSERT_TRUE(pty_wait_for(session, "two")) << visible(session.screen);
    pty_drain(session, 200);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));

    pty_job_continue(session, true);
    ASSERT_TRUE(settings_come_to(session, key_mode_on));
    pty_type(session, "\x1b");
    pty_drain(session, 200);
    feed_text("three\nfour\n");
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_EQ(session.screen.find("four"), std::string::npos) << visible(session.screen);
    expect_left_as_found(session);
}

TEST_F(Jobs, LineReadInTheBackgroundWaitsForTheForegroundAndEndsAtCtrlZ)
{
    PtySession session;
    JobOptions job;
    job.foreground = false;
    pty_start_job(session, program_path("mathtab"), options({}), job);
    ASSERT_EQ(pty_job_wait_stop(session), SIGTTIN);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));

    pty_job_continue(session, true);
    ASSERT_TRUE(settings_come_to(session, vsusp_off));
    pty_type(session, "2\x1a");
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_NE(session.screen.find("Argument = 2.000000"), std::string::npos) << visible(session.screen);
    expect_left_as_found(session);
}

}  // namespace
