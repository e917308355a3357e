// The terminal's modes on standard input, and the one place that takes back everything the layer
// changes: at exit, and in the handlers of the signals that end, stop and continue the program.
#include "dos/internal/terminal.h"

#include "dos/console.h"
#include "dos/internal/input.h"
#include "dos/internal/position_report.h"
#include "dos/internal/screen.h"
#include "dos/internal/standard_streams.h"
#include "dos/keyboard.h"
#include "dos/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr cc_t ctrl_z = 0x1A;
// How often a program in the background that wants the terminal looks whether it has been
// brought to the foreground: a shell's fg continues only a stopped job, and tells a running one
// nothing.
constexpr long foreground_watch_ns = 20'000'000;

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
    volatile std::sig_atomic_t resume_owed = 0;  // stopped: the screen's attributes to put back
    bool watch_made = false;
    timer_t watch{};
    volatile std::sig_atomic_t watching = 0;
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

// Of the terminal on standard input, or else of the one the output goes to.
bool in_foreground()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        pid_t group = ::tcgetpgrp(fd);
        if (group >= 0)
            return group == ::getpgrp();
    }
    return false;
}

// Safe in a signal handler.
void watch_for_foreground(bool on)
{
    if (!terminal.watch_made || (terminal.watching != 0) == on)
        return;
    itimerspec period{};
    if (on)
        period.it_value.tv_nsec = period.it_interval.tv_nsec = foreground_watch_ns;
    ::timer_settime(terminal.watch, 0, &period, nullptr);
    terminal.watching = on ? 1 : 0;
}

void make_watch()
{
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    // A signal that ends nothing and stops nothing, so that no hold of the ending signals takes
    // it and no stop is undone; a change of the window's size looks too, which does no harm.
    event.sigev_signo = SIGWINCH;
    terminal.watch_made = ::timer_create(CLOCK_MONOTONIC, &event, &terminal.watch) == 0;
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

// Puts the wanted settings in force, and the attributes back after a stop, when the program is
// in the terminal's foreground; in the background the terminal belongs to the shell and is left
// alone, while the watch looks out for the foreground. Safe in a signal handler.
void take_terminal()
{
    if (terminal.wanted == as_found && terminal.resume_owed == 0)
        return;
    if (!in_foreground()) {
        terminal.applied = 0;
        input_arrivals_off();
        watch_for_foreground(true);
        return;
    }
    watch_for_foreground(false);
    if (terminal.resume_owed != 0) {
        terminal.resume_owed = 0;
        screen_resume();
    }
    if (terminal.wanted == as_found)
        return;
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

void install(int signal_number, void (*handler)(int, siginfo_t*, void*), bool only_over_default)
{
    struct sigaction now{};
    if (only_over_default &&
        (::sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL))
        return;  // ignored by the parent, or handled by a tool such as a sanitizer
    struct sigaction action{};
    action.sa_sigaction = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(signal_number, &action, nullptr);
}

// In key mode the terminal echoes nothing, so a signal key is echoed here as the terminal, as
// found, would have shown it ("^C", "^Z", "^\"). Only for the key itself, not for a signal sent.
void echo_signal_key(int signal_number, const siginfo_t* info)
{
    constexpr tcflag_t echo_control = ECHO | ECHOCTL;
    if (info == nullptr || info->si_code != SI_KERNEL || !key_mode_in_force() ||
        (terminal.original.c_lflag & echo_control) != echo_control)
        return;
    int index = signal_number == SIGINT ? VINTR : signal_number == SIGQUIT ? VQUIT : VSUSP;
    cc_t key = terminal.keys.c_cc[index];
    if (key == _POSIX_VDISABLE || (key >= 0x20 && key != 0x7F))
        return;
    char echo[2] = {'^', static_cast<char>(key ^ 0x40)};
    screen_echo_key(std::string_view(echo, 2));
}

// A signal key (Ctrl-C, Ctrl-\, Ctrl-Z) typed at the terminal, which flushes the output queued
// for it unless the terminal is set not to: what the output last set may never have arrived.
void note_signal_key(int signal_number, const siginfo_t* info)
{
    bool signal_key = signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGTSTP;
    if (signal_key && info != nullptr && info->si_code == SI_KERNEL &&
        (terminal.original.c_lflag & NOFLSH) == 0)
        screen_output_cut();
}

// The answers to position requests the output made are taken before the terminal is handed
// back, while its input is still read in key mode. Safe in a signal handler.
void take_owed_answers()
{
    if (key_mode_in_force())
        drop_owed_answers();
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

void on_watch_signal(int, siginfo_t*, void*)
{
    int saved_errno = errno;
    if (terminal.watching != 0 && in_foreground())
        take_terminal();
    errno = saved_errno;
}

// Every signal whose default action ends the program: the terminal is put back first.
void on_ending_signal(int signal_number, siginfo_t* info, void*)
{
    watch_for_foreground(false);
    note_signal_key(signal_number, info);
    echo_signal_key(signal_number, info);
    // A shell starts a line of its own after a job ended by a break.
    if (signal_number == SIGINT)
        screen_line_to_shell();
    screen_leave(true);
    take_owed_answers();
    give_terminal_back(TCSAFLUSH);
    input_arrivals_off();
    terminal.wanted = as_found;
    raise_as_default(signal_number);
}

void on_stop_signal(int signal_number, siginfo_t* info, void*)
{
    int saved_errno = errno;
    watch_for_foreground(false);
    note_signal_key(signal_number, info);
    echo_signal_key(signal_number, info);
    if (screen_stop())
        terminal.resume_owed = 1;
    take_owed_answers();
    give_terminal_back(TCSAFLUSH);
    raise_as_default(signal_number);
    // Running again after SIGCONT, perhaps in the background.
    install(signal_number, on_stop_signal, false);
    take_terminal();
    errno = saved_errno;
}

void on_continue_signal(int, siginfo_t*, void*)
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
    install(SIGWINCH, on_watch_signal, false);
    make_watch();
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

void break_is_a_key(bool on)
{
    if (!terminal.saved)
        return;
    terminal.keys.c_cc[VINTR] = on ? _POSIX_VDISABLE : terminal.original.c_cc[VINTR];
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

void file_opened_for_reading(int fd)
{
    if (!input_is_terminal() || ::isatty(fd) != 1)
        return;
    struct stat file{};
    struct stat input{};
    bool same_device = ::fstat(fd, &file) == 0 && ::fstat(STDIN_FILENO, &input) == 0 &&
                       file.st_rdev == input.st_rdev;
    // /dev/tty is the same terminal under another device number: the one of this session.
    pid_t session = ::tcgetsid(fd);
    if (!same_device && (session < 0 || session != ::tcgetsid(STDIN_FILENO)))
        return;
    terminal.keys_refused = true;
    key_may_be_waiting = 0;
    if (terminal.wanted == keys) {
        terminal.wanted = as_found;
        give_terminal_back(TCSANOW);
    }
}

void restore_terminal()
{
    watch_for_foreground(false);
    terminal.resume_owed = 0;
    screen_leave(false);
    take_owed_answers();
    give_terminal_back(TCSAFLUSH);
    input_arrivals_off();
    terminal.wanted = as_found;
}

}  // namespace dos
