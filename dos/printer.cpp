// The printer port: "PRN:" and "lpt1:" reach what the environment variable LPT1 names, a device
// or file path, or "|command" run by /bin/sh with the bytes on its standard input.
#include "dos/printer.h"

#include "dos/internal/same_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr const char* port_variable = "LPT1";
constexpr const char* first_parallel_port = "/dev/lp0";
constexpr const char* command_shell = "/bin/sh";

// "PRN" or "LPT1", in any case, with or without the trailing colon.
bool names_the_port(std::string_view name)
{
    if (!name.empty() && name.back() == ':')
        name.remove_suffix(1);
    auto same = [name](std::string_view upper) {
        if (name.size() != upper.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != upper[i])
                return false;
        }
        return true;
    };
    return same("PRN") || same("LPT1");
}

bool open_command(Printer& printer, const char* command)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // the command's own writes behave as they would from a shell
        if (::dup2(fds[0], STDIN_FILENO) < 0)
            ::_exit(127);
        ::execl(command_shell, "sh", "-c", command, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    printer.fd = fds[1];
    printer.command_pid = pid;
    return true;
}

bool open_path(Printer& printer, const char* path, bool create)
{
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    printer.fd = fd;
    printer.command_pid = -1;
    return true;
}

// A write to a command that has ended raises SIGPIPE, which would end the program without a
// word. SIGPIPE is held back for the write and, if the write raised it, taken off again, so the
// write fails with EPIPE instead and the caller can report it.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size)
{
    sigset_t pipe_only, previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigprocmask(SIG_BLOCK, &pipe_only, &previous);

    ssize_t n = ::write(fd, data, size);
    int write_errno = errno;
    // A write cut short by the command's end raises the signal too, though it returns a count.
    sigpending(&pending);
    if (!was_pending && sigismember(&pending, SIGPIPE) == 1) {
        timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = write_errno;
    return n;
}

}  // namespace

bool printer_open(Printer& printer, std::string_view device_name)
{
    if (!names_the_port(device_name))
        return false;
    const char* target = std::getenv(port_variable);
    if (target == nullptr)
        // Not created when missing: a machine without the port must not get a plain file in
        // its place.
        return open_path(printer, first_parallel_port, false);
    if (target[0] == '|')
        return open_command(printer, target + 1);
    return open_path(printer, target, true);
}

bool printer_write(Printer& printer, std::string_view bytes)
{
    if (printer.fd < 0)
        return false;
    while (!bytes.empty()) {
        ssize_t n = write_without_sigpipe(printer.fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool printer_is_file(const Printer& printer, int handle)
{
    return printer.fd >= 0 && same_file(printer.fd, handle);
}

bool printer_close(Printer& printer)
{
    bool ok = true;
    if (printer.fd >= 0 && ::close(printer.fd) != 0 && errno != EINTR)
        ok = false;
    printer.fd = -1;
    if (printer.command_pid > 0) {
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(printer.command_pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ok = false;
    }
    printer.command_pid = -1;
    return ok;
}

}  // namespace dos
