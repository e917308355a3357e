// Running a program as a process with pipes on its three standard streams.
#include "support/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sstream>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>


namespace testing_support {
namespace {

// Runs only in the forked child. The copies that dup2 makes lack the close-on-exec flag, so the
// three standard streams survive the exec while the pipe ends they came from do not.
[[noreturn]] void exec_child(const std::string& program, const RunOptions& options, int in, int out,
                             int err)
{
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // Must come after the dup2 calls, since the pipe ends themselves lie in this range. It also
    // drops descriptors inherited without close-on-exec.
    for (int fd = 3; fd < 256; ++fd)
        ::close(fd);
    exec_program(program, options);
}

void make_pipe(int fds[2])
{
    // With close-on-exec, a program started elsewhere in the process does not keep a write end
    // open, which would hold back end of file from the reader.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

}  // namespace

// Replaces the calling process and never returns: status 126 means the directory or limit could
// not be set, 127 that the exec failed. It changes the caller's own environment and directory, so
// it belongs in a forked child.
void exec_program(const std::string& program, const RunOptions& options)
{
    for (const std::string& name : options.unset)
        ::unsetenv(name.c_str());
    // Set after the removals, so a name in both lists ends up with the value given here.
    for (const auto& [name, value] : options.env)
        ::setenv(name.c_str(), value.c_str(), 1);
    // The directory changes before the exec, so a relative program path is resolved against cwd.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
        ::_exit(126);
    // Zero leaves the inherited limit alone.
    if (options.file_size_limit != 0) {
        rlimit limit{options.file_size_limit, options.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
    }
    // The pointers borrow the strings of program and options, which stay alive until the exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : options.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// The shell takes the first word after the script as $0 and the rest as "$@", so program and
// arguments need no quoting, while the redirection is parsed as shell text. With arguments a and b
// and redirection "2>&1", it runs exec "$0" "$@" 2>&1. Because exec replaces the shell, the status
// or signal seen is the program's own.
RunResult run_redirected(const std::string& program, const std::string& redirection, RunOptions options)
{
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" " + redirection, program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = std::move(args);
    return run_program("/bin/sh", options);
}

std::string program_path(const std::string& name)
{
    return std::string(SUITE_BIN_DIR) + "/" + name;
}

std::string source_path(const std::string& relative)
{
    return std::string(SUITE_SOURCE_DIR) + "/" + relative;
}

// Both outputs are drained in one poll loop, as reading one to its end first would stall a program
// that had filled the other pipe. A program that cannot be started shows up as status 126 or 127,
// not as an exception.
RunResult run_program(const std::string& program, const RunOptions& options)
{
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    // Input that fits the pipe is there before the program starts, as from a command that wrote
    // it at once: a program that polls for keys would otherwise race the writes below.
    constexpr std::size_t fits_the_pipe = 4096;
    bool written_before = options.input.size() <= fits_the_pipe;
    if (written_before && !options.input.empty() &&
        ::write(in[1], options.input.data(), options.input.size()) != static_cast<ssize_t>(options.input.size()))
        throw std::runtime_error("cannot fill the program's input");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        exec_child(program, options, in[0], out[1], err[1]);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    RunResult result;
    std::size_t written = 0;
    int in_fd = in[1];
    ::signal(SIGPIPE, SIG_IGN);
    // Closing the write end gives the program end of file after its input, or at once when the
    // input is empty.
    if (written_before) {
        ::close(in_fd);
        in_fd = -1;
    }
    int open_outputs = 2;
    // Ends when both outputs reach end of file, not when the program exits: a background process
    // that inherited them keeps the loop waiting.
    while (open_outputs > 0 || in_fd >= 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (::poll(fds, in_fd >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up also leads to a read, which collects what is left in the pipe and then
            // returns 0, the sign to close it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[65536];
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
                --open_outputs;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(in_fd, options.input.data() + written, options.input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // A program that quits without reading everything makes the write fail, as SIGPIPE is
            // ignored; the remaining input is dropped and the run goes on.
            if (n < 0 || written == options.input.size()) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    // A death by signal follows the shell's convention: signal 9 gives status 137.
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
        result.status = 128 + result.signal;
    }
    return result;
}

// Backslashes are doubled, so an escape in the result cannot be confused with the same characters
// in the input. Bytes are taken as unsigned, so 0xE9 becomes \xe9 without sign extension.
std::string visible(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out;
}

std::string first_difference(const std::string& got, const std::string& expected)
{
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    // Shows up to 40 bytes before the difference: at byte 100 the excerpts cover bytes 60 to 139.
    // The start never passes the end of either string, so substr cannot throw.
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "they part at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " and " +
           std::to_string(expected.size()) + ": " + visible(got.substr(from, 80)) + " where " +
           visible(expected.substr(from, 80)) + " was expected";
}

std::string case_name(std::string word)
{
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

std::string make_temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the name of the new directory,
    // which the caller has to remove.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void remove_tree(const std::string& path)
{
    // Errors are swallowed, so a path already gone or not removable does not throw during cleanup.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Seeds lie one folder below the corpus and carry their bare file name, so equal names in two
// folders both appear. The order is whatever the directory iteration yields.
std::vector<std::pair<std::string, std::string>> fuzz_seeds()
{
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const auto& folder : std::filesystem::directory_iterator(source_path("tests/fuzz/corpus")))
        for (const auto& seed : std::filesystem::directory_iterator(folder.path()))
            seeds.emplace_back(seed.path().filename().string(), read_file(seed.path().string()));
    return seeds;
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
