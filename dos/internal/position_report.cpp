// The answers owed for cursor position requests, and taking them in before the terminal is
// handed back.
#include "dos/internal/position_report.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr char esc = 0x1B;
// How long an answer may take once the output has reached the terminal: a terminal answers at
// once, but across a network or a busy multiplexer it comes a little later.
constexpr long answer_wait_ms = 250;

volatile std::sig_atomic_t answers_owed = 0;

// Where the reading of answers stands: nothing of one, ESC, ESC '[', then row digits, ';' and
// column digits.
enum AnswerPart : int { outside, after_escape, in_row, in_column };

struct AnswerScan {
    AnswerPart part = outside;
    bool digits = false;  // the field under way has one
};

long now_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1'000'000;
}

// One byte read; true when it ends an answer.
bool scan_byte(AnswerScan& scan, char c)
{
    bool digit = c >= '0' && c <= '9';
    switch (scan.part) {
    case outside:
        break;
    case after_escape:
        if (c == '[') {
            scan.part = in_row;
            scan.digits = false;
            return false;
        }
        break;
    case in_row:
        if (digit) {
            scan.digits = true;
            return false;
        }
        if (c == ';' && scan.digits) {
            scan.part = in_column;
            scan.digits = false;
            return false;
        }
        break;
    case in_column:
        if (digit) {
            scan.digits = true;
            return false;
        }
        if (c == 'R' && scan.digits) {
            scan.part = outside;
            return true;
        }
        break;
    }
    scan.part = c == esc ? after_escape : outside;
    return false;
}

}  // namespace

void position_requests_sent(unsigned count)
{
    answers_owed = answers_owed + static_cast<std::sig_atomic_t>(count);
}

bool position_answer_owed()
{
    return answers_owed > 0;
}

void position_answer_taken()
{
    if (answers_owed > 0)
        answers_owed = answers_owed - 1;
}

bool is_position_answer(std::string_view parameters, char final_byte)
{
    if (final_byte != 'R')
        return false;
    std::size_t semicolon = parameters.find(';');
    if (semicolon == 0 || semicolon == std::string_view::npos || semicolon + 1 == parameters.size())
        return false;
    return parameters.find_first_not_of("0123456789;") == std::string_view::npos &&
           parameters.find(';', semicolon + 1) == std::string_view::npos;
}

void drop_owed_answers()
{
    if (answers_owed <= 0)
        return;
    int saved_errno = errno;
    // The answers come only after the requests have reached the terminal.
    ::tcdrain(STDOUT_FILENO);
    AnswerScan scan;
    long deadline = now_ms() + answer_wait_ms;
    while (answers_owed > 0) {
        long left = deadline - now_ms();
        if (left <= 0)
            break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&input, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char bytes[64];
        ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            if (!scan_byte(scan, bytes[i]))
                continue;
            position_answer_taken();
            // The terminal is answering: the next answer may be behind more of the output.
            deadline = now_ms() + answer_wait_ms;
        }
    }
    answers_owed = 0;
    errno = saved_errno;
}

}  // namespace dos
