// Tab expansion of the listed text, and the tab width taken from the command line.
#pragma once

#include "dos/scan_path.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tabtype {

inline constexpr std::int16_t default_tab_width = 8;
inline constexpr std::int16_t max_tab_width = 20;

struct LineState {
    std::int16_t tab_width = default_tab_width;
    dos::ScanPath path = dos::ScanPath::portable;
    // Columns written since the line began, kept modulo the tab width: only the tab stops
    // need it, and a line may be of any length.
    std::uint32_t phase = 0;
    bool output_ended = false;  // a NUL was met: nothing more of this line is written
};

// The width the argument asks for: a decimal number after blanks and tabs, with an optional
// minus, up to the first non-digit; the default unless that is from 1 to 20.
std::int16_t tab_width_from_argument(const char* argument);

void start_line(LineState& state);

// Past the bytes given, the expansion may read this many more (and ignores them), and it may
// write this many past what it returns.
inline constexpr std::size_t read_past_text = 128;
inline constexpr std::size_t write_past_text = 128;

// The most one byte of text can take in console form: a tab of the widest width.
inline constexpr std::size_t widest_byte = max_tab_width;

struct Expansion {
    std::size_t read = 0;
    std::size_t written = 0;
    bool line_ended = false;  // the last byte read was a line feed
};

// Writes to out what the screen gets for the text, in console form: a tab becomes the spaces to
// the next tab stop, a CR is dropped, a NUL ends the line's output, a line feed goes out as
// CR LF and starts the next line at column 0, every other byte is kept and counts one column.
// Reads as much as out has room for (widest_byte for each byte, and write_past_text), and
// stops after a line feed when stop_after_line is set, so that the keyboard is checked there.
Expansion expand_text(LineState& state, std::span<const char> bytes, std::span<char> out,
                      const volatile std::sig_atomic_t& stop_after_line);

}  // namespace tabtype
