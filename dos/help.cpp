// --help and --version. These answer a Unix user, not the DOS screen: the text goes out with plain
// LF line ends, past the console's text mode and its terminal stand-in.
#include "dos/help.h"

#include "dos/internal/standard_streams.h"

#include <string>
#include <unistd.h>

namespace dos {

void show_help(std::string_view usage)
{
    write_standard(STDOUT_FILENO, usage);
}

void show_version(std::string_view program)
{
    write_standard(STDOUT_FILENO, std::string(program) + " (" SUITE_NAME ") " SUITE_VERSION "\n");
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
