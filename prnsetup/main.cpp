// prnsetup: sends the ESC/P codes of the print modes picked from a menu to the printer. Any
// command-line arguments are ignored.
#include "dos/console.h"
#include "dos/exit.h"
#include "prnsetup/setup.h"

int main()
{
    try {
        prnsetup::run_setup();
    } catch (const dos::ProgramExit& exit) {
        dos::console_flush();
        return exit.status;
    }
}
