// The listed file as untranslated bytes, read through the layer's reader a chunk at a time (a
// regular file a few chunks ahead, while the last is listed).
// The end-of-text filler rule of record-based reads is kept: when the file's length is a
// multiple of 128, the run of Ctrl-Z bytes at its very end is not delivered.
#pragma once

#include "dos/listing_parts.h"
#include "dos/read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tabtype {

inline constexpr std::size_t chunk_size = 256 * 1024;
// The text listed_text gives is followed by this many more readable bytes, so that a scan may
// read it in whole blocks.
inline constexpr std::size_t read_slack = 128;

struct ListedFile {
    dos::FileReader reader;
    // The reader's bytes up to here may be delivered; a Ctrl-Z run after them waits to be known
    // as text or filler.
    std::size_t limit = 0;
    std::uint64_t length = 0;           // bytes read from the file so far
    std::uint64_t held_filler = 0;      // Ctrl-Z bytes at the end of what was read: text or filler
    std::uint64_t released_filler = 0;  // Ctrl-Z bytes known to be text, due before the reader's next
};

// Opens the file as given and reads its first chunk. False when it cannot be opened or read
// (a directory, for one). in_parts: the file may be listed in parts, with chunks held.
bool listed_open(ListedFile& file, const char* path, bool in_parts = false);
// The same on a file.h handle already open, which the reader takes over.
bool listed_open_handle(ListedFile& file, int handle, bool in_parts = false);

// Whether the next listed_text has to read from the file, and may wait for it.
inline bool listed_will_wait(const ListedFile& file)
{
    return file.released_filler == 0 && file.reader.next >= file.limit && !file.reader.ended;
}

// The bytes ready to deliver, reading the next chunk when all before were taken; empty once the
// text has ended, or a read failed (listed_failed). Valid until the next call.
std::span<const char> listed_text(ListedFile& file);

// Takes the first n bytes of what listed_text gave.
void listed_consume(ListedFile& file, std::size_t n);

// Listed in parts, the chunks come from the reader held, after the first (which listed_text
// gives). The text in a chunk: its bytes less the Ctrl-Z run at its end, which waits.
std::size_t text_in_chunk(std::span<const char> chunk);
// Takes in a held chunk, and gives how much of it is text (text_in_chunk, or none when it is all
// Ctrl-Z); the Ctrl-Z run held before it, if it is text, is then due first (listed_filler).
std::size_t listed_take_part(ListedFile& file, std::span<const char> chunk);
// After the last held chunk: the Ctrl-Z run held at the file's end, if it is text, is due.
void listed_end_parts(ListedFile& file);
// The Ctrl-Z bytes due, a block at a time (taken with listed_consume); empty when none are.
std::span<const char> listed_filler(ListedFile& file);

// A read failed after the opening: the text delivered is not the whole file.
inline bool listed_failed(const ListedFile& file)
{
    return file.reader.failed;
}

}  // namespace tabtype
