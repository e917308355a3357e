// Held ending signals wait to be taken, all of them at once, and none acts after the release.
#include "dos/signal_hold.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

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

}  // namespace
