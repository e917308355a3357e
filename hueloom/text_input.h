// The listed file, read as a DOS text stream in large chunks and handed out in pieces: CR LF
// arrives as LF, a lone CR unchanged, and a Ctrl-Z ends the file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace hueloom {

constexpr std::size_t max_piece = 159;

struct InputStream {
    static constexpr std::size_t chunk_size = 64 * 1024;
    int fd = -1;  // a dos/file.h handle
    // The bytes read, after text-mode translation when read in pieces; a piece cut off by a
    // chunk's end is moved to the front before the next read, and a CR at a chunk's end waits
    // to see what follows. The renderers scan blocks and may read this far past the end.
    static constexpr std::size_t scan_slack = 128;
    std::vector<char> data = std::vector<char>(max_piece + 1 + chunk_size + scan_slack);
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
