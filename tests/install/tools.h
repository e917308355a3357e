// Shared by the install tests: the programs installed, the tools the tests run, and a listing of
// a directory tree.
#pragma once

#include "support/process.h"

#include <set>
#include <string>
#include <vector>

namespace install_testing {

inline const std::vector<std::string> all_programs = {"tessel", "mathtab", "prnsetup", "tabtype",
                                                      "hueloom"};

// Options that give only the arguments.
testing_support::RunOptions with_args(std::vector<std::string> args);

// A tool's path as the build found it; fails the test when the build did not find it.
std::string tool(const char* path, const char* package);

// Every regular file and symbolic link below root, as paths relative to it.
std::set<std::string> files_below(const std::string& root);

// What a failed tool run said, for the failure message.
std::string describe(const testing_support::RunResult& result);

}  // namespace install_testing
