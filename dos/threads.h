// Threads a program starts beside its own: how many processors there are to run them, and the
// start of one that takes no signal.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>

namespace dos {

// The processors this process may run on (at least 1).
std::size_t processors_allowed();

// The signal mask of the calling thread, kept while a thread is started with every signal blocked.
struct SignalMask {
    alignas(8) unsigned char bytes[128];
};

SignalMask block_all_signals();
void restore_signal_mask(const SignalMask& mask);

// Starts thread on function(arguments...) with every signal blocked in it: they stay with the
// program's own thread, whose handlers expect them there. False when no thread can be had.
template <class Function, class... Arguments>
bool start_thread(std::thread& thread, Function function, Arguments&&... arguments)
{
    const SignalMask before = block_all_signals();
    bool started = true;
    try {
        thread = std::thread(function, std::forward<Arguments>(arguments)...);
    } catch (const std::system_error&) {
        started = false;
    }
    restore_signal_mask(before);
    return started;
}

}  // namespace dos
