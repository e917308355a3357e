// The tests' scratch directory.
#include "support/workspace.h"

namespace testing_support {

// Ties a temporary directory to the object's lifetime and prepares runs inside it. The constructor
// writes an empty drive table at once, so the MTOOLSRC path given to each run names a file even if
// the test defines no drive.
Workspace::Workspace() : dir(make_temp_dir())
{
    drive_table("");
}

Workspace::~Workspace()
{
    remove_tree(dir);
}

std::string Workspace::path(const std::string& name) const
{
    return dir + "/" + name;
}

void Workspace::write(const std::string& name, const std::string& bytes) const
{
    write_file(path(name), bytes);
}

void Workspace::drive_table(const std::string& text) const
{
    write("mtoolsrc", text);
}

RunOptions Workspace::options(std::vector<std::string> args, std::string input) const
{
    RunOptions options;
    options.args = std::move(args);
    options.env = {{"HOME", dir}, {"MTOOLSRC", path("mtoolsrc")}};
    options.input = std::move(input);
    options.cwd = dir;
    return options;
}

}  // namespace testing_support
