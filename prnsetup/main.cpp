// prnsetup: sends the ESC/P codes of the print modes picked from a menu to the printer. Any
// command-line arguments other than --help and --version are ignored.
#include "dos/console.h"
#include "dos/exit.h"
#include "dos/help.h"
#include "prnsetup/help_text.h"
#include "prnsetup/prnsetup.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (dos::answer_help_or_version(words, "prnsetup", prnsetup::help_text))
        return 0;
    try {
        prnsetup::run_setup();
    } catch (const dos::ProgramExit& exit) {
        dos::console_flush();
        return exit.status;
    }
}
