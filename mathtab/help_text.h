// What `mathtab --help` prints.
#pragma once

#include <string_view>

namespace mathtab {

// A raw string: its line breaks and indentation are printed as they stand. The text starts right
// after the parenthesis, since a line break there would print an empty first line.
inline constexpr std::string_view help_text =
    R"(Usage: mathtab
Asks for one number on standard input and prints it with twelve functions of
it: sin, cos, tan, asin, acos, atan, sinh, cosh, tanh, exp, log and log10.
Any other arguments are ignored.

  --help     show this help and end
  --version  show the version and end

Keys at a terminal: type the number and Enter; the table follows the next
character that is not blank (type any letter and Enter), or the end of the
input (Ctrl-D or Ctrl-Z).

It reads no settings.

See man mathtab.
)";

}  // namespace mathtab
