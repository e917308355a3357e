// The two answers every program of the suite gives before its own command line is looked at:
// `--help` and `--version` as the first word.
#pragma once

#include <span>
#include <string_view>

namespace dos {

// When the first word is "--help", writes usage to standard output; when it is "--version",
// writes the program's name and the suite's version. Either way the terminal is left alone and
// the caller ends with status 0. Returns false, writing nothing, for every other command line,
// which keeps its DOS meaning.
bool answer_help_or_version(std::span<char* const> words, std::string_view program, std::string_view usage);

// The two answers on their own, for a program whose options may stand anywhere on the line.
void show_help(std::string_view usage);
void show_version(std::string_view program);

}  // namespace dos
