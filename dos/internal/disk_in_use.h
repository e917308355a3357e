// Whether an image file is already in use by the system: the backing file of a loop device, or
// the source of a mount. Such an image is not opened, so tessel cannot write under a file system.
// Nor is one whose use cannot be told, the mount table or a backing file failing to be read.
#pragma once

#include <sys/stat.h>

namespace dos {

// True also when the answer cannot be read, read_error then the system's error (0 otherwise).
bool image_in_use_elsewhere(const struct stat& image, int& read_error);

}  // namespace dos
