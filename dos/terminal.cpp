// Key mode for the terminal on standard input, restored on every way out.
#include "dos/terminal.h"

#include <csignal>
#include <initializer_list>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace dos {
namespace {

struct TerminalState {
    bool not_a_terminal = false;  // found once; standard input stays the same file for the run
    bool saved = false;
    bool active = false;
    termios original{};
    termios keys{};
};

TerminalState terminal;

void apply_key_mode()
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.keys);
    terminal.active = true;
}

void on_ending_signal(int signal_number)
{
    restore_terminal();
    // The keyboard may have asked for SIGIO on the terminal's open file, which the shell shares;
    // left set, arrivals would go on signalling a process that no longer exists, or one that
    // takes over its number.
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ASYNC) != 0)
        ::fcntl(STDIN_FILENO, F_SETFL, flags & ~O_ASYNC);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void on_stop_signal(int)
{
    bool was_active = terminal.active;
    restore_terminal();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // The signal is blocked while its handler runs; unblocked, it stops the program here rather
    // than reaching this handler again on its return.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Running again after SIGCONT.
    std::signal(SIGTSTP, on_stop_signal);
    if (was_active)
        apply_key_mode();
}

void install_handlers()
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal_number, on_ending_signal);
    std::signal(SIGTSTP, on_stop_signal);
    std::atexit(restore_terminal);
}

}  // namespace

bool input_is_terminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

void enter_key_mode()
{
    if (terminal.active || terminal.not_a_terminal)
        return;
    if (!input_is_terminal()) {
        terminal.not_a_terminal = true;
        return;
    }
    if (!terminal.saved) {
        if (::tcgetattr(STDIN_FILENO, &terminal.original) != 0)
            return;
        terminal.keys = terminal.original;
        terminal.keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        terminal.keys.c_cc[VMIN] = 1;
        terminal.keys.c_cc[VTIME] = 0;
        terminal.saved = true;
        install_handlers();
    }
    apply_key_mode();
}

void key_mode_signals(bool on)
{
    if (!terminal.saved)
        return;
    if (on)
        terminal.keys.c_lflag |= ISIG;
    else
        terminal.keys.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    if (terminal.active)
        apply_key_mode();
}

void restore_terminal()
{
    if (!terminal.active)
        return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.original);
    terminal.active = false;
}

}  // namespace dos
