// hueloom's buffered screen and printer streams, and the one way a run ends.
#include "hueloom/output.h"

#include "dos/console.h"
#include "dos/program.h"

namespace hueloom {
namespace {

constexpr std::string_view printer_write_failed = "\tCan't write to printer\n";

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

void screen_write_past_buffer(RunState& state, std::string_view text)
{
    screen_flush(state);
    if (2 * text.size() > state.screen.data.size())
        dos::console_write(text);
    else
        screen_write(state, text);
}

void screen_flush(RunState& state)
{
    dos::console_write_text(std::span(state.screen.data).first(state.screen.used));
    state.screen.used = 0;
}

void printer_puts_past_buffer(RunState& state, std::string_view text)
{
    const std::size_t part = state.printer.data.size() / 4;
    for (; text.size() > part; text.remove_prefix(part)) {
        printer_flush(state);
        printer_puts(state, text.substr(0, part));
    }
    printer_flush(state);
    printer_puts(state, text);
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
