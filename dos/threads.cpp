// The processors, and the signal masks of started threads.
#include "dos/threads.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace dos {

// Counts processors from the affinity mask and carries a sigset_t as plain bytes, which must hold
// it whole for the two copies below.
static_assert(sizeof(sigset_t) <= sizeof(SignalMask::bytes));

std::size_t processors_allowed()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The call fails when the kernel's mask is larger than cpu_set_t; the answer is then 1.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    const int count = CPU_COUNT(&allowed);
    return count > 1 ? static_cast<std::size_t>(count) : 1;
}

SignalMask block_all_signals()
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // Blocking and saving are one call, so no handler can run between them.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    SignalMask mask{};
    std::memcpy(mask.bytes, &before, sizeof before);
    return mask;
}

void restore_signal_mask(const SignalMask& mask)
{
    sigset_t before;
    std::memcpy(&before, mask.bytes, sizeof before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace dos
