// What `tabtype --help` prints.
#pragma once

#include <string_view>

namespace tabtype {

// Holds the help as one raw string, so its line breaks and column alignment are kept just as
// typed; text begins right after the opening parenthesis, which avoids a blank first line.
inline constexpr std::string_view help_text =
    R"(Usage: tabtype file [width]
Lists file on standard output with every tab expanded to spaces up to the
next tab stop: every 8 columns, or every width columns (1 to 20).

  --help     show this help and end
  --version  show the version and end

Keys, while the listing is shown at a terminal:
  Escape     stops the listing
  any other  pauses it after the current line; the next key resumes it,
             or stops it if that key is Escape
When standard input is not a terminal, its bytes are the keys.

It reads no settings.

See man tabtype.
)";

}  // namespace tabtype
