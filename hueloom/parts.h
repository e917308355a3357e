// A long file listed in parts on several processors. Every piece starts afresh after an LF, so
// each chunk the reader holds is rendered on a thread of the run's own from the byte after its
// first LF, while the program's thread renders the bytes before it (after what the chunk before
// left), then hands the part's output on, in the file's order. A part rendered from a state
// other than the one the listing is in where it starts (a \m before it turned mono mode on) is
// rendered again, in order.
#pragma once

#include "hueloom/listed_file.h"
#include "hueloom/run_state.h"

#include <cstddef>

namespace hueloom {

// Threads a run renders parts on at most: two of the parts held at once for each, so that each
// finds the next waiting when it is done.
constexpr std::size_t most_part_threads = ListedFile::parts_held / 2;

// The threads for a run that may use this many processors: none below four, where the reader's
// thread and the program's own leave too little. (A run whose output is a terminal takes none.)
std::size_t part_threads_for(std::size_t processors);

// Lists the rest of the file in parts on run.part_threads threads, up to the end of its text (or
// a failed read, which file.reader.failed tells). False, having taken nothing, where the file is
// not read ahead or no thread can be had: the listing then goes on in order.
bool list_in_parts(HueloomRun& run, ListedFile& file);

}  // namespace hueloom
