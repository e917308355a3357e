// The dry run's report, below the media report.
#include "tessel/dry_run.h"

#include "dos/console.h"
#include "dos/program.h"

namespace tessel {

// Prints each directory of the plan that has gaps to close, with its count, then ends the program
// with a status that tells a compact tree from one that would be repacked.
void report_check(const TreePlan& plan)
{
    dos::console_printf("\n\nChecking directories, nothing is written \n");
    unsigned gapped = 0;
    for (const DirectoryPlan& directory : plan.directories) {
        if (directory.gap_slots == 0)
            continue;
        ++gapped;
        dos::console_printf("%s : %u deleted slots before live entries\n", directory.path.c_str(),
                            unsigned{directory.gap_slots});
    }
    // Tested after the list but before the totals, so a plan with a directory too large ends with
    // status 1 and is not reported as compact, even when no gap was found.
    if (!plan.too_large.empty()) {
        dos::console_printf("%s : To many files for anyone to control !! \n", plan.too_large.c_str());
        dos::exit_program(1);
    }
    unsigned checked = static_cast<unsigned>(plan.directories.size());
    if (gapped == 0) {
        dos::console_printf("All %u directories are compact\n", checked);
        dos::exit_program(status_compact);
    }
    dos::console_printf("%u of %u directories would be repacked\n", gapped, checked);
    dos::exit_program(status_would_repack);
}

}  // namespace tessel
