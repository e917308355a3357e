// mathtab: prints twelve functions of one number read from standard input. Arguments are ignored.
#include "dos/console.h"
#include "dos/exit.h"
#include "mathtab/mathtab.h"

int main()
{
    try {
        mathtab::run_mathtab();
    } catch (const dos::ProgramExit& end) {
        dos::console_flush();
        return end.status;
    }
}
