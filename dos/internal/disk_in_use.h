// Whether an image file is already in use by the system: the backing file of a loop device, or
// the source of a mount. Such an image is not opened, so tessel cannot write under a file system.
#pragma once

#include <sys/stat.h>

namespace dos {

bool image_in_use_elsewhere(const struct stat& image);

}  // namespace dos
