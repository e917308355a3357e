// The system tools the tests run: mkfs.fat, the mtools, fsck.fat, strace, losetup, groff, dpkg...
#pragma once

#include "support/process.h"

#include <string>
#include <vector>

namespace testing_support {

// The full path of a tool, found on PATH or in the system directories (the sbin ones, which
// root's PATH may lack, included). A tool that is not there fails the test, naming the Debian
// package that has it when given; the bare name comes back, so the run that follows fails too.
std::string tool_path(const std::string& name, const std::string& package = "");

// What a run said and how it ended, for a failure message.
std::string describe(const RunResult& result);

// mkfs.fat -C path kilobytes, with the given options before them.
void format_image(const std::string& path, const std::vector<std::string>& options, unsigned kilobytes);

}  // namespace testing_support
