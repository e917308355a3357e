// tessel: compacts the directories of a FAT12 volume in place.
#include "dos/help.h"
#include "dos/program.h"
#include "tessel/help_text.h"
#include "tessel/tessel.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words(argc, argv);
    if (dos::answer_help_or_version(words, "tessel", tessel::help_text))
        return 0;
    try {
        tessel::run_tessel(words);
    } catch (const dos::ProgramExit& end) {
        return dos::end_program(end.status);
    }
    return dos::end_program(0);
}
