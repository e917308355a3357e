// Standard input, read a chunk at a time for the text reads and the keys alike.
#include "dos/internal/input.h"

#include "dos/internal/screen.h"
#include "dos/internal/standard_streams.h"
#include "dos/internal/terminal.h"
#include "dos/keyboard.h"
#include "dos/program.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

// Set by SIGIO when input arrives, and kept set while input may be waiting. Starts set, since
// input may have come before the watch began.
volatile std::sig_atomic_t key_may_be_waiting = 1;

namespace {

constexpr char ctrl_z = 0x1A;

struct InputState {
    char chunk[4096];
    std::size_t next = 0;
    std::size_t filled = 0;
    bool ended = false;             // end of file or an error seen
    bool ends_after_chunk = false;  // the chunk is a line ended by Ctrl-D
    bool watch_decided = false;
};

InputState input;

volatile std::sig_atomic_t arrivals_wanted = 0;
volatile std::sig_atomic_t arrivals_set = 0;

void on_input_signal(int)
{
    key_may_be_waiting = 1;
}

bool byte_waiting(int timeout_ms)
{
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int n;
    do {
        n = ::poll(&fd, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

bool fill()
{
    // A standard input closed at the start is never read: /dev/null only holds its number.
    if (standard_stream_closed(STDIN_FILENO)) {
        input.ended = true;
        return false;
    }
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, input.chunk, sizeof input.chunk)) < 0) {
        // An open file another process made non-blocking: its bytes are still to come.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            byte_waiting(-1);
        else if (errno != EINTR)
            break;
    }
    if (n < 0) {
        // An input that fails is not an input that ended: what was typed may be cut short.
        input.ended = true;
        report_standard_read_error(errno);
        exit_program(1);
    }
    if (n == 0) {
        input.ended = true;
        return false;
    }
    input.next = 0;
    input.filled = static_cast<std::size_t>(n);
    return true;
}

// The echo of a line end after a line the terminal delivered without one.
void echo_line_end()
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (screen_is_terminal(fd)) {
            screen_write(fd, "\r\n");
            return;
        }
    }
}

// A poll between lines must cost next to nothing while no key comes, so where the kernel can
// signal arrivals it does, and the poll looks at a flag. Other input (a regular file, a device)
// is asked with poll(2) each time.
void start_watching()
{
    input.watch_decided = true;
    struct stat info{};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return;
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode) && !input_is_terminal())
        return;
    // The open file is shared with the shell; the end of the run takes the flag back.
    take_back_at_end();
    struct sigaction action{};
    action.sa_handler = on_input_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGIO, &action, nullptr) != 0 || ::fcntl(STDIN_FILENO, F_SETOWN, ::getpid()) != 0)
        return;
    arrivals_wanted = 1;
    input_arrivals_on();
}

// When nothing is left of the last read: the next chunk, read as a text-mode read.
void fill_for_text()
{
    if (input.next < input.filled || input.ended || input.ends_after_chunk)
        return;
    bool whole_lines = line_read_begins();
    bool got = fill();
    line_read_ends();
    if (got && whole_lines) {
        char last = input.chunk[input.filled - 1];
        if (last != '\n') {
            input.ends_after_chunk = last != ctrl_z;
            echo_line_end();
        }
    }
}

}  // namespace

int input_byte(int timeout_ms)
{
    if (input.next == input.filled) {
        if (input.ended || input.ends_after_chunk) {
            input.ended = true;
            return input_ended;
        }
        if (timeout_ms >= 0 && !byte_waiting(timeout_ms))
            return input_timed_out;
        if (!fill())
            return input_ended;
    }
    return static_cast<unsigned char>(input.chunk[input.next++]);
}

int input_text_byte()
{
    fill_for_text();
    return input_byte(-1);
}

int input_text_peek()
{
    fill_for_text();
    if (input.next == input.filled)
        return input_ended;
    return static_cast<unsigned char>(input.chunk[input.next]);
}

bool input_waiting()
{
    if (input.next < input.filled)
        return true;
    if (input.ended) {
        key_may_be_waiting = 0;
        return false;
    }
    if (!input.watch_decided)
        start_watching();
    if (arrivals_set != 0) {
        if (key_may_be_waiting == 0)
            return false;
        // Cleared before asking, so an arrival during the question sets it again.
        key_may_be_waiting = 0;
    }
    bool waiting = byte_waiting(0);
    if (waiting)
        key_may_be_waiting = 1;  // until it is read, and perhaps more behind it
    return waiting;
}

void input_arrivals_off()
{
    if (arrivals_set == 0)
        return;
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0)
        ::fcntl(STDIN_FILENO, F_SETFL, flags & ~O_ASYNC);
    arrivals_set = 0;
}

void input_arrivals_on()
{
    if (arrivals_wanted == 0 || arrivals_set != 0)
        return;
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0)
        return;
    arrivals_set = 1;
    key_may_be_waiting = 1;  // keys may have come while it was off
}

}  // namespace dos
