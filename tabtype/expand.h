// Tab expansion of the listed lines, and the tab width taken from the command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tabtype {

inline constexpr std::int16_t default_tab_width = 8;
inline constexpr std::int16_t max_tab_width = 20;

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

// Appends what the screen gets for bytes, a line or a piece of one: a tab becomes the spaces
// to the next tab stop, a CR is dropped, a NUL ends the line's output, every other byte (the
// line feed too) is kept and counts one column.
void expand_piece(LineState& state, std::span<const char> bytes, std::string& out);

}  // namespace tabtype
