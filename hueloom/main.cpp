// hueloom: lists a text file, turning backslash colour markup into ANSI colours, and can copy
// it to a colour-ribbon printer.
#include "dos/help.h"
#include "dos/program.h"
#include "hueloom/help_text.h"
#include "hueloom/hueloom.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words(argc, argv);
    if (dos::answer_help_or_version(words, "hueloom", hueloom::help_text))
        return 0;
    try {
        hueloom::run_hueloom(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    }
    return dos::end_program(0);
}
