// Every manual page renders without a single warning, in groff and in mandoc.
#include "installed_files.h"

#include <gtest/gtest.h>

namespace {

using testing_support::describe;
using install_testing::with_args;
using testing_support::tool_path;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::source_path;

// The parameter is a bare program name; each test builds the path man/<name>.1 from it.
class ManualPage : public testing::TestWithParam<std::string> {};

TEST_P(ManualPage, RendersInGroffWithoutAWarning)
{
    // -ww turns on all of groff's warnings and -z suppresses the formatted page, so whatever is
    // still printed is a diagnostic.
    RunResult result = run_program(tool_path("groff", "groff-base"),
                                   with_args({"-man", "-ww", "-z", source_path("man/" + GetParam() + ".1")}));
    EXPECT_EQ(result.status, 0) << describe(result);
    // The status alone is not enough, because groff can warn and still exit with 0.
    EXPECT_EQ(result.out + result.err, "") << describe(result);
}

TEST_P(ManualPage, PassesMandocLint)
{
    // Lint mode prints messages instead of the page, and -W warning sets the lowest level
    // reported, so mere style remarks do not fail the test.
    RunResult result = run_program(tool_path("mandoc", "mandoc"),
                                   with_args({"-T", "lint", "-W", "warning", source_path("man/" + GetParam() + ".1")}));
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.out + result.err, "") << describe(result);
}

// A program added to all_programs gets both tests without a change here.
INSTANTIATE_TEST_SUITE_P(EveryProgram, ManualPage, testing::ValuesIn(install_testing::all_programs),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return testing_support::case_name(info.param);
                         });

}  // namespace
