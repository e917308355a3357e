// Shared pieces of the frame's tests.
#include "frame_harness.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace frame_test {

using testing_support::RunOptions;
using testing_support::RunResult;

// The escape sequences clear the screen, place the cursor, and turn bold and blinking on and then
// off. The last clear follows the revision line with no line end between, so whatever a run writes
// next begins right after it.
const std::string title_screen =
    "\x1b[2J\x1b[5;2068H\x1b[1m\x1b[5m    DIRECTORY REPACK \x1b[m\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n"
    "                      tessel, the directory repacker\r\n"
    "                      of the console suite project\r\n"
    "                      for FAT12 volumes and images\r\n"
    "                      usage: tessel [drive]\r\n"
    "                      help: man tessel\r\n"
    "\r\n\r\n\r\n\r\n\r\n"
    "            Public domain program, 1986, by the console suite project \r\n"
    "                        REV 1.0 1/23/86"
    "\x1b[2J";

Workspace::Workspace() : dir(testing_support::make_temp_dir())
{
    // An empty table is written at once, so MTOOLSRC names a file of this workspace even in a test
    // that defines no drives.
    drive_table("");
}

Workspace::~Workspace()
{
    testing_support::remove_tree(dir);
}

std::string Workspace::path(const std::string& name) const
{
    return dir + "/" + name;
}

void Workspace::drive_table(const std::string& text) const
{
    testing_support::write_file(path("mtoolsrc"), text);
}

RunOptions Workspace::options(std::vector<std::string> args, std::string input) const
{
    RunOptions options;
    options.args = std::move(args);
    // HOME and MTOOLSRC both point into the scratch directory, and the working directory is the
    // same, so relative names in the arguments resolve there too.
    options.env = {{"HOME", dir}, {"MTOOLSRC", path("mtoolsrc")}};
    options.input = std::move(input);
    options.cwd = dir;
    return options;
}

std::string tool_path(const std::string& name)
{
    // A null from getenv must not reach std::string, so an unset PATH becomes an empty one. The
    // system directories come last, so a program on PATH wins.
    std::string search = std::getenv("PATH") ? std::getenv("PATH") : "";
    search += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream dirs(search);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        // Empty entries, such as the one a leading colon gives, are skipped; they would otherwise
        // turn into a path at the root.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    // ADD_FAILURE marks the test failed but doesn't stop it, so the bare name is returned for the
    // caller to go on with.
    ADD_FAILURE() << name << " is not installed";
    return name;
}

void make_image(const std::string& path, const std::vector<std::string>& options, unsigned kilobytes)
{
    RunOptions run;
    run.args = options;
    // mkfs.fat wants the image and its size in 1024-byte blocks after the options; -C makes it
    // create the file.
    run.args.insert(run.args.end(), {"-C", path, std::to_string(kilobytes)});
    RunResult result = testing_support::run_program(tool_path("mkfs.fat"), run);
    // ASSERT_EQ returns from this function only. The calling test runs on unless it checks for a
    // fatal failure itself.
    ASSERT_EQ(result.status, 0) << result.err;
}

void patch_bytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    // Opening for both reading and writing keeps the other bytes; output alone would empty the
    // file. This mode doesn't create a missing file, which the next line reports.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file) << path;
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file) << path;
}

void patch_le16(const std::string& path, std::uint64_t offset, std::uint16_t value)
{
    patch_bytes(path, offset, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
}

RunResult run_tessel(const Workspace& workspace, std::vector<std::string> args, std::string input)
{
    return testing_support::run_program(testing_support::program_path("tessel"),
                                        workspace.options(std::move(args), std::move(input)));
}

}  // namespace frame_test
