// The dry run's report, below the media report.
#include "tessel/plan/dry_run.h"

#include "tessel/texts.h"

#include "dos/console.h"
#include "dos/program.h"

namespace tessel {
namespace {

// The last line when nothing would change, in the number of the directories checked: a
// selection can choose one, or none.
void report_compact(unsigned checked)
{
    if (checked == 0)
        dos::console_write(check_none_chosen);
    else
        dos::console_printf(checked == 1 ? check_one_compact_format : check_compact_format, checked);
}

}  // namespace

void report_check(const TreePlan& plan, bool any_fat)
{
    dos::console_write(check_heading);
    unsigned gapped = 0;
    unsigned checked = 0;
    for (std::size_t i = 0; i < plan.directories.size(); ++i) {
        const DirectoryPlan& directory = plan.directories[i];
        if (!directory.written)
            continue;
        ++checked;
        if (directory.gap_slots == 0 && directory.long_name_mismatches.empty() && directory.orphaned_long_name_slots == 0)
            continue;
        std::string path = directory_path(plan, i);
        if (directory.gap_slots != 0) {
            ++gapped;
            dos::console_printf(directory.gap_slots == 1 ? check_one_gap_format : check_gaps_format,
                                path.c_str(), unsigned{directory.gap_slots});
        }
        // Left as they are: the repack moves a set with its entry whatever the set holds.
        for (const std::string& name : directory.long_name_mismatches)
            dos::console_printf(check_long_name_format, path.c_str(), name.c_str());
        if (directory.orphaned_long_name_slots != 0)
            dos::console_printf(check_orphaned_long_name_format, path.c_str(),
                                unsigned{directory.orphaned_long_name_slots});
    }
    if (!plan.too_large.empty()) {
        dos::console_printf(any_fat ? check_too_many_entries_format : check_too_large_format, plan.too_large.c_str());
        dos::exit_program(1);
    }
    if (gapped == 0) {
        report_compact(checked);
        dos::exit_program(status_compact);
    }
    dos::console_printf(checked == 1 ? check_would_repack_one_format : check_would_repack_format, gapped, checked);
    dos::exit_program(status_would_repack);
}

}  // namespace tessel
