// The terminal's modes on standard input, and the one place that takes back everything the layer
// changes: at exit, and in the handlers of the signals that end, stop and continue the program.
#include "dos/internal/terminal.h"

#include "dos/console.h"
#include "dos/internal/input.h"
#include "dos/internal/screen.h"
#include "dos/internal/standard_streams.h"
#include "dos/keyboard.h"
#include "dos/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr cc_t ctrl_z = 0x1A;

// The settings the program asks of the terminal.
enum Wanted : int { as_found, keys, line_read };

struct TerminalState {
    int is_terminal = -1;  // not yet asked; standard input stays the same file for the run
    bool saved = false;
    bool keys_refused = false;  // a lister whose output does not go to the terminal
    bool canonical = false;     // the terminal as found delivers whole lines
    bool handlers_installed = false;
    termios original{};
    termios keys{};
    termios line{};
    volatile std::sig_atomic_t wanted = as_found;
    volatile std::sig_atomic_t applied = 0;  // the terminal holds the wanted settings
};

TerminalState terminal;

bool save_settings()
{
    if (terminal.saved)
        return true;
    if (!input_is_terminal() || ::tcgetattr(STDIN_FILENO, &terminal.original) != 0)
        return false;
    terminal.canonical = (terminal.original.c_lflag & ICANON) != 0;
    terminal.keys = terminal.original;
    terminal.keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    terminal.keys.c_cc[VMIN] = 1;
    terminal.keys.c_cc[VTIME] = 0;
    // A text-mode read ends at Ctrl-Z, as the DOS console's did: delivered as a character that
    // ends the line, not as the suspend key.
    terminal.line = terminal.original;
    terminal.line.c_cc[VSUSP] = _POSIX_VDISABLE;
    terminal.line.c_cc[VEOL] = ctrl_z;
    terminal.saved = true;
    return true;
}

bool in_foreground()
{
    pid_t group = ::tcgetpgrp(STDIN_FILENO);
    return group >= 0 && group == ::getpgrp();
}

// With SIGTTOU held, a change that races with the program being put in the background cannot
// stop it.
void set_settings(const termios& settings, int when)
{
    sigset_t hold;
    sigset_t previous;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &hold, &previous);
    ::tcsetattr(STDIN_FILENO, when, &settings);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Puts the wanted settings in force when the program is in the terminal's foreground; in the
// background the terminal belongs to the shell and is left alone. Safe in a signal handler.
void take_terminal()
{
    if (terminal.wanted == as_found)
        return;
    if (!in_foreground()) {
        terminal.applied = 0;
        input_arrivals_off();
        return;
    }
    set_settings(terminal.wanted == keys ? terminal.keys : terminal.line, TCSANOW);
    terminal.applied = 1;
    if (terminal.wanted == keys)
        input_arrivals_on();
}

// Safe in a signal handler.
void give_terminal_back(int when)
{
    if (terminal.applied == 0)
        return;
    input_arrivals_off();
    set_settings(terminal.original, when);
    terminal.applied = 0;
}

void install(int signal_number, void (*handler)(int), bool only_over_default)
{
    struct sigaction now{};
    if (only_over_default &&
        (::sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL))
        return;  // ignored by the parent, or handled by a tool such as a sanitizer
    struct sigaction action{};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

// Default action again, and the signal delivered at once: the program ends as the signal says,
// so the parent sees the right status.
void raise_as_default(int signal_number)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    ::raise(signal_number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Every signal whose default action ends the program: the terminal is put back first.
void on_ending_signal(int signal_number)
{
    screen_leave(true);
    give_terminal_back(TCSAFLUSH);
    input_arrivals_off();
    terminal.wanted = as_found;
    raise_as_default(signal_number);
}

void on_stop_signal(int signal_number)
{
    int saved_errno = errno;
    give_terminal_back(TCSAFLUSH);
    raise_as_default(signal_number);
    // Running again after SIGCONT, perhaps in the background.
    install(signal_number, on_stop_signal, false);
    take_terminal();
    errno = saved_errno;
}

void on_continue_signal(int)
{
    int saved_errno = errno;
    take_terminal();
    errno = saved_errno;
}

void end_of_run()
{
    console_send_buffered();
    restore_terminal();
}

constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO,     SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

}  // namespace

void take_back_at_end()
{
    if (terminal.handlers_installed)
        return;
    terminal.handlers_installed = true;
    for (int signal_number : ending_signals)
        install(signal_number, on_ending_signal, true);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        install(signal_number, on_ending_signal, true);
    install(SIGTSTP, on_stop_signal, true);
    install(SIGCONT, on_continue_signal, false);
    std::atexit(end_of_run);
}

bool input_is_terminal()
{
    if (terminal.is_terminal < 0)
        terminal.is_terminal = ::isatty(STDIN_FILENO) == 1 ? 1 : 0;
    return terminal.is_terminal == 1;
}

void enter_key_mode()
{
    if (terminal.wanted == keys || terminal.keys_refused || !save_settings())
        return;
    take_back_at_end();
    terminal.wanted = keys;
    take_terminal();
}

void enter_listing_key_mode()
{
    if (::isatty(STDOUT_FILENO) != 1) {
        terminal.keys_refused = true;
        // Keys at a terminal are not read at all then, so none may be waiting for the lister.
        if (input_is_terminal())
            key_may_be_waiting = 0;
        return;
    }
    enter_key_mode();
}

bool key_mode_in_force()
{
    return terminal.wanted == keys && terminal.applied != 0;
}

void key_mode_signals(bool on)
{
    if (!terminal.saved)
        return;
    if (on)
        terminal.keys.c_lflag |= ISIG;
    else
        terminal.keys.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    if (key_mode_in_force())
        set_settings(terminal.keys, TCSANOW);
}

bool line_read_begins()
{
    if (!save_settings())
        return false;
    if (terminal.wanted != as_found)
        return terminal.wanted == line_read && terminal.canonical;
    take_back_at_end();
    terminal.wanted = line_read;
    take_terminal();
    return terminal.canonical;
}

void line_read_ends()
{
    if (terminal.wanted != line_read)
        return;
    terminal.wanted = as_found;
    // Lines typed ahead stay for the next read.
    give_terminal_back(TCSANOW);
}

void restore_terminal()
{
    screen_leave(false);
    give_terminal_back(TCSAFLUSH);
    input_arrivals_off();
    terminal.wanted = as_found;
}

}  // namespace dos
