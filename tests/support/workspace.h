// A scratch directory per test, removed with what it holds when the test ends. It is HOME and
// holds the drive table that MTOOLSRC names, so a program run in it sees only /etc/mtools.conf
// (if there is one) and the definitions the test writes.
#pragma once

#include "support/process.h"

#include <string>
#include <vector>

namespace testing_support {

struct Workspace {
    std::string dir;
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string path(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;
    // The text of the MTOOLSRC file; empty until a test writes one.
    void drive_table(const std::string& text) const;
    // A run in the directory, with HOME and MTOOLSRC set to it.
    RunOptions options(std::vector<std::string> args = {}, std::string input = "") const;
};

}  // namespace testing_support
