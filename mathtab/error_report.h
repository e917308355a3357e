// The math library's error report, and the run's end after a refused argument or unreadable
// input: every failure of the program ends through here.
#pragma once

#include "mathtab/function_table.h"
#include "mathtab/number_reader.h"

#include <string>

namespace mathtab {

// The four-line report for a refused argument, LF line ends (text mode makes them CR LF).
std::string error_report_text(DomainError error);

// Writes the report after the lines already written and ends the run with status 0.
[[noreturn]] void math_error(DomainError error);

// Writes a message in the report's style for input that gave no number and ends with status 1.
[[noreturn]] void input_error(ReadStatus status);

}  // namespace mathtab
