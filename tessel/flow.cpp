// The program flow. The order of the reads matters: the layout is taken from the boot sector
// before the root directory overwrites it, and the report is shown before a check can refuse.
// The whole tree is checked before the first write.
#include "tessel/flow.h"

#include "tessel/banner.h"
#include "tessel/drive_choice.h"
#include "tessel/media.h"
#include "tessel/repack.h"
#include "tessel/sector_io.h"
#include "tessel/tree_check.h"

#include "dos/disk.h"
#include "dos/exit.h"

namespace tessel {

void run_tessel(TesselRun& run, std::span<const std::string_view> words)
{
    show_banner();
    dos::reset_disks();
    std::uint16_t drive_count = count_drives();
    run.request.sector_count = 1;
    run.request.first_sector = 0;
    run.request.buffer = run.dir_buffer;
    run.request.drive = 0;
    if (words.empty())
        prompt_for_drive(run, drive_count);
    else
        choose_drive_from_word(run, words[0], drive_count);
    transfer_sectors(run, Direction::read, run.dir_buffer, 0, 1);
    describe_media(run);
    check_drive_supported(run);
    transfer_sectors(run, Direction::read, run.fat_buffer, run.layout.fat_start, run.layout.sectors_per_fat);
    check_fat_media(run);
    transfer_sectors(run, Direction::read, run.dir_buffer, run.layout.dir_start, run.layout.dir_sectors);
    TreePlan plan;
    check_tree(run, plan);
    repack_root(run);
    dos::exit_program(0);
}

int finish_run(TesselRun& run, int status)
{
    if (dos::close_disks() || status != 0)
        return status;
    run.request.error_word = dos::disk_write_fault;
    run.request.status_flags = 1;
    try {
        report_disk_error(run);
    } catch (const dos::ProgramExit& exit) {
        return exit.status;
    }
    return 1;
}

}  // namespace tessel
