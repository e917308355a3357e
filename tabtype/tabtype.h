// One run of the lister: the command line, the listing with a keyboard check after every line,
// and the end of the run.
#pragma once

#include "tabtype/expand.h"
#include "tabtype/listed_file.h"

#include <cstdint>
#include <span>

namespace tabtype {

// The state of one run: where the listing stands in its line, and a key taken ahead.
struct TabtypeRun {
    LineState line;
    std::uint8_t pushed_back_key = 0;  // the key the last poll got; 0 when empty
};

// Lists the file named by words[0] with the tab width of words[1], if given, and returns when
// the listing has ended. A file that cannot be opened, or whose reading fails at any point, ends
// the run with its message, status 1.
void run_tabtype(std::span<char* const> words);

// Writes the file to the console until its end, a failed read or the keyboard stops the
// listing.
void list_file(TabtypeRun& run, ListedFile& file);

}  // namespace tabtype
