// One run of the lister: the command line, the listing with a keyboard check after every line,
// and the end of the run.
#pragma once

#include "tabtype/expand.h"
#include "tabtype/source_file.h"

#include <cstdint>
#include <span>

namespace tabtype {

struct ListingState {
    LineState line;
    std::uint8_t pushed_back_key = 0;  // the key the last poll got; 0 when empty
};

// Lists the file named by args[0] with the tab width of args[1], if given. Ends the run through
// dos::exit_program: status 1 after an error message, 0 when the listing has ended.
[[noreturn]] void run(std::span<const char* const> args);

// Writes the file to the console until its end or until the keyboard stops the listing.
void list_file(ListingState& state, SourceFile& file);

}  // namespace tabtype
