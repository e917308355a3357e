// A long file listed in parts on several processors, through the layer's engine (every piece
// starts afresh after an LF). A part rendered from a state other than the one the listing is in
// where it starts (a \m before it turned mono mode on) is rendered again, in order.
#pragma once

#include "hueloom/listed_file.h"
#include "hueloom/run_state.h"

#include <cstddef>

namespace hueloom {

// Lists the rest of the file in parts on run.part_threads threads, up to the end of its text (or
// a failed read, which file.reader.failed tells). False, having taken nothing, where the file is
// not read ahead or no thread can be had: the listing then goes on in order.
bool list_in_parts(HueloomRun& run, ListedFile& file);

}  // namespace hueloom
