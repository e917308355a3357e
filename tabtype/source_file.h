// The listed file as untranslated bytes, read a chunk at a time, and the line reader over it.
// The end-of-text filler rule of record-based reads is kept: when the file's length is a
// multiple of 128, the run of Ctrl-Z bytes at its very end is not delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tabtype {

inline constexpr std::size_t chunk_size = 64 * 1024;
// Every piece read_line gives is followed by this many more readable bytes, so that a scan may
// read it in whole blocks.
inline constexpr std::size_t read_slack = 32;

struct SourceFile {
    int fd = -1;  // a dos/file.h handle
    std::vector<char> chunk;
    std::size_t next = 0;   // first byte of chunk not yet delivered
    std::size_t limit = 0;  // end of the deliverable bytes in chunk
    std::uint64_t length = 0;           // bytes read from the file so far
    std::uint64_t held_filler = 0;      // Ctrl-Z bytes at the end of what was read: text or filler
    std::uint64_t released_filler = 0;  // Ctrl-Z bytes known to be text, due before chunk[next]
    bool ended = false;
};

// Opens the file as given and reads its first chunk. False when it cannot be opened or read
// (a directory, for one).
bool source_open(SourceFile& file, const char* path);
void source_close(SourceFile& file);

inline constexpr int end_of_file = -1;
// The line goes on past this piece: it did not fit in what was read at once.
inline constexpr int line_continues = -2;

// One line, or a piece of a long one, of at most chunk_size bytes; valid until the next
// read_line.
struct LinePiece {
    std::span<const char> bytes;
};

// Whether the next read_line has to read from the file, and may wait for it.
inline bool read_line_will_wait(const SourceFile& file)
{
    return file.released_filler == 0 && file.next >= file.limit && !file.ended;
}

// The bytes up to and including the next line feed. Returns '\n', end_of_file with an empty
// piece once the text has ended, or line_continues. A line without a line feed at the end of
// the file comes as line_continues, then an empty piece with end_of_file.
int read_line(LinePiece& line, SourceFile& file);

}  // namespace tabtype
