// The one reader of a listed file. A regular file is read on a second thread into a ring of
// chunks, a few chunks ahead, so the copy out of the system's cache overlaps the program's work;
// anything else (a pipe, a terminal, a device) is read only when the program asks for the next
// chunk, so nothing is taken from it ahead of need. So is a regular file where the program may
// use only one processor. A regular file's first chunk is read at the opening; the thread only
// starts when the file goes on past it.
#pragma once

#include "dos/file.h"

#include <cstddef>
#include <span>

namespace dos {

struct ReadAheadRing;  // the layer's own

// The chunks a program takes the file in: at most chunk_size bytes each, with room in front of
// each for up to carry bytes not yet taken from the one before, and slack bytes after its end
// that may be read (and mean nothing), so that a scan may read whole blocks.
struct ReaderShape {
    std::size_t chunk_size = 0;
    std::size_t carry = 0;
    std::size_t slack = 0;
    // The program may list the file in parts (listing_parts.h), whose threads read the chunks
    // after the first at their offsets: the reader's own thread is then not started.
    bool in_parts = false;
};

// The file, its thread and its chunks, held as one value: its end, on every way out of the
// program, waits for a read under way, gives back the memory and closes the file.
struct FileReader {
    int handle = no_handle;
    ReadAheadRing* ring = nullptr;
    // The bytes read: data[next, filled) are not taken yet, and room bytes from data on may be
    // read. A program may rewrite them in place, and shorten them by lowering filled.
    char* data = nullptr;
    std::size_t next = 0;
    std::size_t filled = 0;
    std::size_t room = 0;
    bool ended = false;   // nothing more comes: the file has ended, or a read failed
    bool failed = false;  // a read failed: what came before it is not the whole file
    ReaderShape shape;

    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();
};

// Opens the file as given and reads its first chunk. False when it cannot be opened or its first
// read fails (a directory, for one); std::bad_alloc when the memory for the first chunk cannot be
// had, which no listing can do without. (Later chunks that cannot be had are read when asked for.)
bool reader_open(FileReader& reader, const char* path, ReaderShape shape);

// The same on a file.h handle already open, which the reader takes over and closes at its end.
bool reader_open_handle(FileReader& reader, int handle, ReaderShape shape);

// Reads the next chunk, with the bytes not yet taken (at most the shape's carry of them) moved in
// front of it. False when nothing more came: the file ended, or the read failed (failed says so).
// Once ended, nothing more is read.
bool reader_read_on(FileReader& reader);

inline std::span<char> reader_bytes(FileReader& reader)
{
    return {reader.data + reader.next, reader.filled - reader.next};
}

inline void reader_consume(FileReader& reader, std::size_t n)
{
    reader.next += n;
}

}  // namespace dos
