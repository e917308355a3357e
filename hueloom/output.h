// hueloom's two output streams, the screen and the printer copy, and the ends of a run.
#pragma once

#include "hueloom/run_state.h"

#include <cstring>
#include <string_view>

namespace hueloom {

// Hands the gathered screen output to the console.
void screen_flush(RunState& state);
// Hands the gathered printer output to the port; a port that fails ends the run.
void printer_flush(RunState& state);

// Write paths for text that does not fit what is left of a buffer.
void screen_write_past_buffer(RunState& state, std::string_view text);
void printer_puts_past_buffer(RunState& state, std::string_view text);

// Screen output in text mode, gathered in the state's buffer in console form: LF stored as
// CR LF. Inline: the listing writes a few bytes at a time.
inline void screen_write(RunState& state, std::string_view text)
{
    OutputBuffer& screen = state.screen;
    if (2 * text.size() > screen.free()) {
        screen_write_past_buffer(state, text);
        return;
    }
    char* out = screen.data.data();
    for (char c : text) {
        if (c == '\n')
            out[screen.used++] = '\r';
        out[screen.used++] = c;
    }
}

inline void screen_putc(RunState& state, char c)
{
    screen_write(state, std::string_view(&c, 1));
}

// The printer stream in text mode: LF goes out as CR LF, all else unchanged. Only called while
// the printer copy is on.
inline void printer_puts(RunState& state, std::string_view text)
{
    OutputBuffer& printer = state.printer;
    if (2 * text.size() > printer.free()) {
        printer_puts_past_buffer(state, text);
        return;
    }
    char* out = printer.data.data();
    for (char c : text) {
        if (c == '\n')
            out[printer.used++] = '\r';
        out[printer.used++] = c;
    }
}

inline void printer_putc(RunState& state, char c)
{
    printer_puts(state, std::string_view(&c, 1));
}

// Ends the run with the status: the screen output is flushed and the printer flushed and
// closed. A printer that fails there turns the status into 1, with its message.
[[noreturn]] void end_run(RunState& state, int status);

// Writes one of the fixed messages to the screen and ends the run with status 1.
[[noreturn]] void fail(RunState& state, std::string_view message);

}  // namespace hueloom
