// Ending signals blocked rather than caught, so that whatever handlers the terminal has set stay
// as they are, and a held signal is taken with sigtimedwait instead of being delivered.
#include "dos/signal_hold.h"
#include "dos/testing.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

namespace dos {
namespace {

struct HoldState {
    bool holding = false;
    bool never = false;  // an in-process harness keeps the signals
    sigset_t before{};
};

HoldState hold;

// Every signal whose default action ends the process. SIGKILL cannot be held, and SIGSTOP
// does not end it; the faults a program raises itself (SIGSEGV, SIGBUS...) still end it when
// they are real, since the system does not let them be blocked, but one sent is held. The real-
// time signals are those the C library leaves to programs.
sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT, SIGSYS,
                              SIGTRAP, SIGABRT, SIGILL, SIGFPE, SIGSEGV, SIGBUS})
        sigaddset(&set, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&set, signal_number);
    return set;
}

}  // namespace

void hold_signals()
{
    if (hold.holding || hold.never)
        return;
    sigset_t set = ending_signals();
    ::sigprocmask(SIG_BLOCK, &set, &hold.before);
    hold.holding = true;
}

int take_held_signal()
{
    if (!hold.holding)
        return 0;
    sigset_t set = ending_signals();
    const timespec now{0, 0};
    int first = 0;
    while (true) {
        int taken = ::sigtimedwait(&set, nullptr, &now);
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0)
            return first;
        // One the process ignores (nohup's SIGHUP, a script's background job's SIGINT) is
        // queued all the same while blocked; it is dropped here as it would have been.
        struct sigaction action{};
        if (::sigaction(taken, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            continue;
        if (first == 0)
            first = taken;
    }
}

bool signals_held()
{
    return hold.holding;
}

void release_signals()
{
    if (!hold.holding)
        return;
    ::sigprocmask(SIG_SETMASK, &hold.before, nullptr);
    hold.holding = false;
}

void never_hold_signals_for_test(bool never)
{
    release_signals();
    hold.never = never;
}

}  // namespace dos
