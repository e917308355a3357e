// What a program writes to the console, caught in process: between begin and end, the console
// writes into an in-memory file instead of standard output.
#pragma once

#include <string>

namespace testing_support {

void begin_console_capture();
// Everything written since the capture began or was last cleared; the capture goes on.
std::string console_captured();
void clear_console_capture();
// The console goes back to standard output; what was written, as console_captured.
std::string end_console_capture();

// What `body` writes to the console.
template <typename Body>
std::string console_output_of(Body body)
{
    begin_console_capture();
    body();
    return end_console_capture();
}

}  // namespace testing_support
