// The tree listing of the install tests.
#include "installed_files.h"

#include <filesystem>

namespace install_testing {

// Everything but args keeps its default, and a caller may still change the returned options before
// the run.
testing_support::RunOptions with_args(std::vector<std::string> args)
{
    testing_support::RunOptions options;
    options.args = std::move(args);
    return options;
}

std::set<std::string> files_below(const std::string& root)
{
    namespace fs = std::filesystem;
    std::set<std::string> files;
    // A root that does not exist throws filesystem_error here instead of giving an empty set.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Directories are passed over, so an empty one leaves no trace in the result.
        if (entry.is_symlink() || entry.is_regular_file())
            files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

}  // namespace install_testing
