// The listed file, read as a DOS text stream in large chunks (a regular file a few chunks ahead,
// while the last is listed) and handed out in pieces: CR LF arrives as LF, a lone CR unchanged,
// and a Ctrl-Z ends the file.
#pragma once

#include "dos/read_ahead.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace hueloom {

constexpr std::size_t max_piece = 159;

struct InputStream {
    static constexpr std::size_t chunk_size = 64 * 1024;
    int fd = -1;  // a dos/file.h handle
    dos::ReadAhead reading;
    // The bytes read, data[next, filled), after text-mode translation when read in pieces; a
    // piece cut off by a chunk's end is carried in front of the next chunk, and a CR at a chunk's
    // end waits to see what follows. The renderers scan blocks and may read this far past the
    // end; room is what may be read from data on.
    static constexpr std::size_t scan_slack = 128;
    static constexpr std::size_t carried_room = max_piece + 1;
    char* data = nullptr;
    std::size_t room = 0;
    std::size_t next = 0;
    std::size_t filled = 0;
    bool held_cr = false;
    bool ended = false;
    bool untranslated = false;  // the first chunk, until it is read in pieces
};

// Opens the file as given and reads its first chunk: false when it cannot be opened or read
// (a directory included).
bool input_open(InputStream& input, const char* path);

// The next piece: the bytes up to and including the next LF, at most max_piece of them. Valid
// until the next call. False once the file has ended.
bool read_piece(InputStream& input, std::string_view& piece);

// The raw bytes not yet taken, with at least 3 of them (a backslash, CR and LF) unless the file
// has ended: the next chunk is read when fewer are left. For the rendering of whole reads,
// instead of read_piece.
std::span<const char> input_raw(InputStream& input);
void input_consume(InputStream& input, std::size_t n);

void input_close(InputStream& input);

}  // namespace hueloom
