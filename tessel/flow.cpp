// The program flow. The order of the reads matters: the layout is taken from the boot sector
// before the root directory overwrites it, and the report is shown before a check can refuse.
// The whole tree is checked before the first write, and an undo file asked for is on disk
// before it.
#include "tessel/flow.h"

#include "tessel/banner.h"
#include "tessel/command_line.h"
#include "tessel/drive_choice.h"
#include "tessel/dry_run.h"
#include "tessel/help_text.h"
#include "tessel/media.h"
#include "tessel/repack.h"
#include "tessel/sector_io.h"
#include "tessel/tree_check.h"
#include "tessel/undo.h"

#include "dos/disk.h"
#include "dos/help.h"
#include "dos/program.h"

#include <cstdlib>
#include <vector>

namespace tessel {
namespace {

// The undo file named on the command line, else one in TESSEL_UNDO_DIR, else none.
void record_undo_if_asked(TesselRun& run, const CommandLine& line, const TreePlan& plan)
{
    std::vector<std::uint16_t> planned;
    for (const DirectoryPlan& directory : plan.directories)
        planned.insert(planned.end(), directory.sectors.begin(), directory.sectors.end());
    const char* directory = std::getenv("TESSEL_UNDO_DIR");
    if (line.undo_file)
        record_undo(run, std::string(*line.undo_file), "", planned);
    else if (directory != nullptr && *directory != '\0')
        record_undo(run, "", directory, planned);
}

}  // namespace

void run_tessel(TesselRun& run, std::span<const std::string_view> words)
{
    CommandLine line = parse_command_line(words);
    if (line.help || line.version) {
        if (line.help)
            dos::show_help(help_text);
        else
            dos::show_version("tessel");
        dos::exit_program(0);
    }
    if (line.undo && !line.usage_error)
        replay_undo_file(run, std::string(*line.undo), line.volume, line.force);
    show_banner();
    dos::reset_disks();
    std::uint16_t drive_count = count_drives();
    if (line.usage_error)
        refuse_command_line();
    if (line.check)
        dos::open_disks_read_only();
    run.request.sector_count = 1;
    run.request.first_sector = 0;
    run.request.buffer = run.dir_buffer;
    run.request.drive = 0;
    if (!line.volume)
        prompt_for_drive(run, drive_count);
    else
        choose_volume(run, *line.volume, drive_count);
    transfer_sectors(run, Direction::read, run.dir_buffer, 0, 1);
    describe_media(run);
    check_drive_supported(run);
    transfer_sectors(run, Direction::read, run.fat_buffer, run.layout.fat_start, run.layout.sectors_per_fat);
    check_fat_media(run);
    transfer_sectors(run, Direction::read, run.dir_buffer, run.layout.dir_start, run.layout.dir_sectors);
    TreePlan plan;
    check_tree(run, plan);
    if (line.check)
        report_check(plan);
    record_undo_if_asked(run, line, plan);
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
