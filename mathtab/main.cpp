// mathtab: prints twelve functions of one number read from standard input. Arguments other than
// --help and --version are ignored.
#include "dos/help.h"
#include "dos/program.h"
#include "mathtab/help_text.h"
#include "mathtab/mathtab.h"

#include <new>
#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words("mathtab", argc, argv);
    try {
        if (!dos::answer_help_or_version(words, "mathtab", mathtab::help_text))
            mathtab::run_mathtab(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    } catch (const std::bad_alloc&) {
        return dos::end_program(dos::report_out_of_memory());
    }
    return dos::end_program(0);
}
