// A small file read whole: the mount table, a loop device's backing file, a drive configuration.
// Read with plain descriptor calls: the library's file streams bring in its locale machinery,
// most of a megabyte of memory for a run that reads a few lines.
#pragma once

#include <optional>
#include <string>

namespace dos {

struct TextFile {
    std::optional<std::string> text;  // nothing when the file cannot be opened or a read fails
    int error = 0;                    // the system's error then (ENOENT where there is no file)
    bool opened = false;              // whether it failed after it was opened, at a read
};

// The file's bytes, or why there are none: a text cut short by a failed read is never taken for
// the whole. A directory opens and reads as empty.
TextFile read_text_file(const std::string& path);

}  // namespace dos
