// Files read by handle.
#include "dos/file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dos {

int file_open_read(const char* path)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? no_handle : fd;
}

long file_read(int handle, std::span<char> bytes)
{
    ssize_t n;
    do {
        n = ::read(handle, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

void file_close(int handle)
{
    if (handle != no_handle)
        ::close(handle);
}

}  // namespace dos
