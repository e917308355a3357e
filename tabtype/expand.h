// Tab expansion of the listed lines, and the tab width taken from the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tabtype {

inline constexpr std::int16_t default_tab_width = 8;
inline constexpr std::int16_t max_tab_width = 20;
// expand_piece reads its bytes in blocks of 16, and so up to this many bytes past them.
inline constexpr std::size_t read_past_piece = 31;

struct LineState {
    std::int16_t tab_width = default_tab_width;
    // Columns written since the line began. Wide, because a line may be of any length.
    std::uint64_t column = 0;
    bool output_ended = false;  // a NUL was met: nothing more of this line is written
};

// The width the argument asks for: a decimal number after blanks and tabs, with an optional
// minus, up to the first non-digit; the default unless that is from 1 to 20.
std::int16_t tab_width_from_argument(const char* argument);

void start_line(LineState& state);

// The room expand_piece needs for a piece of piece_size bytes: every byte a tab of the widest
// width, and a little slack it may write into past its result.
std::size_t expansion_room(std::size_t piece_size);

// Writes to out what the screen gets for bytes, a line or a piece of one, and returns its size
// (bytes must be followed by read_past_piece readable bytes, which it ignores):
// a tab becomes the spaces to the next tab stop, a CR is dropped, a NUL ends the line's output,
// every other byte (the line feed too) is kept and counts one column.
std::size_t expand_piece(LineState& state, std::span<const char> bytes, std::span<char> out);

}  // namespace tabtype
