// tessel as a process for the tests.
#include "tessel_process.h"

#include "tessel/texts.h"

namespace tessel_test {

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

}  // namespace tessel_test
