// The three standard descriptors. At the start, each closed one is held by /dev/null, so that no
// volume, printer, listed file or undo file the program opens can take its number and be used as
// that stream; the stream itself stays failed, as a closed descriptor is. Standard output and
// standard error are written only through write_standard, the checked way out for bytes.
#pragma once

#include <string_view>

namespace dos {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, and keeps the program's name
// for its messages. Before the program opens anything.
void hold_standard_descriptors(std::string_view program);

// Whether standard descriptor fd (0, 1 or 2) was closed at the start.
bool standard_stream_closed(int fd);

// Writes every byte to fd, waiting out a descriptor that is not ready. The first failure on a
// standard stream writes "<program>: write error: <reason>" on standard error and marks the
// output failed; after it the failed stream takes nothing. False when not all bytes went out.
bool write_standard(int fd, std::string_view bytes);

// Whether a write to standard output or standard error has failed.
bool standard_output_failed();

// Forgets earlier failures, for in-process tests that start again.
void forget_output_failures();

// Writes "<program>: read error: <reason>" on standard error: a read of standard input failed.
void report_standard_read_error(int error);

// Writes "<program>: out of memory" on standard error, without allocating.
void report_standard_out_of_memory();

// The console's buffered output handed out without ending the run when it fails (console.cpp):
// for the end of the run, which settles the status after it.
void console_send_buffered();

}  // namespace dos
