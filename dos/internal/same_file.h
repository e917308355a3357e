// Whether two open descriptors are one file, by whatever names they were opened: the test the
// printer and the console make against a listed file, which must not be written while it is read.
#pragma once

namespace dos {

// The same device and inode; false when either cannot be asked.
bool same_file(int a, int b);

}  // namespace dos
