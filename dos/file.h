// Files read by handle, as DOS functions 3Dh (open for reading), 3Fh (read) and 3Eh (close)
// give them. Any path is opened as given.
#pragma once

#include <span>

namespace dos {

inline constexpr int no_handle = -1;

// no_handle when the file cannot be opened.
int file_open_read(const char* path);

// Reads at most bytes.size() bytes: the count read, 0 at the end of the file, -1 on an error.
long file_read(int handle, std::span<char> bytes);

void file_close(int handle);

}  // namespace dos
