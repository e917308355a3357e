// tessel: compacts the directories of a FAT volume in place (FAT16 and FAT32 with --any-fat).
#include "dos/help.h"
#include "dos/program.h"
#include "tessel/help_text.h"
#include "tessel/run/tessel.h"

#include <new>
#include <span>

// Answers help or version requests first and otherwise starts the run, turning a thrown
// ProgramExit or a failed allocation into the exit status.
int main(int argc, char** argv)
{
    std::span<char* const> words = dos::program_words("tessel", argc, argv);
    try {
        if (!dos::answer_help_or_version(words, "tessel", tessel::help_text))
            tessel::run_tessel(words);
    } catch (const dos::ProgramExit& end) {
        // Unwinding has already destroyed the run's locals here.
        return dos::end_program(end.status);
    } catch (const std::bad_alloc&) {
        return dos::end_program(dos::report_out_of_memory());
    }
    return dos::end_program(0);
}
