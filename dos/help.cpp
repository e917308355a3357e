// --help and --version. These answer a Unix user, not the DOS screen: the text goes out with plain
// LF line ends, past the console's text mode and its terminal stand-in.
#include "dos/help.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace dos {
namespace {

void write_out(std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void show_help(std::string_view usage)
{
    write_out(usage);
}

void show_version(std::string_view program)
{
    write_out(std::string(program) + " (" SUITE_NAME ") " SUITE_VERSION "\n");
}

bool answer_help_or_version(std::span<char* const> words, std::string_view program, std::string_view usage)
{
    if (words.empty())
        return false;
    std::string_view first = words[0];
    if (first == "--help") {
        show_help(usage);
        return true;
    }
    if (first == "--version") {
        show_version(program);
        return true;
    }
    return false;
}

}  // namespace dos
