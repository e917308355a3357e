// tabtype: lists a text file with its tabs expanded, pausing on a key and stopping on Escape.
#include "dos/help.h"
#include "dos/program.h"
#include "tabtype/help_text.h"
#include "tabtype/tabtype.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words(argc, argv);
    if (dos::answer_help_or_version(words, "tabtype", tabtype::help_text))
        return 0;
    try {
        tabtype::run_tabtype(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    }
    return dos::end_program(0);
}
