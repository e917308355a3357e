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

}  // namespace
