// tessel as a process for the tests.
#include "tessel_process.h"

#include "tessel/texts.h"

#include "support/tools.h"

#include <cstdlib>

namespace tessel_test {

// Starts tessel as a separate process, either directly or under strace, with the options a
// workspace supplies, and hands back the run's result. The expected title text is put together
// from the program's own constants, passed through text_mode, so a change to a banner needs no
// change here.
const std::string title_screen =
    testing_support::text_mode(std::string(tessel::clear_screen) + std::string(tessel::title_position) +
                               std::string(tessel::banner_title) + std::string(tessel::banner_body) +
                               std::string(tessel::clear_screen));

testing_support::RunResult run_tessel(const testing_support::Workspace& workspace,
                                      std::vector<std::string> args, std::string input)
{
    return testing_support::run_program(testing_support::program_path("tessel"),
                                        workspace.options(std::move(args), std::move(input)));
}

testing_support::RunResult run_traced_tessel(const testing_support::Workspace& workspace,
                                             std::vector<std::string> strace_args,
                                             const std::vector<std::string>& args,
                                             std::vector<std::pair<std::string, std::string>> env)
{
    // The order matters: strace takes options up to the first word that is not one, so its own
    // arguments come before the program and tessel's come after.
    strace_args.push_back(testing_support::program_path("tessel"));
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    testing_support::RunOptions options = workspace.options(std::move(strace_args));
    options.env.insert(options.env.end(), env.begin(), env.end());
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already in the environment are kept and the new one goes last, so that it overrides
    // an earlier detect_leaks: a=1 becomes a=1:detect_leaks=0.
    options.env.emplace_back("ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return testing_support::run_program(testing_support::tool_path("strace"), options);
}

}  // namespace tessel_test
