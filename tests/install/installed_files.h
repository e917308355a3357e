// Shared by the install tests: the programs installed, and a listing of a directory tree.
#pragma once

#include "support/process.h"
#include "support/tools.h"

#include <set>
#include <string>
#include <vector>

namespace install_testing {

inline const std::vector<std::string> all_programs = {"tessel", "mathtab", "prnsetup", "tabtype",
                                                      "hueloom"};

// Options that give only the arguments.
testing_support::RunOptions with_args(std::vector<std::string> args);

// Every regular file and symbolic link below root, as paths relative to it.
std::set<std::string> files_below(const std::string& root);

}  // namespace install_testing
