// The standard descriptors held at the start, and the checked way out for their bytes.
#include "dos/internal/standard_streams.h"

#include "dos/internal/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr int standard_count = 3;

struct StandardStreams {
    char program[32] = {};
    bool closed[standard_count] = {};
    bool failed[standard_count] = {};
    bool any_failed = false;
};

StandardStreams streams;

bool is_standard(int fd)
{
    return fd >= 0 && fd < standard_count;
}

// The message is built in place: it may be the last thing written after memory ran out.
void write_message(std::string_view what, std::string_view reason)
{
    if (streams.closed[STDERR_FILENO] || streams.failed[STDERR_FILENO])
        return;
    char line[256];
    std::size_t used = 0;
    auto add = [&line, &used](std::string_view part) {
        std::size_t n = std::min(part.size(), sizeof line - used);
        std::memcpy(line + used, part.data(), n);
        used += n;
    };
    if (streams.program[0] != '\0') {
        add(streams.program);
        add(": ");
    }
    add(what);
    if (!reason.empty()) {
        add(": ");
        add(reason);
    }
    add("\n");
    if (!write_all(STDERR_FILENO, std::string_view(line, used)))
        streams.failed[STDERR_FILENO] = true;
}

void note_failure(int fd, int error)
{
    streams.any_failed = true;
    if (!is_standard(fd))
        return;
    bool first = !streams.failed[STDOUT_FILENO] && !streams.failed[STDERR_FILENO];
    streams.failed[fd] = true;
    if (first)
        write_message("write error", std::strerror(error));
}

}  // namespace

void hold_standard_descriptors(std::string_view program)
{
    std::size_t n = std::min(program.size(), sizeof streams.program - 1);
    std::memcpy(streams.program, program.data(), n);
    streams.program[n] = '\0';
    for (int fd = 0; fd < standard_count; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        streams.closed[fd] = true;
        // The lowest free number is fd itself, the ones below being open by now.
        int held = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (held != fd) {
            // Without it, the first file opened would become this stream: nothing is safe to do.
            write_message("cannot open /dev/null", std::strerror(errno));
            ::_exit(1);
        }
    }
}

bool standard_stream_closed(int fd)
{
    return is_standard(fd) && streams.closed[fd];
}

bool write_standard(int fd, std::string_view bytes)
{
    if (is_standard(fd) && streams.failed[fd])
        return false;
    if (bytes.empty())
        return true;
    if (standard_stream_closed(fd)) {
        note_failure(fd, EBADF);
        return false;
    }
    if (write_all(fd, bytes))
        return true;
    note_failure(fd, errno);
    return false;
}

bool standard_output_failed()
{
    return streams.any_failed;
}

void forget_output_failures()
{
    for (bool& failed : streams.failed)
        failed = false;
    streams.any_failed = false;
}

void report_standard_read_error(int error)
{
    write_message("read error", std::strerror(error));
}

void report_standard_out_of_memory()
{
    write_message("out of memory", "");
}

}  // namespace dos
