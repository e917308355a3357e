// tessel run as a process in a workspace, and the title screen every run writes first.
#pragma once

#include "support/workspace.h"

#include <string>
#include <vector>

namespace tessel_test {

testing_support::RunResult run_tessel(const testing_support::Workspace& workspace,
                                      std::vector<std::string> args, std::string input = "");

// What every run writes first when standard output is not a terminal.
extern const std::string title_screen;

}  // namespace tessel_test
