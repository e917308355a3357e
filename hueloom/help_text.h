// What `hueloom --help` prints.
#pragma once

#include <string_view>

namespace hueloom {

// Holds the help as a raw string, so markup such as \n prints as a backslash and a letter. The
// option and markup lists restate carry_out_options and apply_markup and must change with them.
// Order matters there: -pc sends the condensed codes, while -cp meets c before the printer is open
// and skips them.
inline constexpr std::string_view help_text =
    R"(Usage: hueloom [-options] filename
Lists filename on standard output, turning backslash colour markup into ANSI
colours on a black-on-white page, and can copy the text to a colour-ribbon
ESC/P printer.

Option letters, in one word before the file name, act from left to right:
  m          mono: markup changes no colour
  p          copy the text to the printer
  c          condensed print codes (only after p)
  s          subscript in place of superscript (only after p)
  --help     show this help and end
  --version  show the version and end

Markup: \n black, \r red, \g green, \b blue, \p magenta, \o orange (yellow on
screen), \m black and mono for the rest; a backslash with any other
character is a space.

Settings read:
  LPT1   the printer: a device or file path (a file is appended to), or
         |command, a command line run by /bin/sh that receives the copy;
         unset, /dev/lp0

See man hueloom.
)";

}  // namespace hueloom
