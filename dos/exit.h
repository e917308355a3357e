// Ending a run. A program ends by throwing ProgramExit to its main, which flushes the console and
// returns the status; an in-process test catches it and looks at the status.
#pragma once

namespace dos {

struct ProgramExit {
    int status;
};

[[noreturn]] inline void exit_program(int status)
{
    throw ProgramExit{status};
}

}  // namespace dos
