// A stand-in for the ANSI.SYS console driver on a modern terminal: the few sequences whose
// meaning differs are rewritten so the screen looks as it did on the PC.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Sequences may be split across calls, so the filter keeps the part of one it has seen.
struct AnsiFilter {
    std::string pending;
    bool attributes_changed = false;  // the last SGR sequence left an attribute on
};

// Appends to out what the terminal must receive for text: "\e[2J" also homes the cursor;
// cursor-position parameters are taken modulo 256, a row above 25 drops the sequence and a
// column above 80 becomes 80; "\e[m" becomes "\e[0m". An ESC that does not start a control
// sequence (ESC '[', parameters of printable bytes, a final byte) never reaches the terminal,
// which would take it as the start of a sequence of its own and swallow the text after it:
// it is shown as "^[". Everything else passes unchanged.
void ansi_filter(AnsiFilter& filter, std::string_view text, std::string& out);

// At the end of the output: a sequence left unfinished is shown as text, its ESC as "^[".
void ansi_filter_end(AnsiFilter& filter, std::string& out);

}  // namespace dos
