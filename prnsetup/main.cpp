// prnsetup: sends the ESC/P codes of the print modes picked from a menu to the printer. Any
// command-line arguments other than --help and --version are ignored.
#include "dos/help.h"
#include "dos/program.h"
#include "prnsetup/help_text.h"
#include "prnsetup/prnsetup.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words(argc, argv);
    if (dos::answer_help_or_version(words, "prnsetup", prnsetup::help_text))
        return 0;
    try {
        prnsetup::run_prnsetup(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    }
    return dos::end_program(0);
}
