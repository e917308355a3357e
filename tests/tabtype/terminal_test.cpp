// tabtype at a terminal: keys pause, resume and stop the listing, an extended key is not Escape,
// the break character ends the run during output and is a key during the pause, and the
// terminal's settings are the same after every end. The listed file is a pipe the test feeds,
// so each key is typed at a known point of the listing. Lines are looked for by their text.
#include "support/process.h"
#include "support/pty.h"
#include "support/workspace.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::visible;

enum class Act {
    feed,     // write text to the listed pipe
    close,    // end the listed pipe
    type,     // type keys at the terminal
    shows,    // the screen comes to hold text
    holds,    // for a while, the screen does not hold text
    running,  // for a while, the program has not ended
};

struct Step {
    Act act;
    std::string text;
};

struct TerminalCase {
    const char* name;
    std::vector<Step> steps;
    int status;
    std::string never_shown;
};

constexpr int quiet_ms = 300;

void PrintTo(const TerminalCase& c, std::ostream* os)
{
    *os << c.name;
}

bool still_running(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

class AtTerminal : public ::testing::TestWithParam<TerminalCase> {
protected:
    void SetUp() override
    {
        pipe_path = workspace.path("listed");
        ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
        // Read and write, so opening does not wait for the program; not inherited, so closing it ends
        // the pipe.
        feed = ::open(pipe_path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed, 0);
    }
    void TearDown() override
    {
        if (feed >= 0)
            ::close(feed);
    }
    testing_support::Workspace workspace;
    std::string pipe_path;
    int feed = -1;
};

TEST_P(AtTerminal, FollowsTheKeys)
{
    const TerminalCase& c = GetParam();
    testing_support::PtySession session;
    testing_support::RunOptions options;
    options.args = {pipe_path};
    testing_support::pty_start(session, testing_support::program_path("tabtype"), options);
    for (const Step& step : c.steps) {
        switch (step.act) {
        case Act::feed:
            ASSERT_EQ(::write(feed, step.text.data(), step.text.size()), static_cast<ssize_t>(step.text.size()));
            break;
        case Act::close:
            ::close(feed);
            feed = -1;
            break;
        case Act::type:
            testing_support::pty_type(session, step.text);
            // Lets the terminal hand the keys on before the listing goes on.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            break;
        case Act::shows:
            ASSERT_TRUE(testing_support::pty_wait_for(session, step.text)) << visible(session.screen);
            break;
        case Act::holds:
            testing_support::pty_drain(session, quiet_ms);
            ASSERT_EQ(session.screen.find(step.text), std::string::npos) << visible(session.screen);
            break;
        case Act::running:
            testing_support::pty_drain(session, quiet_ms);
            ASSERT_TRUE(still_running(session.pid)) << visible(session.screen);
            break;
        }
    }
    EXPECT_EQ(testing_support::pty_finish(session), c.status) << visible(session.screen);
    if (!c.never_shown.empty()) {
        EXPECT_EQ(session.screen.find(c.never_shown), std::string::npos) << visible(session.screen);
    }
    EXPECT_TRUE(testing_support::same_settings(session.before, testing_support::pty_settings(session)));
}

using EndedBySignal = AtTerminal;

// The program's terminal is the test's own open file here, as a shell's is shared with the
// programs it runs, so what the program leaves set on it can be seen after the program is gone.
TEST_F(EndedBySignal, LeavesTheSharedTerminalFileAsItWas)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int flags_before = ::fcntl(slave, F_GETFL);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(master);
        for (int fd : {0, 1, 2})
            ::dup2(slave, fd);
        testing_support::RunOptions options;
        options.args = {pipe_path};
        testing_support::exec_program(testing_support::program_path("tabtype"), options);
    }
    ASSERT_EQ(::write(feed, "one\n", 4), 4);
    std::string screen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (screen.find("one") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        char chunk[256];
        if (::poll(&fd, 1, 100) > 0) {
            ssize_t got = ::read(master, chunk, sizeof chunk);
            if (got > 0)
                screen.append(chunk, static_cast<std::size_t>(got));
        }
    }
    EXPECT_NE(screen.find("one"), std::string::npos) << visible(screen);
    ::kill(pid, SIGTERM);
    int wait_status = 0;
    ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM);
    EXPECT_EQ(::fcntl(slave, F_GETFL), flags_before);
    ::close(slave);
    ::close(master);
}

const Step first_line_shown[] = {{Act::feed, "one\n"}, {Act::shows, "one"}};

std::vector<Step> after_first_line(std::vector<Step> steps)
{
    steps.insert(steps.begin(), std::begin(first_line_shown), std::end(first_line_shown));
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AtTerminal,
    ::testing::Values(
        TerminalCase{"KeyPausesAfterTheLineAndASecondKeyResumes",
                     after_first_line({{Act::type, "k"}, {Act::feed, "two\nthree\n"}, {Act::shows, "two"},
                                       {Act::holds, "three"}, {Act::type, "r"}, {Act::shows, "three"},
                                       {Act::close, ""}}),
                     0, ""},
        TerminalCase{"EscapeStopsAfterTheLine",
                     after_first_line({{Act::type, "\x1b"}, {Act::feed, "two\nthree\n"}}), 0, "three"},
        TerminalCase{"EscapeInThePauseStops",
                     after_first_line({{Act::type, "k"}, {Act::feed, "two\nthree\n"}, {Act::shows, "two"},
                                       {Act::type, "\x1b"}}),
                     0, "three"},
        TerminalCase{"CursorKeyPausesOneLineLaterAndIsNotEscape",
                     after_first_line({{Act::type, "\x1b[A"}, {Act::feed, "two\nthree\nfour\n"},
                                       {Act::shows, "three"}, {Act::holds, "four"}, {Act::type, "r"},
                                       {Act::shows, "four"}, {Act::close, ""}}),
                     0, ""},
        TerminalCase{"FunctionKeyPausesAndIsNotEscape",
                     after_first_line({{Act::type, "\x1b[15~"}, {Act::feed, "two\nthree\nfour\n"},
                                       {Act::shows, "three"}, {Act::holds, "four"}, {Act::type, "r"},
                                       {Act::shows, "four"}, {Act::close, ""}}),
                     0, ""},
        TerminalCase{"OverlongKeySequenceIsOneExtendedKey",
                     after_first_line({{Act::type, "\x1b[111111111111111111~"}, {Act::feed, "two\nthree\nfour\n"},
                                       {Act::shows, "three"}, {Act::holds, "four"}, {Act::type, "r"},
                                       {Act::shows, "four"}, {Act::close, ""}}),
                     0, ""},
        TerminalCase{"KeyDuringTheLastLinePausesBeforeTheEnd",
                     after_first_line({{Act::type, "k"}, {Act::feed, "last"}, {Act::close, ""},
                                       {Act::shows, "last"}, {Act::running, ""}, {Act::type, "r"}}),
                     0, ""},
        TerminalCase{"BreakCharacterInThePauseIsAKey",
                     after_first_line({{Act::type, "k"}, {Act::feed, "two\nthree\n"}, {Act::shows, "two"},
                                       // The line shows before the pause begins: typed at once, the
                                       // break character could still end the run.
                                       {Act::holds, "three"}, {Act::type, "\x03"}, {Act::shows, "three"},
                                       {Act::close, ""}}),
                     0, ""},
        TerminalCase{"BreakCharacterDuringOutputEndsTheRun",
                     after_first_line({{Act::type, "\x03"}, {Act::feed, "two\n"}}), 128 + SIGINT, "two"},
        TerminalCase{"StopKeyThatCannotStopTheProgramLetsItGoOn",
                     after_first_line({{Act::type, "\x1a"}, {Act::feed, "two\n"}, {Act::shows, "two"},
                                       {Act::close, ""}}),
                     0, ""},
        TerminalCase{"EndOfFileWithoutKeys", after_first_line({{Act::close, ""}}), 0, ""}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

}  // namespace
