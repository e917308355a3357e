// tabtype: lists a text file with its tabs expanded, pausing on a key and stopping on Escape.
#include "tabtype/help_text.h"
#include "tabtype/tabtype.h"

#include "dos/console.h"
#include "dos/exit.h"
#include "dos/help.h"

#include <span>
#include <vector>

int main(int argc, char** argv)
{
    std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (dos::answer_help_or_version(words, "tabtype", tabtype::help_text))
        return 0;
    std::vector<const char*> args(argv + 1, argv + argc);
    try {
        tabtype::run(args);
    } catch (const dos::ProgramExit& exit) {
        dos::console_flush();
        return exit.status;
    }
}
