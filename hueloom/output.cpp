// hueloom's buffered screen and printer streams, and the one way a run ends.
#include "hueloom/output.h"

#include "dos/console.h"
#include "dos/program.h"
#include "hueloom/texts.h"

#include <string>

namespace hueloom {
namespace {

// Hands the printer buffer to the port; false when the port did not take it.
bool printer_drain(HueloomRun& state)
{
    std::string_view bytes(state.printer.data.data(), state.printer.used);
    state.printer.used = 0;
    return bytes.empty() || dos::printer_write(state.printer_stream, bytes);
}

}  // namespace

void fail_without_printer(HueloomRun& state, std::string_view message)
{
    dos::printer_close(state.printer_stream);
    state.printer_copy = false;
    state.printer.used = 0;
    fail(state, message);
}

namespace {

// A failed port is given up at once, so that the end of the run does not write to it again.
[[noreturn]] void printer_failed(HueloomRun& state)
{
    fail_without_printer(state, cannot_write_printer);
}

}  // namespace

bool finish_printer(HueloomRun& state)
{
    if (!state.printer_copy)
        return true;
    state.printer_copy = false;
    bool drained = printer_drain(state);
    bool closed = dos::printer_close(state.printer_stream);
    return drained && closed;
}

void screen_write_past_buffer(HueloomRun& state, std::string_view text)
{
    screen_flush(state);
    if (2 * text.size() > state.screen.data.size())
        dos::console_write(text);
    else
        screen_write(state, text);
}

void screen_flush(HueloomRun& state)
{
    dos::console_write_text(std::span(state.screen.data).first(state.screen.used));
    state.screen.used = 0;
}

void printer_puts_past_buffer(HueloomRun& state, std::string_view text)
{
    const std::size_t part = state.printer.data.size() / 4;
    for (; text.size() > part; text.remove_prefix(part)) {
        printer_flush(state);
        printer_puts(state, text.substr(0, part));
    }
    printer_flush(state);
    printer_puts(state, text);
}

void printer_flush(HueloomRun& state)
{
    if (!printer_drain(state))
        printer_failed(state);
}

void finish_output(HueloomRun& state)
{
    bool printed = finish_printer(state);
    screen_flush(state);
    if (!printed)
        dos::exit_with_message(cannot_write_printer, 1);
}

void fail(HueloomRun& state, std::string_view message)
{
    bool printed = finish_printer(state);
    screen_flush(state);
    if (printed)
        dos::exit_with_message(message, 1);
    std::string both(message);
    both += cannot_write_printer;
    dos::exit_with_message(both, 1);
}

}  // namespace hueloom
