// Reading a file while the program works on what it read last. A regular file is read on a
// second thread into a ring of chunks, a few chunks ahead, so the copy out of the system's cache
// overlaps the program's work; anything else (a pipe, a terminal, a device) is read only when the
// program asks for the next chunk, so nothing is taken from it ahead of need. So is a regular
// file where the program may use only one processor. A regular file's first chunk is read at the
// opening; the thread only starts when the file goes on past it.
#pragma once

#include <cstddef>
#include <span>

namespace dos {

struct ReadAheadRing;  // the layer's own

struct ReadAhead {
    ReadAheadRing* ring = nullptr;
};

// Starts reading the file at handle (a file.h handle, left open by the reading) in chunks of at
// most chunk_size bytes. Each chunk handed out has head writable bytes before it and tail after
// it, for the program's own use. False when the memory cannot be had.
bool read_ahead_open(ReadAhead& reading, int handle, std::size_t chunk_size, std::size_t head,
                     std::size_t tail);

struct ReadChunk {
    // Empty at the end of the file or after an error; its head and tail, at the same place, are
    // the program's all the same.
    std::span<char> bytes;
    bool failed = false;  // a read error: what file_read gives as -1
};

// The next chunk, waited for; the one handed out before is given back, and may be read into again.
ReadChunk read_ahead_next(ReadAhead& reading);

// Stops the reading (waits for a read under way) and gives back the memory; the handle stays
// open. Nothing to do when nothing was opened.
void read_ahead_close(ReadAhead& reading);

}  // namespace dos
