// The console capture, into a memory file.
#include "support/console_capture.h"

#include "dos/console.h"
#include "dos/testing.h"

#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Catches the console's output in one memory file, created at the first capture and reused by
// later ones. Clearing empties it, and ending points the console away but keeps the file open.
int capture_fd = -1;

}  // namespace

void begin_console_capture()
{
    if (capture_fd < 0)
        capture_fd = ::memfd_create("console-capture", 0);
    if (capture_fd < 0)
        throw std::runtime_error("no memory file for the console capture");
    // The file may still hold an earlier capture, so it is emptied before the console writes to
    // it.
    clear_console_capture();
    dos::console_redirect_for_test(capture_fd);
}

std::string console_captured()
{
    dos::console_flush();
    // Gives the size and leaves the position at the end; pread does not move it.
    off_t size = ::lseek(capture_fd, 0, SEEK_END);
    std::string text(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
    if (::pread(capture_fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("console capture unreadable");
    return text;
}

void clear_console_capture()
{
    dos::console_flush();
    if (::ftruncate(capture_fd, 0) != 0 || ::lseek(capture_fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("console capture cannot be cleared");
}

std::string end_console_capture()
{
    std::string text = console_captured();
    dos::console_redirect_for_test(-1);
    return text;
}

}  // namespace testing_support
