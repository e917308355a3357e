// The last lines of --check from the read-only pass's plan: each count in the number it takes,
// and no "All 0" where a selection chose no directory.
#include "support/console_capture.h"
#include "support/process.h"
#include "tessel/plan/dry_run.h"

#include "dos/program.h"

#include <gtest/gtest.h>

namespace {

using testing_support::visible;

struct Planned {
    const char* path;  // the root or a directory in it
    std::uint32_t gap_slots;
    bool written = true;
};

struct ReportCase {
    const char* name;
    std::vector<Planned> directories;
    std::string report;  // after the heading
    int status;
};

TEST(CheckReport, CountsAgreeInNumber)
{
    const ReportCase cases[] = {
        {"NoneChosen", {{"\\", 2, false}, {"\\A", 0, false}}, "No directory is chosen\r\n", 0},
        {"OneCompact", {{"\\", 0}, {"\\A", 3, false}}, "1 directory is compact\r\n", 0},
        {"FourCompact", {{"\\", 0}, {"\\A", 0}, {"\\B", 0}, {"\\C", 0}}, "All 4 directories are compact\r\n", 0},
        {"OneOfOne", {{"\\", 1}}, "\\ : 1 deleted slot before live entries\r\n1 of 1 directory would be repacked\r\n", 2},
        {"OneOfTwo",
         {{"\\", 0}, {"\\A", 2}},
         "\\A : 2 deleted slots before live entries\r\n1 of 2 directories would be repacked\r\n",
         2},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        tessel::TreePlan plan;
        for (const Planned& p : c.directories)
            // The root, or a directory in it: the name is the path after its backslash.
            plan.directories.push_back(
                tessel::DirectoryPlan{.parent = 0, .name = p.path + 1, .gap_slots = p.gap_slots, .written = p.written});
        int status = -1;
        std::string out = testing_support::console_output_of([&] {
            try {
                tessel::report_check(plan);
            } catch (const dos::ProgramExit& end) {
                status = end.status;
            }
        });
        EXPECT_EQ(visible(out), visible("\r\n\r\nChecking directories, nothing is written \r\n" + c.report));
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace
