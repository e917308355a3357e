// Every fixed text tabtype writes, LF-ended (the console writes each LF as CR LF). The program
// and its tests both take them from here.
#pragma once

#include <string_view>

namespace tabtype {

// A command line without a file name.
inline constexpr std::string_view need_filespec = "* Need filespec *\n";

// A file that cannot be opened: the name as given stands between the two.
inline constexpr std::string_view cannot_open_start = "* Cannot Open: ";
inline constexpr std::string_view cannot_open_end = " *\n";

// Standard output is the listed file itself, which would grow while it is read; on standard
// error, the name as given standing between the two.
inline constexpr std::string_view output_is_listed_start = "* Cannot Write To Listed File: ";
inline constexpr std::string_view output_is_listed_end = " *\n";

}  // namespace tabtype
