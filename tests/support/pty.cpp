// Pseudo-terminal sessions for programs that read keys or draw on a terminal.
#include "support/pty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads what is there within timeout_ms; false once the terminal is closed (the program ended).
bool read_some(PtySession& session, int timeout_ms)
{
    pollfd fd{session.master, POLLIN, 0};
    int n = ::poll(&fd, 1, timeout_ms);
    if (n <= 0)
        return n == 0 || errno == EINTR;
    char chunk[4096];
    ssize_t got = ::read(session.master, chunk, sizeof chunk);
    if (got <= 0)
        return false;  // EIO: every slave descriptor is closed
    session.screen.append(chunk, static_cast<std::size_t>(got));
    return true;
}

void record_status(PtySession& session, int wait_status)
{
    if (WIFEXITED(wait_status)) {
        session.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        session.signal = WTERMSIG(wait_status);
        session.status = 128 + session.signal;
    }
    session.pid = -1;
}

// What the stand-in shell tells the test, one record at a time.
struct JobEvent {
    char kind;  // 'p' job started (value: its pid), 'f' / 'F' file flags at start / end, 's' stopped,
                // 'i' a byte left on the terminal's input after the job ended
    int value;
};

void send_event(int fd, char kind, int value)
{
    JobEvent event{kind, value};
    if (::write(fd, &event, sizeof event) != sizeof event)
        ::_exit(125);
}

// Reads the next event within timeout_ms; false when none came.
bool next_event(PtySession& session, JobEvent& event, int timeout_ms)
{
    pollfd fd{session.job_events, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0)
        return false;
    return ::read(session.job_events, &event, sizeof event) == sizeof event;
}

// What a shell's line editor would read once the job has ended: the terminal taken back, read
// byte by byte without waiting for a line, its settings put back after.
void report_input_left(int events, int quiet_ms)
{
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    termios found{};
    if (::tcgetattr(STDIN_FILENO, &found) != 0)
        return;
    termios bytes = found;
    bytes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    bytes.c_cc[VMIN] = 0;
    bytes.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &bytes);
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    while (::poll(&fd, 1, quiet_ms) > 0) {
        char chunk[256];
        ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            send_event(events, 'i', static_cast<unsigned char>(chunk[i]));
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

// The stand-in shell: runs in the session it leads, starts the job, hands the terminal over on
// request and passes on what becomes of the job. Like a shell, it takes the terminal back when
// the job stops, but it leaves the settings as the job left them; and like bash, its fg and bg
// continue only a stopped job, so a job running in the background is told nothing when it is
// brought to the foreground.
[[noreturn]] void run_stand_in(const std::string& program, const RunOptions& options,
                               const JobOptions& job, const std::string& output_file, int control,
                               int events)
{
    // What the test holds open (the write end of a listed pipe) must not stay open here.
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != control && fd != events)
            ::close(fd);
    }
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        ::_exit(125);
    pid_t child = ::fork();
    if (child < 0)
        ::_exit(125);
    if (child == 0) {
        ::setpgid(0, 0);
        char byte;
        ::close(go[1]);
        if (::read(go[0], &byte, 1) < 0)
            ::_exit(125);
        if (!output_file.empty()) {
            int fd = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                ::_exit(125);
            ::close(fd);
        }
        exec_program(program, options);
    }
    ::setpgid(child, child);
    if (job.foreground)
        ::tcsetpgrp(STDIN_FILENO, child);
    // Handing the terminal back from the background must not stop the stand-in.
    ::signal(SIGTTOU, SIG_IGN);
    send_event(events, 'p', child);
    send_event(events, 'f', ::fcntl(STDIN_FILENO, F_GETFL));
    ::close(go[1]);
    bool stopped = false;
    while (true) {
        pollfd fd{control, POLLIN, 0};
        if (::poll(&fd, 1, 10) > 0) {
            char request = 0;
            if (::read(control, &request, 1) == 1) {
                ::tcsetpgrp(STDIN_FILENO, request == 'f' ? child : ::getpgrp());
                if (stopped)
                    ::kill(-child, SIGCONT);
                stopped = false;
            }
        }
        int wait_status = 0;
        if (::waitpid(child, &wait_status, WNOHANG | WUNTRACED) != child)
            continue;
        if (WIFSTOPPED(wait_status)) {
            stopped = true;
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
            send_event(events, 's', WSTOPSIG(wait_status));
            continue;
        }
        if (job.input_left_ms > 0)
            report_input_left(events, job.input_left_ms);
        send_event(events, 'F', ::fcntl(STDIN_FILENO, F_GETFL));
        ::_exit(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status));
    }
}

// A new 80x25 pseudo-terminal, as the programs' screen was.
void open_terminal(int& master, int& slave)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
}

}  // namespace

PtySession::~PtySession()
{
    if (job > 0)
        ::kill(-job, SIGKILL);
    if (job_control >= 0)
        ::close(job_control);
    if (job_events >= 0)
        ::close(job_events);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        ::close(master);
}

void pty_start(PtySession& session, const std::string& program, const RunOptions& options)
{
    int master = -1;
    int slave = -1;
    open_terminal(master, slave);
    // Taken before the program can change anything.
    ::tcgetattr(slave, &session.before);
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(master);
        if (::login_tty(slave) != 0)
            ::_exit(125);
        exec_program(program, options);
    }
    ::close(slave);
    session.pid = pid;
    session.master = master;
}

void pty_start_job(PtySession& session, const std::string& program, const RunOptions& options,
                   const JobOptions& job, const std::string& output_file)
{
    int master = -1;
    int slave = -1;
    open_terminal(master, slave);
    if (job.output_flags_off != 0) {
        termios settings{};
        ::tcgetattr(slave, &settings);
        settings.c_oflag &= ~job.output_flags_off;
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    ::tcgetattr(slave, &session.before);
    int control[2];
    int events[2];
    if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(events, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(master);
        ::close(control[1]);
        ::close(events[0]);
        if (::login_tty(slave) != 0)
            ::_exit(125);
        run_stand_in(program, options, job, output_file, control[0], events[1]);
    }
    ::close(slave);
    ::close(control[0]);
    ::close(events[1]);
    session.pid = pid;
    session.master = master;
    session.job_control = control[1];
    session.job_events = events[0];
    JobEvent event{};
    if (!next_event(session, event, 5000) || event.kind != 'p')
        throw std::runtime_error("the stand-in shell did not start the job");
    session.job = event.value;
    if (!next_event(session, event, 5000) || event.kind != 'f')
        throw std::runtime_error("the stand-in shell did not report the file flags");
    session.file_flags_before = event.value;
}

void pty_job_continue(PtySession& session, bool foreground)
{
    char request = foreground ? 'f' : 'b';
    if (::write(session.job_control, &request, 1) != 1)
        throw std::runtime_error("the stand-in shell is gone");
}

int pty_job_wait_stop(PtySession& session, int timeout_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    JobEvent event{};
    while (true) {
        // The screen is read meanwhile, so a job writing to it is not held up.
        read_some(session, 10);
        if (next_event(session, event, 0)) {
            if (event.kind == 's')
                return event.value;
            if (event.kind == 'F')
                session.file_flags_after = event.value;
        }
        if (remaining_ms(deadline) == 0)
            return 0;
    }
}

void pty_type(PtySession& session, const std::string& keys)
{
    std::size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = ::write(session.master, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

bool pty_wait_key_waiting(const PtySession& session, int timeout_ms)
{
    // The keys pass from the master to the terminal's input a little later, on the kernel's own
    // time; the program's side shows when.
    char name[64];
    if (::ptsname_r(session.master, name, sizeof name) != 0)
        return false;
    int terminal = ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int waiting = 0;
    while (::ioctl(terminal, FIONREAD, &waiting) == 0 && waiting == 0 && remaining_ms(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::close(terminal);
    return waiting > 0;
}

namespace {

bool wait_in_call(pid_t pid, std::initializer_list<long> calls, int fd, int timeout_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    while (true) {
        // The system call the process is blocked in, and its arguments: "0 0x3 ...".
        std::ifstream file(path);
        long number = -1;
        std::string first;
        if (file >> number >> first && std::find(calls.begin(), calls.end(), number) != calls.end() &&
            (fd < 0 || std::stol(first, nullptr, 16) == fd))
            return true;
        if (remaining_ms(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool pty_wait_reading(pid_t pid, int fd, int timeout_ms)
{
    return wait_in_call(pid, {SYS_read}, fd, timeout_ms);
}

bool pty_wait_writing(pid_t pid, int fd, int timeout_ms)
{
    return wait_in_call(pid, {SYS_write}, fd, timeout_ms);
}

bool pty_wait_polling(pid_t pid, int timeout_ms)
{
    return wait_in_call(pid, {SYS_poll, SYS_ppoll}, -1, timeout_ms);
}

bool pty_wait_for(PtySession& session, const std::string& text, int timeout_ms, std::size_t from)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (session.screen.size() > from && session.screen.find(text, from) != std::string::npos)
            return true;
        int left = remaining_ms(deadline);
        if (left == 0 || !read_some(session, left))
            return session.screen.find(text, from) != std::string::npos;
    }
}

void pty_drain(PtySession& session, int quiet_ms)
{
    while (true) {
        std::size_t before = session.screen.size();
        if (!read_some(session, quiet_ms) || session.screen.size() == before)
            return;
    }
}

int pty_finish(PtySession& session, int timeout_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The terminal reads as closed once the program has ended and its output is all read.
    while (read_some(session, remaining_ms(deadline))) {
        if (remaining_ms(deadline) == 0)
            break;
    }
    if (session.pid > 0) {
        int wait_status = 0;
        if (remaining_ms(deadline) == 0 && ::waitpid(session.pid, &wait_status, WNOHANG) == 0) {
            ::kill(session.pid, SIGKILL);
            ::waitpid(session.pid, nullptr, 0);
            session.pid = -1;
            return -1;
        }
        if (session.pid > 0 && ::waitpid(session.pid, &wait_status, 0) == session.pid)
            record_status(session, wait_status);
    }
    JobEvent event{};
    while (session.job_events >= 0 && next_event(session, event, 0)) {
        if (event.kind == 'F')
            session.file_flags_after = event.value;
        if (event.kind == 'i')
            session.input_left.push_back(static_cast<char>(event.value));
    }
    if (session.job > 0 && session.status >= 0)
        session.job = -1;  // ended; its number may be taken again
    return session.status;
}

termios pty_settings(const PtySession& session)
{
    termios now{};
    ::tcgetattr(session.master, &now);
    return now;
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_support
