// A stand-in for the ANSI.SYS console driver on a modern terminal: only the sequences the driver
// understood reach the terminal, the few whose meaning differs rewritten so the screen looks as it
// did on the PC.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// What the end of the run and a stop send to put back what the output changed, and what a
// continue sends to take the wrap setting again.
inline constexpr std::string_view attributes_off = "\x1b[0m";
inline constexpr std::string_view wrap_on = "\x1b[?7h";
inline constexpr std::string_view wrap_off_sequence = "\x1b[?7l";

// Sequences may be split across calls, so the filter keeps the part of one it has seen.
struct AnsiFilter {
    std::string pending;
    bool attributes_changed = false;  // the last SGR sequence left an attribute on
    bool wrap_off = false;            // the last wrap setting turned line wrap off
    bool attributes_passed = false;   // an SGR sequence has passed, so the screen's may differ
    bool wrap_passed = false;         // a wrap setting has passed
    unsigned position_requests = 0;   // passed since the screen last took the count
    // Whether the program reads the terminal's answers now; when it does not, a position
    // request is dropped, since its answer would go to whatever reads the terminal next.
    bool answers_taken = true;
};

// Appends to out what the terminal must receive for text. What ANSI.SYS understood passes:
// cursor moves (A B C D), cursor positions (H f: parameters taken modulo 256, a row above 25
// drops the sequence, a column above 80 becomes 80), the position report request "\e[6n"
// (dropped while filter.answers_taken is false),
// save and restore (s u), erase in display (J: to the end, from the start or the whole screen,
// modes 0, 1 and 2 taken modulo 256; "\e[2J" also homes the cursor) and in line (K),
// SGR (m; "\e[m" becomes "\e[0m"), and the mode settings "\e[=Nh" and "\e[=Nl": mode 7, line
// wrap, as "\e[?7h" and "\e[?7l" (which ANSI.SYS took too), the screen modes dropped, as is a
// cursor position report. Any other sequence, and an ESC that starts none (ESC '[', parameters
// of printable bytes, a final byte), never reaches the terminal, which would act on it or
// swallow the text after it: it is shown as text, its ESC as "^[". Other bytes pass unchanged.
void ansi_filter(AnsiFilter& filter, std::string_view text, std::string& out);

// At the end of the output: a sequence left unfinished is shown as text, its ESC as "^[".
void ansi_filter_end(AnsiFilter& filter, std::string& out);

}  // namespace dos
