/*
 * Collects a file's blocks in a string until read gives nothing more, and hands back the whole of
 * it or the errno that stopped it.
 */
#include "dos/internal/text_file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace dos {

TextFile read_text_file(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {std::nullopt, errno, false};
    std::string text;
    std::array<char, 4096> block{};
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EISDIR) {
            // Kept before close, which may overwrite errno.
            int error = errno;
            ::close(fd);
            return {std::nullopt, error, true};
        }
        // Zero is the end of the file; -1 comes this far only with EISDIR.
        if (n <= 0)
            break;
        text.append(block.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {std::move(text), 0, true};
}

}  // namespace dos
