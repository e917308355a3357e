// Runs hueloom as a process in a fresh directory whose file prn.out is the printer.
#pragma once

#include "hueloom/colours.h"
#include "hueloom/texts.h"
#include "support/process.h"
#include "support/text_mode.h"
#include "support/workspace.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace hueloom_test {

// What every run shows first, and what a completed listing ends with, from the program's texts.
// Inline, so that they are made before the case tables that use them.
inline const std::string banner = testing_support::text_mode(
    std::string(hueloom::sgr_white_background) + std::string(hueloom::sgr_green) +
    std::string(hueloom::banner_hue) + std::string(hueloom::sgr_blue) + std::string(hueloom::banner_loom) +
    std::string(hueloom::sgr_yellow) + std::string(hueloom::banner_version) + std::string(hueloom::sgr_black));
inline const std::string done = testing_support::text_mode(hueloom::done_marker);

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
    bool printer_opened = false;  // prn.out exists
    std::string printer;
};

class HueloomProcess : public ::testing::Test {
protected:
    // Writes the file to list, t.txt unless named otherwise, into the run's directory.
    void write(const std::string& content, const std::string& name = "t.txt");
    std::string path(const std::string& name) const { return workspace.path(name); }
    // LPT1 is prn.out in the run's directory unless given.
    Outcome run(const std::vector<std::string>& args, const std::string& lpt1 = "");

    testing_support::Workspace workspace;
};

}  // namespace hueloom_test
