// tabtype: lists a text file with its tabs expanded, pausing on a key and stopping on Escape.
#include "tabtype/lister.h"

#include "dos/console.h"
#include "dos/exit.h"

#include <vector>

int main(int argc, char** argv)
{
    std::vector<const char*> args(argv + 1, argv + argc);
    try {
        tabtype::run(args);
    } catch (const dos::ProgramExit& exit) {
        dos::console_flush();
        return exit.status;
    }
}
