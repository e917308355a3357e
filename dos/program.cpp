// The start and the end of a program, shared by every main.
#include "dos/program.h"

#include "dos/console.h"
#include "dos/internal/standard_streams.h"

#include <cstddef>

namespace dos {

void exit_program(int status)
{
    // A throw rather than exit, so the destructors of the frames between here and the catch run.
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

std::span<char* const> program_words(std::string_view program, int argc, char** argv)
{
    // Ahead of the argc test, so a run without words has its descriptors held too.
    hold_standard_descriptors(program);
    if (argc <= 1)
        return {};
    return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

int end_program(int status)
{
    console_send_buffered();
    restore_terminal();
    // Asked last, since the flush above may be the write that fails; status 0 then becomes 1.
    return standard_output_failed() ? 1 : status;
}

int report_out_of_memory()
{
    report_standard_out_of_memory();
    return 1;
}

}  // namespace dos
