// The one lookup of system tools.
#include "support/tools.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace testing_support {

// Finds the system tools that tests run and wraps their use. The lookup tries the PATH entries in
// order and then the fixed system directories, so a tool on PATH wins, and empty entries are
// skipped. Formatting an image goes through that lookup and fails the test with the tool's error
// output.
std::string tool_path(const std::string& name, const std::string& package)
{
    std::string search = std::getenv("PATH") ? std::getenv("PATH") : "";
    search += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream dirs(search);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    if (package.empty())
        ADD_FAILURE() << name << " is not installed";
    else
        ADD_FAILURE() << name << " is not installed; install the Debian package " << package;
    return name;
}

std::string describe(const RunResult& result)
{
    return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

void format_image(const std::string& path, const std::vector<std::string>& options, unsigned kilobytes)
{
    RunOptions run;
    run.args = options;
    // The caller's options come first; -C, the path and the size follow them.
    run.args.insert(run.args.end(), {"-C", path, std::to_string(kilobytes)});
    RunResult result = run_program(tool_path("mkfs.fat", "dosfstools"), run);
    ASSERT_EQ(result.status, 0) << result.err;
}

}  // namespace testing_support
