// Single keys from standard input, as DOS functions 01h, 06h and 07h deliver them.
#include "dos/keyboard.h"

#include "dos/console.h"
#include "dos/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

// Set by SIGIO when input arrives, and kept set while input may be waiting. Starts set, since
// input may have come before the watch began.
volatile std::sig_atomic_t key_may_be_waiting = 1;

namespace {

constexpr int esc = 0x1B;
constexpr int ctrl_z = 0x1A;
constexpr int no_byte = -2;
// How long the rest of an escape sequence may take to arrive before ESC counts as a lone key.
constexpr int sequence_gap_ms = 40;
constexpr int unknown_extended_code = 0x80;

struct KeyboardState {
    int second_code = 0;  // of an extended key, delivered by the next read
    bool ended = false;
    bool watch_decided = false;
    bool watched = false;  // the kernel signals each arrival of input
};

KeyboardState keyboard;

void on_input_signal(int)
{
    key_may_be_waiting = 1;
}

void stop_watching()
{
    if (!keyboard.watched)
        return;
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0)
        ::fcntl(STDIN_FILENO, F_SETFL, flags & ~O_ASYNC);
    keyboard.watched = false;
}

// A poll between lines must cost next to nothing while no key comes, so where the kernel can
// signal arrivals (a terminal, a pipe, a socket) it does, and the poll looks at a flag. Other
// input (a regular file, a device) is asked with poll(2) each time.
void start_watching()
{
    keyboard.watch_decided = true;
    struct stat info{};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return;
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode) && !input_is_terminal())
        return;
    struct sigaction action{};
    action.sa_handler = on_input_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGIO, &action, nullptr) != 0)
        return;
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || ::fcntl(STDIN_FILENO, F_SETOWN, ::getpid()) != 0 ||
        ::fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0)
        return;
    key_may_be_waiting = 1;
    keyboard.watched = true;
    // The open file is shared with the shell; leave it as it was.
    std::atexit(stop_watching);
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

// One byte, or end_of_input; no_byte when timeout_ms (>= 0) passes first.
int read_byte(int timeout_ms)
{
    if (keyboard.ended)
        return end_of_input;
    if (timeout_ms >= 0 && !byte_waiting(timeout_ms))
        return no_byte;
    unsigned char byte;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        keyboard.ended = true;
        return end_of_input;
    }
    return byte;
}

// The PC's second code for the key a terminal sends as ESC [ parameters final (or ESC O final).
int scan_code(std::string_view parameters, char final_byte)
{
    switch (final_byte) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'H': return 71;
    case 'F': return 79;
    case 'P': return 59;
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: break;
    }
    if (final_byte != '~')
        return unknown_extended_code;
    int number = 0;
    for (char c : parameters) {
        if (c < '0' || c > '9' || number > 999)
            break;
        number = number * 10 + (c - '0');
    }
    switch (number) {
    case 1: case 7: return 71;
    case 2: return 82;
    case 3: return 83;
    case 4: case 8: return 79;
    case 5: return 73;
    case 6: return 81;
    case 11: case 12: case 13: case 14: case 15: return 59 + number - 11;
    case 17: case 18: case 19: case 20: case 21: return 64 + number - 17;
    case 23: return 133;
    case 24: return 134;
    default: return unknown_extended_code;
    }
}

// After ESC at a terminal: the rest of a sequence if one follows at once, giving its second
// code; 0 for a lone Escape.
int read_escape_sequence()
{
    int introducer = read_byte(sequence_gap_ms);
    if (introducer != '[' && introducer != 'O')
        return 0;  // a byte after a lone Escape is lost; terminals do not send one that fast
    std::string parameters;
    while (true) {
        int c = read_byte(sequence_gap_ms);
        if (c < 0)
            return unknown_extended_code;
        if (c >= 0x40 && c <= 0x7E)
            return scan_code(parameters, static_cast<char>(c));
        if (parameters.size() < 16)
            parameters.push_back(static_cast<char>(c));
    }
}

// The next key: its first code, with an extended key's second code kept for the next read.
int next_key()
{
    if (keyboard.second_code != 0) {
        int code = keyboard.second_code;
        keyboard.second_code = 0;
        return code;
    }
    int c = read_byte(-1);
    if (c == esc && input_is_terminal()) {
        int second = read_escape_sequence();
        if (second != 0) {
            keyboard.second_code = second;
            key_may_be_waiting = 1;
            return 0;
        }
    }
    return c;
}

bool key_waiting()
{
    if (keyboard.second_code != 0)
        return true;
    if (keyboard.ended) {
        key_may_be_waiting = 0;
        return false;
    }
    if (!keyboard.watch_decided)
        start_watching();
    if (keyboard.watched) {
        if (key_may_be_waiting == 0)
            return false;
        // Cleared before asking, so an arrival during the question sets it again.
        key_may_be_waiting = 0;
    }
    bool waiting = byte_waiting(0);
    if (waiting || !keyboard.watched)
        key_may_be_waiting = 1;  // until it is read, and perhaps more behind it
    return waiting;
}

}  // namespace

int key_echo()
{
    // Key mode before the prompt shows, so a key typed at once is not echoed by the terminal.
    enter_key_mode();
    console_flush();
    int key = next_key();
    if (key == 0) {
        keyboard.second_code = 0;  // the rest of the sequence is consumed
        return 0;
    }
    if (key == end_of_input || key == ctrl_z)
        return end_of_input;
    if (key == '\r' || key == '\n') {
        console_write("\n");
        console_flush();
        return '\n';
    }
    console_putc(static_cast<char>(key));
    console_flush();
    return key;
}

int key_poll()
{
    enter_key_mode();
    if (!key_waiting())
        return 0;
    // Only now, so a poll that finds nothing leaves the output buffered.
    console_flush();
    int key = next_key();
    return key == end_of_input ? 0 : key;
}

int key_wait()
{
    enter_key_mode();
    console_flush();
    key_mode_signals(false);
    int key = next_key();
    key_mode_signals(true);
    return key;
}

}  // namespace dos
