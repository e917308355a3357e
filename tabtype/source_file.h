// The listed file as untranslated bytes, read a chunk at a time (a regular file a few chunks
// ahead, while the last is listed).
// The end-of-text filler rule of record-based reads is kept: when the file's length is a
// multiple of 128, the run of Ctrl-Z bytes at its very end is not delivered.
#pragma once

#include "dos/read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tabtype {

inline constexpr std::size_t chunk_size = 64 * 1024;
// The text source_text gives is followed by this many more readable bytes, so that a scan may
// read it in whole blocks.
inline constexpr std::size_t read_slack = 128;

struct SourceFile {
    int fd = -1;  // a dos/file.h handle
    dos::ReadAhead reading;
    const char* chunk = nullptr;  // the chunk being delivered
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

// Whether the next source_text has to read from the file, and may wait for it.
inline bool source_will_wait(const SourceFile& file)
{
    return file.released_filler == 0 && file.next >= file.limit && !file.ended;
}

// The bytes ready to deliver, reading the next chunk when all before were taken; empty once the
// text has ended. Valid until the next call.
std::span<const char> source_text(SourceFile& file);

// Takes the first n bytes of what source_text gave.
void source_consume(SourceFile& file, std::size_t n);

}  // namespace tabtype
