// The tools and the tree listing of the install tests.
#include "tools.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace install_testing {

// Sets the arguments only; the other options keep their defaults.
testing_support::RunOptions with_args(std::vector<std::string> args)
{
    testing_support::RunOptions options;
    options.args = std::move(args);
    return options;
}

// path is what the build's search stored: empty, or ending in "-NOTFOUND" as CMake's find_program
// leaves it, when the tool is absent.
std::string tool(const char* path, const char* package)
{
    std::string found = path;
    if (found.empty() || found.ends_with("-NOTFOUND")) {
        ADD_FAILURE() << "the build did not find this tool (" << found << "); install the Debian package "
                      << package << " and configure again";
        // ADD_FAILURE does not stop the test, so the caller still needs some path; the failure
        // recorded above already names the package to install.
        return "/nonexistent";
    }
    return found;
}

std::set<std::string> files_below(const std::string& root)
{
    namespace fs = std::filesystem;
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Symbolic links are tested for separately because is_regular_file follows them, and a
        // dangling link would be left out.
        if (entry.is_symlink() || entry.is_regular_file())
            files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// Gives both streams in full, since tools differ in which one carries their messages.
std::string describe(const testing_support::RunResult& result)
{
    return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out + "\nstderr:\n" +
           result.err;
}

}  // namespace install_testing
