// Runs hueloom as a process in a fresh directory whose file prn.out is the printer.
#pragma once

#include "support/process.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hueloom_test {

// What every run shows first, and what a completed listing ends with.
extern const std::string banner;
extern const std::string done;

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
    bool printer_opened = false;  // prn.out exists
    std::string printer;
};

class HueloomRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the file to list, t.txt unless named otherwise, into the run's directory.
    void write(const std::string& content, const std::string& name = "t.txt");
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // LPT1 is prn.out in the run's directory unless given.
    Outcome run(const std::vector<std::string>& args, const std::string& lpt1 = "");

    std::string dir;
};

}  // namespace hueloom_test
