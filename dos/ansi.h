// A stand-in for the ANSI.SYS console driver on a modern terminal: the few sequences whose
// meaning differs are rewritten so the screen looks as it did on the PC.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Sequences may be split across calls, so the filter keeps the part of one it has seen.
struct AnsiFilter {
    std::string pending;
};

// Appends to out what the terminal must receive for text: "\e[2J" also homes the cursor;
// cursor-position parameters are taken modulo 256, a row above 25 drops the sequence and a
// column above 80 becomes 80; "\e[m" becomes "\e[0m". Everything else passes unchanged.
void ansi_filter(AnsiFilter& filter, std::string_view text, std::string& out);

}  // namespace dos
