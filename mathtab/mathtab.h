// One run of the math function table: the prompt, the read, the argument line and the rows.
#pragma once

#include "mathtab/function_table.h"

#include <string>

namespace mathtab {

// The row's line for argument x and result y, LF-ended: "sin(%f)=%19.9e\n".
std::string table_line(Function function, double x, double y);

// Reads the argument from the console, or ends the run when the input gives no number.
double read_argument();

// The whole run; ends by dos::exit_program.
[[noreturn]] void run_mathtab();

}  // namespace mathtab
