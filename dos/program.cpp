// The start and the end of a program, shared by every main.
#include "dos/program.h"

#include "dos/console.h"

#include <cstddef>

namespace dos {

void exit_program(int status)
{
    throw ProgramExit{status};
}

void exit_with_message(std::string_view text, int status)
{
    console_write(text);
    exit_program(status);
}

void exit_with_error_message(std::string_view text, int status)
{
    error_write(text);
    exit_program(status);
}

std::span<char* const> program_words(int argc, char** argv)
{
    if (argc <= 1)
        return {};
    return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

int end_program(int status)
{
    console_flush();
    restore_terminal();
    return status;
}

}  // namespace dos
