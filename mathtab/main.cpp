// mathtab: prints twelve functions of one number read from standard input. Arguments other than
// --help and --version are ignored.
#include "dos/help.h"
#include "dos/program.h"
#include "mathtab/help_text.h"
#include "mathtab/mathtab.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words(argc, argv);
    if (dos::answer_help_or_version(words, "mathtab", mathtab::help_text))
        return 0;
    try {
        mathtab::run_mathtab(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    }
    return dos::end_program(0);
}
