// The programs at a terminal, run as jobs of a stand-in shell: every end leaves the terminal's
// settings, the flags of its shared open file and the screen as a shell expects them; key mode
// is taken only in the foreground and, for a lister, only with its output at the terminal, and
// again each time the job comes back to the foreground; a stop gives the shell the terminal and
// a screen without the program's colours; the signal keys work in key mode; a text-mode read
// ends at Ctrl-Z or Ctrl-D; a listed file that is the terminal is read in lines.
#include "support/process.h"
#include "support/pty.h"
#include "support/workspace.h"

#include <atomic>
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
public:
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
protected:
    Workspace workspace;
    const std::string& dir = workspace.dir;
    int feed = -1;
};

bool vsusp_off(const termios& settings)
{
    return settings.c_cc[VSUSP] == _POSIX_VDISABLE;
}

// Waits up to two seconds for the terminal's settings to satisfy a test.
template <typename Test>
bool settings_come_to(const PtySession& session, Test test)
{
    for (int i = 0; i < 200; ++i) {
        if (test(pty_settings(session)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Key mode as a lister takes it on the terminal found: no line, no echo, the signal keys as they
// were; in a pause the break key is a key.
termios key_mode_of(const termios& found, bool paused)
{
    termios keys = found;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (paused)
        keys.c_cc[VINTR] = _POSIX_VDISABLE;
    return keys;
}

bool settings_come_to(const PtySession& session, const termios& expected)
{
    return settings_come_to(session, [&](const termios& now) { return same_settings(now, expected); });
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
        EndCase{"BreakInKeyMode", "tessel", {}, "", " Drive = ", "\x03", 0, 128 + SIGINT, "", ""},
        // The shell starts its own line after a break; the key is echoed as the terminal would,
        // after a CAN that ends any sequence the key's flush of the output cut short.
        EndCase{"BreakKeyLeavesTheLineToTheShell", "tabtype", {"DIR/listed"}, "one\ntwo", "two",
                "\x03", 0, 128 + SIGINT, "", "two\x18^C"}),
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

// tabtype listing the pipe in the foreground, once it has shown the text fed and is in key mode.
void start_listing(PtySession& session, TerminalFixture& fixture, const std::string& text,
                   const std::string& shown)
{
    pty_start_job(session, program_path("tabtype"), fixture.options({"DIR/listed"}), JobOptions{});
    fixture.feed_text(text);
    ASSERT_TRUE(pty_wait_for(session, shown)) << visible(session.screen);
    ASSERT_TRUE(settings_come_to(session, key_mode_of(session.before, false)));
}

TEST_F(Jobs, StoppedListerGivesTheTerminalBackUntilItIsInTheForegroundAgain)
{
    PtySession session;
    start_listing(session, *this, "one\n", "one");

    pty_type(session, "\x1a");
    ASSERT_EQ(pty_job_wait_stop(session), SIGTSTP);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));

    pty_job_continue(session, false);
    feed_text("two\n");
    ASSERT_TRUE(pty_wait_for(session, "two")) << visible(session.screen);
    pty_drain(session, 200);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));

    // Running in the background, it is brought to the foreground without a signal.
    pty_job_continue(session, true);
    ASSERT_TRUE(settings_come_to(session, key_mode_of(session.before, false)));
    pty_type(session, "k");
    ASSERT_TRUE(pty_wait_key_waiting(session));
    feed_text("three\nfour\n");
    ASSERT_TRUE(pty_wait_for(session, "three")) << visible(session.screen);
    ASSERT_TRUE(pty_wait_reading(session.job, STDIN_FILENO));
    EXPECT_EQ(session.screen.find("four"), std::string::npos) << visible(session.screen);
    pty_type(session, "\x1b");
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_EQ(session.screen.find("four"), std::string::npos) << visible(session.screen);
    expect_left_as_found(session);
}

TEST_F(Jobs, ListerStartedInTheBackgroundTakesTheKeysOnceInTheForeground)
{
    PtySession session;
    JobOptions job;
    job.foreground = false;
    pty_start_job(session, program_path("tabtype"), options({"DIR/listed"}), job);
    feed_text("one\n");
    ASSERT_TRUE(pty_wait_for(session, "one")) << visible(session.screen);
    ASSERT_TRUE(pty_wait_reading(session.job, -1));
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));

    pty_job_continue(session, true);
    ASSERT_TRUE(settings_come_to(session, key_mode_of(session.before, false)));
    pty_type(session, "k");
    ASSERT_TRUE(pty_wait_key_waiting(session));
    feed_text("two\nthree\n");
    ASSERT_TRUE(pty_wait_for(session, "two")) << visible(session.screen);
    ASSERT_TRUE(pty_wait_reading(session.job, STDIN_FILENO));
    EXPECT_TRUE(same_settings(key_mode_of(session.before, true), pty_settings(session)));
    EXPECT_EQ(session.screen.find("three"), std::string::npos) << visible(session.screen);
    pty_type(session, "\x1b");
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_EQ(session.screen.find("three"), std::string::npos) << visible(session.screen);
    expect_left_as_found(session);
}

// Paused after the line "two": a key typed, then the line after which it is seen.
void pause_after_second_line(PtySession& session, TerminalFixture& fixture)
{
    start_listing(session, fixture, "one\n", "one");
    pty_type(session, "k");
    ASSERT_TRUE(pty_wait_key_waiting(session));
    fixture.feed_text("two\nthree\n");
    ASSERT_TRUE(pty_wait_for(session, "two")) << visible(session.screen);
    ASSERT_TRUE(pty_wait_reading(session.job, STDIN_FILENO));
}

TEST_F(Jobs, StopKeyInAPauseStopsTheListerAndThePauseGoesOnInTheForeground)
{
    PtySession session;
    pause_after_second_line(session, *this);
    EXPECT_TRUE(same_settings(key_mode_of(session.before, true), pty_settings(session)));
    std::size_t stopped_at = session.screen.size();
    pty_type(session, "\x1a");
    ASSERT_EQ(pty_job_wait_stop(session), SIGTSTP);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
    EXPECT_EQ(visible(session.screen.substr(stopped_at)), visible("\x18^Z"));

    pty_job_continue(session, true);
    ASSERT_TRUE(settings_come_to(session, key_mode_of(session.before, true)));
    // Still a key in the pause, which it ends.
    pty_type(session, "\x03");
    ASSERT_TRUE(pty_wait_for(session, "three")) << visible(session.screen);
    end_feed();
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    expect_left_as_found(session);
}

TEST_F(Jobs, QuitKeyInAPauseEndsTheRun)
{
    PtySession session;
    pause_after_second_line(session, *this);
    pty_type(session, "\x1c");
    EXPECT_EQ(pty_finish(session), 128 + SIGQUIT) << visible(session.screen);
    EXPECT_NE(session.screen.find("\x18^\\"), std::string::npos) << visible(session.screen);
    EXPECT_EQ(session.screen.find("three"), std::string::npos) << visible(session.screen);
    expect_left_as_found(session);
}

TEST_F(Jobs, KilledWhileStoppedAddsNothingToTheShellsScreen)
{
    PtySession session;
    start_listing(session, *this, "one\ntwo", "two");
    ASSERT_TRUE(pty_wait_reading(session.job, -1));
    std::size_t stopped_at = session.screen.size();
    pty_type(session, "\x1a");
    ASSERT_EQ(pty_job_wait_stop(session), SIGTSTP);
    // As the shell's kill does for a stopped job.
    ::kill(session.job, SIGTERM);
    ::kill(session.job, SIGCONT);
    EXPECT_EQ(pty_finish(session), 128 + SIGTERM);
    EXPECT_EQ(visible(session.screen.substr(stopped_at)), visible("\x18^Z"));
    expect_left_as_found(session);
}

// A signal key flushes the output queued for the terminal: with nothing reading the terminal,
// the program fills its queue and waits in a write, the file's own reset through the stand-in
// and queued, or not yet written, but past what the terminal's side has taken in (a few KiB),
// so the flush certainly drops that reset. The stop and the end then reset what the output ever
// set, and the key's echo comes after a CAN, which ends a sequence the flush cut short.
struct FlushCase {
    const char* name;
    const char* program;
    std::string listed;
    std::string key;
    std::string ends;  // the screen at the stop or the end
};

void PrintTo(const FlushCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlushedBySignalKey : public TerminalFixture, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushedBySignalKey, ResetsWhatTheOutputSetAndEchoesAfterACan)
{
    const FlushCase& c = GetParam();
    workspace.write("flushed.txt", c.listed);
    PtySession session;
    pty_start_job(session, program_path(c.program), options({"DIR/flushed.txt"}), JobOptions{});
    ASSERT_TRUE(pty_wait_writing(session.job, STDOUT_FILENO));
    pty_type(session, c.key);
    bool stops = c.key == "\x1a";
    if (stops) {
        ASSERT_EQ(pty_job_wait_stop(session), SIGTSTP);
        pty_drain(session, 100);
    } else {
        EXPECT_EQ(pty_finish(session), 128 + (c.key == "\x03" ? SIGINT : SIGQUIT));
    }
    ASSERT_GE(session.screen.size(), c.ends.size());
    EXPECT_EQ(visible(session.screen.substr(session.screen.size() - c.ends.size())), visible(c.ends));
    if (stops) {
        EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
        pty_job_continue(session, true);
        EXPECT_EQ(pty_finish(session), 0);
    }
    expect_left_as_found(session);
}

std::string filler(const std::string& line, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += line;
    return text;
}

// The reset within the lister's first block, then enough to fill any terminal's queue.
std::string set_reset_and_more(const std::string& set, const std::string& reset)
{
    return set + filler("text set that is reset past the first lines\n", 20 * 1024) + reset + "\n" +
           filler("and more text, to fill the terminal's queue\n", 400 * 1024);
}

const std::string red_then_reset = set_reset_and_more("\x1b[31m", "\x1b[0m");
const std::string narrow_then_wrap = set_reset_and_more("\x1b[?7l", "\x1b[?7h");
const std::string markup = filler("\\rred \\bblue \\ggreen \\nblack\n", 400 * 1024);

INSTANTIATE_TEST_SUITE_P(
    Jobs, FlushedBySignalKey,
    ::testing::Values(
        FlushCase{"BreakAfterTheFilesReset", "tabtype", red_then_reset, "\x03", "\x18^C\x1b[0m"},
        FlushCase{"StopAfterTheFilesReset", "tabtype", red_then_reset, "\x1a", "\x18^Z\x18\x1b[0m"},
        FlushCase{"QuitAfterWrapTurnedBackOn", "tabtype", narrow_then_wrap, "\x1c", "\x18^\\\x1b[?7h\r\n"},
        FlushCase{"StopAfterWrapTurnedBackOn", "tabtype", narrow_then_wrap, "\x1a", "\x18^Z\x18\x1b[?7h"},
        FlushCase{"BreakInColourMarkup", "hueloom", markup, "\x03", "\x18^C\x1b[0m"},
        FlushCase{"StopInColourMarkup", "hueloom", markup, "\x1a", "\x18^Z\x18\x1b[0m"}),
    [](const auto& info) { return std::string(info.param.name); });

// A listed file's position request: the terminal's answer is the program's to take, never a
// key, and comes in before the terminal is handed back, so none is left for the shell. The
// terminal here answers late, once the program has ended its listing and waits for the answer
// (as one across a network may), or after a while when the program does not wait.
struct AnswerCase {
    const char* name;
    const char* program;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class PositionAnswer : public TerminalFixture, public ::testing::WithParamInterface<AnswerCase> {};

const std::string position_answer = "\x1b[5;1R";

TEST_P(PositionAnswer, ArrivingAfterTheLastLineIsTakenBeforeTheEnd)
{
    workspace.write("asks.txt", "where\x1b[6n\n");
    PtySession session;
    JobOptions job;
    job.input_left_ms = 300;
    pty_start_job(session, program_path(GetParam().program), options({"DIR/asks.txt"}), job);
    ASSERT_TRUE(pty_wait_for(session, "where\x1b[6n")) << visible(session.screen);
    EXPECT_TRUE(pty_wait_polling(session.job, 1000));
    pty_type(session, position_answer);
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_EQ(visible(session.input_left), "");
    expect_left_as_found(session);
}

// In the background the program does not read the terminal, so the answer would reach the
// shell: the request is not sent at all.
TEST_P(PositionAnswer, RequestOfABackgroundJobIsNotSent)
{
    workspace.write("asks.txt", "where\x1b[6nnow\n");
    PtySession session;
    JobOptions job;
    job.foreground = false;
    pty_start_job(session, program_path(GetParam().program), options({"DIR/asks.txt"}), job);
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_NE(session.screen.find("wherenow"), std::string::npos) << visible(session.screen);
    expect_left_as_found(session);
}

INSTANTIATE_TEST_SUITE_P(Jobs, PositionAnswer,
                         ::testing::Values(AnswerCase{"Lister", "tabtype"},
                                           AnswerCase{"ColourLister", "hueloom"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Jobs, PositionAnswerDuringTheListingIsNoKey)
{
    PtySession session;
    JobOptions job;
    job.input_left_ms = 300;
    pty_start_job(session, program_path("tabtype"), options({"DIR/listed"}), job);
    feed_text("one\x1b[6n\n");
    ASSERT_TRUE(pty_wait_for(session, "one\x1b[6n")) << visible(session.screen);
    pty_type(session, position_answer);
    ASSERT_TRUE(pty_wait_key_waiting(session));
    feed_text("two\nthree\n");
    EXPECT_TRUE(pty_wait_for(session, "three")) << visible(session.screen);
    end_feed();
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_EQ(visible(session.input_left), "");
    expect_left_as_found(session);
}

struct ColourCase {
    const char* name;
    const char* program;
    std::string listed;
    int copies;             // of the listed text, enough for the program to show some of it
    std::string shown;      // seen before the stop
    std::string reset;      // what the stop and the end write, after a CAN at the stop
    std::string in_force;   // what puts the colours back, after a CAN
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoppedInColour : public TerminalFixture, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(StoppedInColour, ResetsTheColoursAndPutsThemBackInTheForeground)
{
    const ColourCase& c = GetParam();
    PtySession session;
    pty_start_job(session, program_path(c.program), options({"DIR/listed"}), JobOptions{});
    std::string listed;
    for (int i = 0; i < c.copies; ++i)
        listed += c.listed;
    // Fed beside the reading of the screen, which the program fills meanwhile.
    std::atomic<bool> fed = false;
    std::thread feeder([&] {
        feed_text(listed);
        fed = true;
    });
    while (!fed)
        pty_drain(session, 20);
    feeder.join();
    ASSERT_TRUE(pty_wait_for(session, c.shown)) << visible(session.screen);
    // Waiting for more of the pipe, with all it has shown written and read here.
    bool reading = false;
    for (int i = 0; i < 100 && !reading; ++i) {
        pty_drain(session, 20);
        reading = pty_wait_reading(session.job, -1, 50);
    }
    ASSERT_TRUE(reading);
    pty_drain(session, 100);
    std::size_t stopped_at = session.screen.size();
    ::kill(session.job, SIGTSTP);
    ASSERT_EQ(pty_job_wait_stop(session), SIGTSTP);
    EXPECT_EQ(visible(session.screen.substr(stopped_at)), visible("\x18" + c.reset));

    // In the background the screen is the shell's.
    pty_job_continue(session, false);
    ASSERT_TRUE(pty_wait_reading(session.job, -1));
    pty_drain(session, 100);
    std::size_t continued_at = session.screen.size();
    EXPECT_EQ(continued_at, stopped_at + 1 + c.reset.size()) << visible(session.screen);

    pty_job_continue(session, true);
    ASSERT_TRUE(pty_wait_for(session, c.in_force, 5000, continued_at)) << visible(session.screen);
    EXPECT_EQ(visible(session.screen.substr(continued_at)), visible("\x18" + c.in_force));
    end_feed();
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    expect_left_as_found(session);
    EXPECT_EQ(visible(session.screen.substr(session.screen.size() - c.reset.size())), visible(c.reset));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, StoppedInColour,
    ::testing::Values(
        ColourCase{"ListingsOwnSequences", "tabtype", "\x1b[1;34mblue\x1b[43m\n", 1, "blue",
                   "\x1b[0m", "\x1b[1;34;43m"},
        ColourCase{"LineWrapOff", "tabtype", "\x1b[?7lnarrow\n", 1, "narrow", "\x1b[?7h",
                   "\x1b[?7l"},
        // Past the program's buffer, so that some of it is shown while it waits for the rest.
        ColourCase{"ColourMarkup", "hueloom", "\\rred\n", 16000, "red", "\x1b[0m", "\x1b[31;47m"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListedTerminalCase {
    const char* name;
    const char* path;
};

void PrintTo(const ListedTerminalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListedFileIsTheTerminal : public TerminalFixture,
                                public ::testing::WithParamInterface<ListedTerminalCase> {};

// Read as cat reads it: lines with the terminal's echo, Ctrl-D at the start of a line ends it,
// and a key is part of the text, never a pause.
TEST_P(ListedFileIsTheTerminal, IsReadInLinesWithItsEcho)
{
    PtySession session;
    pty_start(session, program_path("tabtype"), options({GetParam().path}));
    ASSERT_TRUE(pty_wait_reading(session.pid, -1));
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
    pty_type(session, "k\tx\n");
    ASSERT_TRUE(pty_wait_for(session, "k\tx\r\nk       x\r\n")) << visible(session.screen);
    pty_type(session, "\x1b\n");
    ASSERT_TRUE(pty_wait_for(session, "^[\r\n^[\r\n")) << visible(session.screen);
    pty_type(session, "\x04");
    EXPECT_EQ(pty_finish(session), 0) << visible(session.screen);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ListedFileIsTheTerminal,
    ::testing::Values(ListedTerminalCase{"StandardInput", "/dev/stdin"},
                      ListedTerminalCase{"ControllingTerminal", "/dev/tty"}),
    [](const auto& info) { return std::string(info.param.name); });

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
