// hueloom: lists a text file, turning backslash colour markup into ANSI colours, and can copy
// it to a colour-ribbon printer.
#include "dos/console.h"
#include "dos/exit.h"
#include "hueloom/hueloom.h"

#include <span>

int main(int argc, char** argv)
{
    try {
        hueloom::run_hueloom(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    } catch (const dos::ProgramExit& end) {
        dos::console_flush();
        return end.status;
    }
}
