// Runs a command with its standard input and error on a fresh pseudo-terminal and its standard
// output to /dev/null, as from an interactive shell: a lister looks at a real terminal on its
// input (and, its output being elsewhere, reads no key from it).
// With -t, its standard output is the terminal too, so what the console writes there is timed;
// with -m, prints the command's peak resident memory to standard error when it ends.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

int main(int argc, char** argv)
{
    int first = 1;
    bool report_memory = false;
    bool output_at_terminal = false;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "-m") == 0)
            report_memory = true;
        else if (std::strcmp(argv[first], "-t") == 0)
            output_at_terminal = true;
        else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: ptyrun [-m] [-t] command [args...]\n");
        return 2;
    }
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        std::perror("forkpty");
        return 2;
    }
    if (pid == 0) {
        if (!output_at_terminal) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
        ::execvp(argv[first], argv + first);
        std::perror(argv[first]);
        ::_exit(127);
    }
    // Nothing is typed; whatever reaches the terminal is read and dropped.
    char chunk[64 * 1024];
    while (::read(master, chunk, sizeof chunk) > 0) {
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (report_memory)
        std::fprintf(stderr, "peak resident memory: %ld kB\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
