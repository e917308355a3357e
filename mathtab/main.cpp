// mathtab: prints twelve functions of one number read from standard input. Arguments other than
// --help and --version are ignored.
#include "dos/console.h"
#include "dos/exit.h"
#include "dos/help.h"
#include "mathtab/help_text.h"
#include "mathtab/mathtab.h"

#include <span>

int main(int argc, char** argv)
{
    std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (dos::answer_help_or_version(words, "mathtab", mathtab::help_text))
        return 0;
    try {
        mathtab::run_mathtab();
    } catch (const dos::ProgramExit& end) {
        dos::console_flush();
        return end.status;
    }
}
