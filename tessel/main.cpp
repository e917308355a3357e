// tessel: compacts the directories of a FAT12 volume in place.
#include "tessel/flow.h"

#include "dos/console.h"
#include "dos/exit.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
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
