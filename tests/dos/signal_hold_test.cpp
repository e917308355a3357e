// Held ending signals wait to be taken, all of them at once, and none acts after the release.
#include "dos/signal_hold.h"
#include "dos/testing.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t alarms_seen = 0;

void count_alarm(int)
{
    alarms_seen = alarms_seen + 1;
}

TEST(SignalHold, KeepsEndingSignalsUntilTakenAndTakesThemAll)
{
    EXPECT_EQ(dos::take_held_signal(), 0);  // not holding
    dos::hold_signals();
    dos::hold_signals();
    EXPECT_EQ(dos::take_held_signal(), 0);
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    int first = dos::take_held_signal();
    EXPECT_TRUE(first == SIGTERM || first == SIGHUP) << first;
    EXPECT_EQ(dos::take_held_signal(), 0);
    // Neither is still pending: the release would end this process.
    dos::release_signals();
    dos::release_signals();
}

// A signal the process was started ignoring (nohup's SIGHUP) is not taken for one to end on.
TEST(SignalHold, DropsASignalTheProcessIgnores)
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before{};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    dos::hold_signals();
    std::raise(SIGHUP);
    EXPECT_EQ(dos::take_held_signal(), 0);
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    EXPECT_EQ(dos::take_held_signal(), SIGTERM);
    dos::release_signals();
    ::sigaction(SIGHUP, &before, nullptr);
}

// Every signal whose default action ends the process waits, not only the terminal's.
TEST(SignalHold, KeepsEverySignalThatWouldEndTheProcess)
{
    dos::hold_signals();
    for (int signal_number : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR,
                              SIGSYS, SIGTRAP, SIGABRT, SIGSEGV, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(signal_number);
        std::raise(signal_number);
        EXPECT_EQ(dos::take_held_signal(), signal_number);
    }
    dos::release_signals();
}

// A fuzzer running a program in process keeps its own timer: its alarm reaches its handler
// during what the program holds signals for, and the program never takes it.
TEST(SignalHold, LeavesEverySignalToAnInProcessHarness)
{
    struct sigaction counting{};
    counting.sa_handler = count_alarm;
    struct sigaction before{};
    ASSERT_EQ(::sigaction(SIGALRM, &counting, &before), 0);
    dos::never_hold_signals_for_test(true);
    dos::hold_signals();
    EXPECT_FALSE(dos::signals_held());
    alarms_seen = 0;
    std::raise(SIGALRM);
    EXPECT_EQ(alarms_seen, 1);
    EXPECT_EQ(dos::take_held_signal(), 0);
    dos::release_signals();
    dos::never_hold_signals_for_test(false);
    dos::hold_signals();
    std::raise(SIGALRM);
    EXPECT_EQ(alarms_seen, 1);
    EXPECT_EQ(dos::take_held_signal(), SIGALRM);
    dos::release_signals();
    ::sigaction(SIGALRM, &before, nullptr);
}

}  // namespace
