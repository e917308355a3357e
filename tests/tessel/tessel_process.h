// tessel run as a process in a workspace, and the title screen every run writes first.
#pragma once

#include "support/workspace.h"

#include <string>
#include <vector>

namespace tessel_test {

testing_support::RunResult run_tessel(const testing_support::Workspace& workspace,
                                      std::vector<std::string> args, std::string input = "");

// tessel run under strace with strace_args before it; the sanitizers' leak check, which cannot
// run in a traced process, is turned off.
testing_support::RunResult run_traced_tessel(const testing_support::Workspace& workspace,
                                             std::vector<std::string> strace_args,
                                             const std::vector<std::string>& args,
                                             std::vector<std::pair<std::string, std::string>> env = {});

// What every run writes first when standard output is not a terminal.
extern const std::string title_screen;

}  // namespace tessel_test
