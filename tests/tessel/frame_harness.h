// Shared pieces of the frame's tests: a scratch directory with its own drive table, images made
// by mkfs.fat and patched byte by byte, tessel run as a process on them, and the title screen.
#pragma once

#include "support/process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace frame_test {

// A scratch directory that is HOME and holds the file MTOOLSRC names, so a run sees only
// /etc/mtools.conf (if there is one) and the definitions written here.
struct Workspace {
    std::string dir;
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string path(const std::string& name) const;
    // Writes the drive table: the text of the MTOOLSRC file.
    void drive_table(const std::string& text) const;
    testing_support::RunOptions options(std::vector<std::string> args, std::string input = "") const;
};

// A program found on PATH or in the system directories (mkfs.fat, mtoolstest).
std::string tool_path(const std::string& name);

// mkfs.fat -C path kilobytes, with the given options before them.
void make_image(const std::string& path, const std::vector<std::string>& options,
                unsigned kilobytes);

void patch_bytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
void patch_le16(const std::string& path, std::uint64_t offset, std::uint16_t value);

testing_support::RunResult run_tessel(const Workspace& workspace, std::vector<std::string> args,
                                      std::string input = "");

// What every run writes first when standard output is not a terminal.
extern const std::string title_screen;

}  // namespace frame_test
