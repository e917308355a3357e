// Files by handle: existing files opened for reading, and new files written durably. Any path is
// opened as given.
#pragma once

#include <cstdint>
#include <span>

namespace dos {

inline constexpr int no_handle = -1;

// Opens the file for reading; no_handle when it cannot be opened. (DOS 3Dh.)
int file_open_read(const char* path);

// Reads at most bytes.size() bytes: the count read, 0 at the end of the file, -1 on an error.
// (DOS 3Fh.)
long file_read(int handle, std::span<char> bytes);

// Reads at most bytes.size() bytes from offset on, leaving the handle's position as it was: as
// file_read otherwise.
long file_read_at(int handle, std::span<char> bytes, std::int64_t offset);

// The handle's position in its file; -1 where it has none (a pipe).
std::int64_t file_position(int handle);

// The length of a regular file, known without reading it; -1 for anything else (a pipe, a
// device), whose length only its reads tell.
std::int64_t file_length(int handle);

// Closes the handle; no_handle is left alone. (DOS 3Eh.)
void file_close(int handle);

// Whether anything (a file, a directory, a dangling link) has this name.
bool file_exists(const char* path);

// Creates a new file for writing; never opens one that exists, nor follows a link (O_EXCL).
// no_handle when it cannot, with the system's error in system_error.
int file_create_new(const char* path, int& system_error);

// Writes all of bytes: 0 when written, else the system's error (ENOSPC for a write that takes
// nothing).
int file_write(int handle, std::span<const std::uint8_t> bytes);

// Writes all of bytes at offset, leaving the handle's position as it was: as file_write
// otherwise.
int file_write_at(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset);

// The file's contents, and the directory entry that names it, reach the disk: 0 when they did,
// else the system's error.
int file_sync_with_directory(int handle, const char* path);

// Removes the name; false when it could not.
bool file_remove(const char* path);

}  // namespace dos
