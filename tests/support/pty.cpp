// Pseudo-terminal sessions for programs that read keys or draw on a terminal.
#include "support/pty.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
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

}  // namespace

PtySession::~PtySession()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        ::close(master);
}

void pty_start(PtySession& session, const std::string& program, const RunOptions& options)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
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
