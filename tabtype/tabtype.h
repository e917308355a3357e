// One run of the lister: the command line, the listing with a keyboard check after every line,
// and the end of the run.
#pragma once

#include "tabtype/expand.h"
#include "tabtype/listed_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tabtype {

// The state of one run: where the listing stands in its line, and a key taken ahead.
struct TabtypeRun {
    LineState line;
    std::uint8_t pushed_back_key = 0;  // the key the last poll got; 0 when empty
    // A long file is listed in parts on this many threads besides the program's own; none, in order.
    std::size_t part_threads = 0;
    bool at_line_start = true;  // the last byte shown was a line feed, or none was shown
    std::size_t parts_shown = 0;  // parts whose thread's output was shown, which the tests look at
};

// The listing is built here in console form and handed to the console as it is, a large block
// at a time: a write for every line would cost more than the expansion. The room past
// hand_over_size takes one call of the expansion whatever is gathered.
inline constexpr std::size_t hand_over_size = 128 * 1024;
inline constexpr std::size_t expansion_call_room = 16 * 1024;

struct ConsoleForm {
    std::vector<char> bytes = std::vector<char>(hand_over_size + expansion_call_room);
    std::size_t size = 0;
};

// Hands what is gathered to the console.
void show_output(ConsoleForm& out);

// Lists text in order, with the keyboard checked after a line where a key may be waiting: true
// when the keyboard stopped the listing.
bool list_text(TabtypeRun& run, ConsoleForm& out, std::span<const char> text);

// A block rendered elsewhere, after what is gathered.
void show_block(TabtypeRun& run, ConsoleForm& out, std::span<const char> block);

// Lists the file named by words[0] with the tab width of words[1], if given, and returns when
// the listing has ended. A file that cannot be opened, or whose reading fails at any point, ends
// the run with its message, status 1.
void run_tabtype(std::span<char* const> words);

// Writes the file to the console until its end, a failed read or the keyboard stops the
// listing.
void list_file(TabtypeRun& run, ListedFile& file);

enum class InParts {
    not_listed,  // the file is not read ahead, or no thread could be had: nothing was taken
    listed,      // to the file's end or a failed read
    stopped,     // by the keyboard
};

// Lists the rest of the file in parts on run.part_threads threads.
InParts list_in_parts(TabtypeRun& run, ListedFile& file, ConsoleForm& out);

}  // namespace tabtype
