// The listed file, read through the layer's reader in large chunks (a regular file a few chunks
// ahead, while the last is listed): as a DOS text stream handed out in pieces (CR LF arrives as
// LF, a lone CR unchanged, and a Ctrl-Z ends the file), or as raw bytes for the rendering of
// whole reads.
#pragma once

#include "dos/listing_parts.h"
#include "dos/read_ahead.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace hueloom {

constexpr std::size_t max_piece = 159;

struct ListedFile {
    static constexpr std::size_t chunk_size = 256 * 1024;
    // The renderers scan blocks and may read this far past the bytes given.
    static constexpr std::size_t scan_slack = 128;
    // A piece cut off by a chunk's end is carried in front of the next chunk, with a CR at the
    // chunk's end that waits to see what follows; the rendering of whole reads carries less.
    static constexpr std::size_t carried_room = max_piece + 1;
    dos::FileReader reader;
    // Read in pieces: the reader's bytes up to limit are text; a CR after them waits for what
    // follows. The first chunk is read raw at the opening and translated when the pieces begin.
    std::size_t limit = 0;
    bool in_pieces = false;
    bool text_ended = false;  // a Ctrl-Z ended the text (read in pieces, or in parts)
};

// in_parts: the file may be listed in parts (listing_parts.h).
constexpr dos::ReaderShape reader_shape(bool in_parts)
{
    return dos::ReaderShape{ListedFile::chunk_size, ListedFile::carried_room, ListedFile::scan_slack, in_parts};
}

// Opens the file as given and reads its first chunk: false when it cannot be opened or read
// (a directory included).
bool listed_open(ListedFile& file, const char* path, bool in_parts = false);

// The next piece: the bytes up to and including the next LF, at most max_piece of them. Valid
// until the next call. False once the text has ended, or a read failed (listed_failed); a read
// that fails ends the pieces as the file's end would.
bool read_piece(ListedFile& file, std::string_view& piece);

// The raw bytes not yet taken, with at least 3 of them (a backslash, CR and LF) unless the file
// has ended: the next chunk is read when fewer are left. For the rendering of whole reads,
// instead of read_piece.
std::span<const char> listed_raw(ListedFile& file);
void listed_consume(ListedFile& file, std::size_t n);

// No raw bytes follow those listed_raw gave.
inline bool listed_raw_ended(const ListedFile& file)
{
    return file.reader.ended;
}

// A read failed after the opening, before the text's end: what was handed out is not the whole
// text.
inline bool listed_failed(const ListedFile& file)
{
    return file.reader.failed && !file.text_ended;
}

}  // namespace hueloom
