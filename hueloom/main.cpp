// hueloom: lists a text file, turning backslash colour markup into ANSI colours, and can copy
// it to a colour-ribbon printer.
#include "dos/help.h"
#include "dos/program.h"
#include "hueloom/help_text.h"
#include "hueloom/hueloom.h"

#include <new>
#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words("hueloom", argc, argv);
    try {
        if (!dos::answer_help_or_version(words, "hueloom", hueloom::help_text))
            hueloom::run_hueloom(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    } catch (const std::bad_alloc&) {
        return dos::end_program(dos::report_out_of_memory());
    }
    return dos::end_program(0);
}
