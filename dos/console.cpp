// Console output and line input in DOS text mode.
#include "dos/console.h"

#include "dos/internal/input.h"
#include "dos/internal/locale.h"
#include "dos/internal/same_file.h"
#include "dos/internal/screen.h"
#include "dos/internal/standard_streams.h"
#include "dos/signal_hold.h"
#include "dos/testing.h"

#include "dos/program.h"

#include <cstdarg>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr std::size_t output_buffer_size = 64 * 1024;
constexpr char ctrl_z = 0x1A;

struct ConsoleState {
    int fd = STDOUT_FILENO;
    bool flush_lines = false;
    bool muted = false;
    std::string buffer;
};

// At namespace scope, so it outlives every function run at exit, which may flush it.
ConsoleState console_state;

ConsoleState& console()
{
    [[maybe_unused]] static bool started = [] {
        std::atexit(console_send_buffered);
        return true;
    }();
    return console_state;
}

// Ctrl-Z or the end of the input has ended the text reads.
bool text_input_ended = false;

bool through_terminal_stand_in(ConsoleState& state)
{
    return state.fd == STDOUT_FILENO && screen_is_terminal(STDOUT_FILENO);
}

// The one way out for text-mode bytes: through the terminal stand-in at a terminal, as they are
// into files and pipes. More may follow at once.
void send(ConsoleState& state, std::string_view bytes)
{
    if (through_terminal_stand_in(state))
        screen_write(state.fd, bytes);
    else
        write_standard(state.fd, bytes);
}

// A failed write ends the run, with status 1, once the call that met it returns to the program;
// while the ending signals are held, the program acts on it where it acts on them.
void end_if_output_failed()
{
    if (standard_output_failed() && !signals_held())
        exit_program(1);
}

void send_buffer(ConsoleState& state)
{
    if (state.buffer.empty())
        return;
    send(state, state.buffer);
    state.buffer.clear();
}

void append_text(ConsoleState& state, std::string_view text)
{
    if (state.muted)
        return;
    // Made on the first text rather than with the console: the end of a run that had no memory
    // flushes the console, and must not need any.
    if (state.buffer.capacity() < output_buffer_size + 2)
        state.buffer.reserve(output_buffer_size + 2);
    bool line_ended = false;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view run = text.substr(0, lf);
        state.buffer.append(run);
        if (lf == std::string_view::npos)
            break;
        state.buffer.append("\r\n");
        line_ended = true;
        text.remove_prefix(lf + 1);
        if (state.buffer.size() >= output_buffer_size)
            send_buffer(state);
    }
    if (line_ended && state.flush_lines)
        console_flush();
    else if (state.buffer.size() >= output_buffer_size)
        send_buffer(state);
}

void append_unsigned(std::string& out, unsigned long value, unsigned base)
{
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

}  // namespace

void console_write(std::string_view text)
{
    append_text(console(), text);
    end_if_output_failed();
}

void console_write_text(std::span<const char> bytes)
{
    ConsoleState& state = console();
    if (state.muted)
        return;
    // The block is the caller's buffer: it goes out after what is buffered here, without being
    // copied behind it.
    std::string_view text(bytes.data(), bytes.size());
    send_buffer(state);
    send(state, text);
    if (state.flush_lines && text.find('\n') != std::string_view::npos)
        console_flush();
    end_if_output_failed();
}

void console_putc(char c)
{
    append_text(console(), std::string_view(&c, 1));
    end_if_output_failed();
}

void console_printf(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            out.push_back(*p);
            continue;
        }
        switch (*++p) {
        case 'd': {
            long value = va_arg(args, int);
            if (value < 0) {
                out.push_back('-');
                value = -value;
            }
            append_unsigned(out, static_cast<unsigned long>(value), 10);
            break;
        }
        case 'u':
            append_unsigned(out, va_arg(args, unsigned), 10);
            break;
        case 'x':
        case 'X':
            append_unsigned(out, va_arg(args, unsigned), 16);
            break;
        case 'c':
            out.push_back(static_cast<char>(va_arg(args, int)));
            break;
        case 's':
            out.append(va_arg(args, const char*));
            break;
        default:
            out.push_back(*p);
            break;
        }
    }
    va_end(args);
    console_write(out);
}

void console_send_buffered()
{
    ConsoleState& state = console();
    send_buffer(state);
    if (through_terminal_stand_in(state))
        screen_release(state.fd);
}

void console_flush()
{
    console_send_buffered();
    end_if_output_failed();
}

bool output_failed()
{
    return standard_output_failed();
}

bool output_is_file(int handle)
{
    struct stat output{};
    return ::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) &&
           same_file(STDOUT_FILENO, handle);
}

void console_mute(bool on)
{
    console().muted = on;
}

void console_flush_lines(bool on)
{
    console().flush_lines = on;
}

void error_write(std::string_view text)
{
    console_flush();  // keeps the order of the two streams when both reach one screen
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    if (screen_is_terminal(STDERR_FILENO)) {
        screen_write(STDERR_FILENO, out);
        screen_release(STDERR_FILENO);
    } else {
        write_standard(STDERR_FILENO, out);
    }
    end_if_output_failed();
}

int console_getc()
{
    console_flush();
    if (text_input_ended)
        return -1;
    int c = input_text_byte();
    // The byte after a CR is only looked at, so that it stays for whichever read comes next.
    if (c == '\r' && input_text_peek() == '\n')
        c = input_text_byte();
    if (c < 0 || c == ctrl_z) {
        text_input_ended = true;
        return -1;
    }
    return c;
}

std::string console_read_line(std::size_t max_chars)
{
    std::string line;
    while (line.size() < max_chars) {
        int c = console_getc();
        if (c < 0)
            break;
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return line;
}

bool console_shows_utf8()
{
    return terminal_is_utf8();
}

bool output_is_terminal()
{
    ConsoleState& state = console();
    return through_terminal_stand_in(state);
}

void console_redirect_for_test(int fd)
{
    ConsoleState& state = console();
    console_send_buffered();
    state.fd = fd < 0 ? STDOUT_FILENO : fd;
    forget_output_failures();
}

}  // namespace dos
