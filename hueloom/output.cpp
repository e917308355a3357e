// hueloom's buffered screen and printer streams, and the one way a run ends.
#include "hueloom/output.h"

#include "dos/console.h"
#include "dos/exit.h"

#include <cstring>

namespace hueloom {
namespace {

constexpr std::string_view printer_write_failed = "\tCan't write to printer\n";

void append(OutputBuffer& buffer, std::string_view bytes)
{
    std::memcpy(buffer.data.data() + buffer.used, bytes.data(), bytes.size());
    buffer.used += bytes.size();
}

// Hands the printer buffer to the port; false when the port did not take it.
bool printer_drain(RunState& state)
{
    std::string_view bytes(state.printer.data.data(), state.printer.used);
    state.printer.used = 0;
    return bytes.empty() || dos::printer_write(state.printer_stream, bytes);
}

// A failed port is given up at once, so that the end of the run does not write to it again.
[[noreturn]] void printer_failed(RunState& state)
{
    dos::printer_close(state.printer_stream);
    state.printer_copy = 0;
    state.printer.used = 0;
    fail(state, printer_write_failed);
}

}  // namespace

void screen_write(RunState& state, std::string_view text)
{
    OutputBuffer& screen = state.screen;
    if (screen.used + text.size() > OutputBuffer::size) {
        screen_flush(state);
        if (text.size() > OutputBuffer::size) {
            dos::console_write(text);
            return;
        }
    }
    append(screen, text);
}

void screen_putc(RunState& state, char c)
{
    if (state.screen.used == OutputBuffer::size)
        screen_flush(state);
    state.screen.data[state.screen.used++] = c;
}

void screen_flush(RunState& state)
{
    dos::console_write(std::string_view(state.screen.data.data(), state.screen.used));
    state.screen.used = 0;
}

void printer_putc(RunState& state, char c)
{
    if (state.printer.used + 2 > OutputBuffer::size)
        printer_flush(state);
    if (c == '\n')
        state.printer.data[state.printer.used++] = '\r';
    state.printer.data[state.printer.used++] = c;
}

void printer_puts(RunState& state, std::string_view text)
{
    if (text.empty())
        return;
    // The listing's runs of text hold no LF: they are copied whole.
    if (text.size() <= OutputBuffer::size && std::memchr(text.data(), '\n', text.size()) == nullptr) {
        if (state.printer.used + text.size() > OutputBuffer::size)
            printer_flush(state);
        append(state.printer, text);
        return;
    }
    for (char c : text)
        printer_putc(state, c);
}

void printer_flush(RunState& state)
{
    if (!printer_drain(state))
        printer_failed(state);
}

void end_run(RunState& state, int status)
{
    if (state.printer_copy) {
        state.printer_copy = 0;
        bool drained = printer_drain(state);
        bool closed = dos::printer_close(state.printer_stream);
        if (!drained || !closed) {
            screen_write(state, printer_write_failed);
            status = 1;
        }
    }
    screen_flush(state);
    dos::exit_program(status);
}

void fail(RunState& state, std::string_view message)
{
    screen_write(state, message);
    end_run(state, 1);
}

}  // namespace hueloom
