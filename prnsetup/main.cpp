// prnsetup: sends the ESC/P codes of the print modes picked from a menu to the printer. Any
// command-line arguments other than --help and --version are ignored.
#include "dos/help.h"
#include "dos/program.h"
#include "prnsetup/help_text.h"
#include "prnsetup/prnsetup.h"

#include <new>
#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words("prnsetup", argc, argv);
    try {
        if (!dos::answer_help_or_version(words, "prnsetup", prnsetup::help_text))
            prnsetup::run_prnsetup(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    } catch (const std::bad_alloc&) {
        return dos::end_program(dos::report_out_of_memory());
    }
    return dos::end_program(0);
}
