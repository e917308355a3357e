// A small file read whole: the mount table, a loop device's backing file, a drive configuration.
// Read with plain descriptor calls: the library's file streams bring in its locale machinery,
// most of a megabyte of memory for a run that reads a few lines.
#pragma once

#include <optional>
#include <string>

namespace dos {

// The file's bytes; nothing when it cannot be opened. A read that fails part-way ends the text
// where it failed (a directory opens and reads as empty).
std::optional<std::string> read_text_file(const std::string& path);

}  // namespace dos
