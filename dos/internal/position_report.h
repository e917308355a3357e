// The answers a terminal owes for the cursor position requests ("\e[6n") that a program's output
// passed: each comes back on standard input as "\e[row;columnR", perhaps after the program has
// ended. They are the program's to take, so they neither count as keys nor reach the shell.
#pragma once

#include <string_view>

namespace dos {

// Requests sent to the terminal, each owing an answer.
void position_requests_sent(unsigned count);

// Whether an answer is still owed; an answer read counts one off.
bool position_answer_owed();
void position_answer_taken();

// Whether parameters and final byte of a sequence read as ESC '[' parameters final form an
// answer: "row;column" and 'R'.
bool is_position_answer(std::string_view parameters, char final_byte);

// Before the terminal is handed back (at the end, at a stop): reads standard input, a terminal
// in key mode, until every answer owed has come or a short time has passed since the output
// reached the terminal or the last answer came, and drops what it reads. What is still owed
// then is given up. Safe in a signal handler.
void drop_owed_answers();

}  // namespace dos
