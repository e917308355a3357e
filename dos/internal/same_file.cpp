// Two descriptors that are one file.
#include "dos/internal/same_file.h"

#include <sys/stat.h>

namespace dos {

bool same_file(int a, int b)
{
    struct stat first{};
    struct stat second{};
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace dos
