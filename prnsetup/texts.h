// Every fixed text prnsetup writes, LF-ended (the console writes each LF as CR LF). The program
// and its tests both take them from here; the menu's labels and codes stand in the option table.
#pragma once

#include <string_view>

namespace prnsetup {

// The screen: line feeds that scroll the old screen away, the title, the request and, after the
// menu lines, the prompt.
inline constexpr int screen_clearing_line_feeds = 24;
inline constexpr std::string_view title = "Tarnex printer setup program\n\n";
inline constexpr std::string_view request = "Enter number(s) of options and then press ENTER\n\n";
inline constexpr std::string_view choice_prompt = "Choice ==>";

// A menu entry is the letter, this mark and the label.
inline constexpr std::string_view entry_mark = "...";

// The abort message on standard error: the mark, the reason and a line end.
inline constexpr std::string_view abort_mark = "\nABORT:- ";
inline constexpr std::string_view cannot_open_printer = "Can't open the printer";
inline constexpr std::string_view cannot_write_printer = "Can't write to the printer";

}  // namespace prnsetup
