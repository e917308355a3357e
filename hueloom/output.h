// hueloom's two output streams, the screen and the printer copy, and the ends of a run.
#pragma once

#include "hueloom/run_state.h"

#include <cstring>
#include <span>
#include <string_view>

namespace hueloom {

// Hands the gathered screen output to the console.
void screen_flush(HueloomRun& run);
// Hands the gathered printer output to the port; a port that fails ends the run.
void printer_flush(HueloomRun& run);

// A block rendered elsewhere, handed on after what is gathered so far.
void screen_write_block(HueloomRun& run, std::span<const char> block);
void printer_write_block(HueloomRun& run, std::span<const char> block);

// Write paths for text that does not fit what is left of a buffer.
void screen_write_past_buffer(HueloomRun& run, std::string_view text);
void printer_puts_past_buffer(HueloomRun& run, std::string_view text);

// Puts text into buffer in text mode, LF as CR LF, when it surely fits; false, putting nothing,
// when it may not.
inline bool put_text_mode(OutputBuffer& buffer, std::string_view text)
{
    if (2 * text.size() > buffer.free())
        return false;
    char* out = buffer.data.data();
    for (char c : text) {
        if (c == '\n')
            out[buffer.used++] = '\r';
        out[buffer.used++] = c;
    }
    return true;
}

// Screen output in text mode, gathered in the run's buffer in console form: LF stored as
// CR LF. Inline: the listing writes a few bytes at a time.
inline void screen_write(HueloomRun& run, std::string_view text)
{
    if (!put_text_mode(run.screen, text))
        screen_write_past_buffer(run, text);
}

inline void screen_putc(HueloomRun& run, char c)
{
    screen_write(run, std::string_view(&c, 1));
}

// The printer stream in text mode: LF goes out as CR LF, all else unchanged. Only called while
// the printer copy is on.
inline void printer_puts(HueloomRun& run, std::string_view text)
{
    if (!put_text_mode(run.printer, text))
        printer_puts_past_buffer(run, text);
}

inline void printer_putc(HueloomRun& run, char c)
{
    printer_puts(run, std::string_view(&c, 1));
}

// Hands the rest of the printer copy to the port and closes it; false when the port did not
// take it all or did not close. Once only: a later call does nothing and returns true.
bool finish_printer(HueloomRun& run);

// The end of a listing: the printer copy flushed and closed, then the screen output flushed. A
// printer that fails there ends the run with its message and status 1.
void finish_output(HueloomRun& run);

// Ends the run with one of the fixed messages on the screen and status 1, after the output so
// far. The printer copy is finished first; a printer that fails there adds its own message.
[[noreturn]] void fail(HueloomRun& run, std::string_view message);

// The same on standard error, with nothing written to the screen: what is gathered for it is
// dropped, the banner's sequences included.
[[noreturn]] void fail_before_screen(HueloomRun& run, std::string_view message);

// The same with the printer given up unwritten: what is gathered for it is dropped.
[[noreturn]] void fail_without_printer(HueloomRun& run, std::string_view message);

}  // namespace hueloom
