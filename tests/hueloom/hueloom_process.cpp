// Running hueloom as a process for the tests.
#include "hueloom_process.h"

#include <sys/stat.h>

namespace hueloom_test {

using testing_support::program_path;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;

// Lays out input files in the test's own workspace, runs the program on them with LPT1 naming a
// file, and gathers output, status and printer copy into one Outcome.
void HueloomProcess::write(const std::string& content, const std::string& name)
{
    workspace.write(name, content);
}

Outcome HueloomProcess::run(const std::vector<std::string>& args, const std::string& lpt1)
{
    RunOptions options = workspace.options(args);
    options.env.emplace_back("LPT1", lpt1.empty() ? path("prn.out") : lpt1);
    RunResult result = testing_support::run_program(program_path("hueloom"), options);
    Outcome outcome;
    outcome.out = result.out;
    outcome.err = result.err;
    outcome.status = result.status;
    struct stat st;
    // A prn.out left by an earlier run counts too, so a test that runs twice must unlink it
    // between.
    outcome.printer_opened = ::stat(path("prn.out").c_str(), &st) == 0;
    if (outcome.printer_opened)
        outcome.printer = read_file(path("prn.out"));
    return outcome;
}

}  // namespace hueloom_test
