// tabtype: lists a text file with its tabs expanded, pausing on a key and stopping on Escape.
#include "dos/help.h"
#include "dos/program.h"
#include "tabtype/help_text.h"
#include "tabtype/tabtype.h"

#include <new>
#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words("tabtype", argc, argv);
    try {
        if (!dos::answer_help_or_version(words, "tabtype", tabtype::help_text))
            tabtype::run_tabtype(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    } catch (const std::bad_alloc&) {
        return dos::end_program(dos::report_out_of_memory());
    }
    return dos::end_program(0);
}
