// tessel: compacts the directories of a FAT12 volume in place.
#include "tessel/flow.h"
#include "tessel/help_text.h"

#include "dos/console.h"
#include "dos/help.h"
#include "dos/program.h"

#include <span>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    std::span<char* const> given(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (dos::answer_help_or_version(given, "tessel", tessel::help_text))
        return 0;
    static tessel::TesselRun run;
    std::vector<std::string_view> words(argv + 1, argv + argc);
    int status = 0;
    try {
        tessel::run_tessel(run, words);
    } catch (const dos::ProgramExit& exit) {
        status = exit.status;
    }
    status = tessel::finish_run(run, status);
    dos::console_flush();
    return status;
}
