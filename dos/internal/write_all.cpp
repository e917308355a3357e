#include "dos/internal/write_all.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace dos {
namespace {

// A descriptor whose open file another process made non-blocking takes no more for now: waited
// out, so that no byte is dropped.
bool wait_until_writable(int fd)
{
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do {
        n = ::poll(&ready, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

}  // namespace

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd))
            continue;
        if (n == 0)
            errno = ENOSPC;  // a write that takes nothing: the device has no room
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace dos
