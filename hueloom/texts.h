// Every fixed text hueloom writes, LF-ended (the console writes each LF as CR LF). The program
// and its tests both take them from here; the colour sequences and printer codes stand with
// their setters in colours.h.
#pragma once

#include <string_view>

namespace hueloom {

// The banner, in three parts, each after its colour.
inline constexpr std::string_view banner_hue = "Hue";
inline constexpr std::string_view banner_loom = "loom";
inline constexpr std::string_view banner_version = " Version 1.0, 2/16/85 by the console suite project\n";

// On standard error, for a command line without arguments.
inline constexpr std::string_view usage =
    "Usage: hueloom [-options] filename\n"
    "Options: (m)ono, (c)ondensed, (p)rinter\n"
    "         (s)uperscript [to even ribbon wear]\n"
    "     ex: hueloom -pc test.txt\n"
    "         (option p must precede option c)\n"
    "Color display & ANSI.SYS req'd.\n";

// An option letter the program does not know: the mark, the letter, a line end.
inline constexpr std::string_view unknown_switch = "Unknown switch: ";

inline constexpr std::string_view cannot_open_printer = "\tCan't open printer\n";
inline constexpr std::string_view cannot_write_printer = "\tCan't write to printer\n";
inline constexpr std::string_view cannot_open_file = "\tCan't open todo.txt in root dir\n";
// The printer is the listed file itself: the mark, the file's name, a line end.
inline constexpr std::string_view printer_is_listed_file = "\tCan't print to the file listed: ";
// Standard output is the listed file, on standard error: the mark, the file's name, a line end.
inline constexpr std::string_view output_is_listed_file = "\tCan't write to the file listed: ";

// After the listing.
inline constexpr std::string_view done_marker = "\n{DONE}\n";

}  // namespace hueloom
