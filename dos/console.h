// Console output and line input in DOS text mode. Output is buffered here and flushed before any
// input is read and before every exit. At a terminal it also passes the ANSI.SYS stand-in, sends
// no CR where the terminal adds one, and is left with attributes reset and the cursor at the
// start of a line at the end; into files and pipes the bytes go exactly as written.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dos {

// Standard output in text mode: every LF goes out as CR LF, all other bytes unchanged.
void console_write(std::string_view text);
void console_putc(char c);

// A block already in text-mode form, its line ends written as CR LF by the caller: for a
// program that builds its output in place. It goes out at once, after what is buffered, by the
// same way as the rest of the output (at a terminal, through the stand-in), and is not copied.
void console_write_text(std::span<const char> bytes);

// The formatted output of the DOS programs: %d and %u decimal, %x upper-case hexadecimal
// without leading zeros, %c one character, %s a string, %% a percent sign. Written in text mode.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands everything written so far to standard output.
void console_flush();

// When on, output is flushed at every line end (a line-buffered console).
void console_flush_lines(bool on);

// Standard error in text mode, unbuffered.
void error_write(std::string_view text);

// Every write above that fails (a full disk, a closed or broken stream) has written
// "<program>: write error: <reason>" on standard error, and ends the run with status 1 as the
// call returns; while the ending signals are held (dos/signal_hold.h), the run goes on and the
// program ends it where it may. Whether such a write has failed:
bool output_failed();

// One line of standard input in text mode: CR LF becomes LF, Ctrl-Z or end of file ends the
// input; at a terminal, Ctrl-Z and Ctrl-D typed in the line end it. Returns at most max_chars
// characters, stopping after the first LF; output is flushed first. An empty result means the
// input has ended. The keyboard reads the same input: bytes left after a line are its keys.
std::string console_read_line(std::size_t max_chars);

// One character of standard input in text mode; -1 at the end of input (end of file or Ctrl-Z).
int console_getc();

// Whether standard output is a terminal, so that the output passes the terminal stand-in.
bool output_is_terminal();

// Whether the locale is UTF-8 (the first set of LC_ALL, LC_CTYPE and LANG, as setlocale reads
// them), so that text beyond ASCII, a program's names in UTF-8, can be shown as it is.
bool console_shows_utf8();

// Whether standard output is the regular file open as handle (the same device and inode): a
// file listed onto itself, which would be read while it grows.
bool output_is_file(int handle);

// While on, console output is dropped: for work done twice, whose first pass must not show.
void console_mute(bool on);

}  // namespace dos
