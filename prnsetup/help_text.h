// What `prnsetup --help` prints.
#pragma once

#include <string_view>

namespace prnsetup {

// Holds the whole --help answer as one raw string, so its line breaks and blanks are printed as
// they stand here and the last line ends with a line feed. main hands it to
// dos::answer_help_or_version before the menu is shown.
inline constexpr std::string_view help_text =
    R"(Usage: prnsetup
Shows a menu of 21 print modes, lettered A to U, reads one line of letters on
standard input and sends the ESC/P code of each upper-case letter A to U to
the printer, in the order typed. Any other arguments are ignored.

  --help     show this help and end
  --version  show the version and end

Keys: type the letters, then Enter. Only the first 14 characters count;
Ctrl-Z or Ctrl-D ends the line.

Settings read:
  LPT1   the printer: a device or file path (a file is appended to), or
         |command, a command line run by /bin/sh that receives the codes;
         unset, /dev/lp0

See man prnsetup.
)";

}  // namespace prnsetup
