// The listed file, read as a DOS text stream in large chunks and handed out in pieces: CR LF
// arrives as LF, a lone CR unchanged, and a Ctrl-Z ends the file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace hueloom {

constexpr std::size_t max_piece = 159;

struct InputStream {
    static constexpr std::size_t chunk_size = 64 * 1024;
    int fd = -1;  // a dos/file.h handle
    // The bytes read, after text-mode translation; a piece cut off by a chunk's end is moved to
    // the front before the next read, and a CR at a chunk's end waits to see what follows. The
    // renderer scans 16 bytes at a time and may read that far past a piece's end.
    static constexpr std::size_t scan_slack = 16;
    std::vector<char> data = std::vector<char>(max_piece + 1 + chunk_size + scan_slack);
    std::size_t next = 0;
    std::size_t filled = 0;
    bool held_cr = false;
    bool ended = false;
};

// Opens the file as given and reads its first chunk: false when it cannot be opened or read
// (a directory included).
bool input_open(InputStream& input, const char* path);

// The next piece: the bytes up to and including the next LF, at most max_piece of them. Valid
// until the next call. False once the file has ended.
bool read_piece(InputStream& input, std::string_view& piece);

void input_close(InputStream& input);

}  // namespace hueloom
