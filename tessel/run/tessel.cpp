// One run of tessel, top to bottom in run_tessel. The order of the reads matters: the layout is
// taken from the boot sector before the root directory overwrites it, and the report is shown
// before a check can refuse. The whole tree is checked before the first write, and an undo file
// asked for is on disk before it.
#include "tessel/run/tessel.h"

#include "tessel/help_text.h"
#include "tessel/limits.h"
#include "tessel/plan/dry_run.h"
#include "tessel/plan/tree_check.h"
#include "tessel/run/command_line.h"
#include "tessel/run/volume_choice.h"
#include "tessel/texts.h"
#include "tessel/undo/undo_making.h"
#include "tessel/undo/undo_replay.h"
#include "tessel/volume/exfat_tables.h"
#include "tessel/volume/fat.h"
#include "tessel/volume/media.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/repack.h"
#include "tessel/write/sector_calls.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/help.h"
#include "dos/program.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessel {
namespace {

constexpr std::chrono::milliseconds title_pause{1000};

// --help or --version anywhere on the line, where the first word did not answer them.
[[noreturn]] void show_help_or_version(const CommandLine& line)
{
    if (line.help)
        dos::show_help(help_text);
    else
        dos::show_version("tessel");
    dos::exit_program(0);
}

// The drive from the command line or from the prompt, and the first request on it.
void choose_the_volume(TesselRun& run, const CommandLine& line, std::uint16_t drive_count)
{
    run.dir_buffer.assign(largest_sector_size, 0);
    run.request.sector_count = 1;
    run.request.first_sector = 0;
    run.request.buffer = run.dir_buffer;
    run.request.drive = 0;
    if (!line.volume)
        prompt_for_drive(run, drive_count);
    else
        choose_volume(run, *line.volume, drive_count);
}

// Where an undo file goes when the command line names none: the directory TESSEL_UNDO_DIR
// names, if it is set.
std::optional<std::string> undo_directory(const CommandLine& line)
{
    const char* directory = std::getenv("TESSEL_UNDO_DIR");
    if (line.undo_file || directory == nullptr || *directory == '\0')
        return std::nullopt;
    return std::string(directory);
}

// An undo file is made: the one named on the command line, else one in TESSEL_UNDO_DIR.
bool undo_asked(const CommandLine& line)
{
    return line.undo_file || undo_directory(line);
}

// Where the undo file goes: the path the command line names, else TESSEL_UNDO_DIR.
UndoStream undo_stream(const CommandLine& line)
{
    UndoStream undo;
    if (line.undo_file)
        undo.path_asked = std::string(*line.undo_file);
    else if (std::optional<std::string> directory = undo_directory(line))
        undo.directory = *directory;
    return undo;
}

// The check of the tree, with the undo file written as it goes when one is asked for and the run
// may write; finished before the first write, and removed when the run ends before that.
void plan_the_run(TesselRun& run, const CommandLine& line, TreePlan& plan)
{
    UndoStream undo = undo_stream(line);
    bool making_undo = undo_asked(line) && !line.check;
    try {
        check_tree(run, plan, line.selection, undo_asked(line), making_undo ? &undo : nullptr);
        if (line.check)
            report_check(plan, run.any_fat);
        // The screen so far goes out before the first write: one that cannot be written ends the
        // run here, with the volume as it was.
        dos::console_flush();
        if (making_undo)
            finish_undo_file(run, undo);
    } catch (...) {
        abandon_undo_file(undo);
        throw;
    }
}

}  // namespace

// A FAT that would reach past the volume's end fails its read there: it ends the run as that
// read would, before memory of the size a lying boot sector claims (up to terabytes with
// --any-fat) is taken.
void read_fat(TesselRun& run)
{
    if (run.format == DirectoryFormat::exfat) {
        read_exfat_fat(run);
        return;
    }
    const DiskLayout& layout = run.layout;
    std::uint32_t volume_sectors = count_volume_sectors(run);
    if (volume_sectors != 0 && std::uint64_t{active_fat_start(layout)} + layout.sectors_per_fat > volume_sectors)
        end_with_disk_error(run, dos::disk_sector_not_found);
    run.fat_buffer.assign(std::size_t{layout.sectors_per_fat} * layout.bytes_per_sector, 0);
    transfer_sectors(run, Direction::read, run.fat_buffer, active_fat_start(layout), layout.sectors_per_fat);
}

// A root in clusters is read cluster by cluster as a subdirectory is, its chain refused as the
// tree check refuses a subdirectory's.
void read_root(TesselRun& run)
{
    if (run.format == DirectoryFormat::exfat) {
        read_exfat_root(run);
        return;
    }
    const DiskLayout& layout = run.layout;
    if (layout.root_cluster == 0) {
        run.dir_buffer.assign(std::size_t{layout.dir_sectors} * layout.bytes_per_sector, 0);
        transfer_sectors(run, Direction::read, run.dir_buffer, layout.dir_start, layout.dir_sectors);
        return;
    }
    switch (collect_chain(run, layout.root_cluster, run.root_clusters)) {
    case ChainStatus::complete:
        break;
    case ChainStatus::too_long:
        dos::exit_with_message(too_large_text(run), 1);
    case ChainStatus::damaged:
        dos::console_printf(tree_damaged_chain_format, "\\");
        dos::exit_program(1);
    }
    DirectoryPlace root = root_place(run);
    read_directory_image(run, root, run.dir_buffer, piece_count(root));
}

void show_banner()
{
    dos::console_write(clear_screen);
    dos::console_write(title_position);
    dos::console_write(banner_title);
    dos::console_write(banner_body);
    if (dos::output_is_terminal()) {
        dos::console_flush();
        std::this_thread::sleep_for(title_pause);
    }
    dos::console_write(clear_screen);
}

void run_tessel(TesselRun& run, std::span<const std::string_view> words)
{
    CommandLine line = parse_command_line(words);
    if (line.help || line.version)
        show_help_or_version(line);
    if (line.undo && !line.usage_error)
        replay_undo_file(run, std::string(*line.undo), line.volume, line.force);
    show_banner();
    dos::reset_disks();
    std::uint16_t drive_count = count_drives();
    if (line.usage_error)
        refuse_usage(line);
    if (line.check)
        dos::open_disks_read_only();
    choose_the_volume(run, line, drive_count);
    run.any_fat = line.any_fat;
    // Flash media are worn by writes: a run on today's volumes sends only the sectors it changes.
    run.changed_sectors_only = line.any_fat;

    transfer_sectors(run, Direction::read, run.dir_buffer, 0, 1);
    describe_media(run);
    check_drive_supported(run);
    read_fat(run);
    check_fat_media(run);
    read_root(run);

    TreePlan plan;
    plan_the_run(run, line, plan);
    run.plan = &plan;
    repack_root(run);
    dos::exit_program(0);
}

void run_tessel(std::span<char* const> words)
{
    // One run per process.
    static TesselRun run;
    std::vector<std::string_view> line(words.begin(), words.end());
    int status = 0;
    try {
        run_tessel(run, line);
    } catch (const dos::ProgramExit& end) {
        status = end.status;
    } catch (const std::bad_alloc&) {
        status = dos::report_out_of_memory();
    }
    status = finish_run(run, status);
    if (status != 0)
        dos::exit_program(status);
}

int finish_run(TesselRun& run, int status)
{
    if (dos::close_disks())
        return status;
    // What was written did not reach the disk: whatever the run said before, that is a write fault.
    try {
        end_with_disk_error(run, dos::disk_write_fault);
    } catch (const dos::ProgramExit& end) {
        return end.status;
    }
}

}  // namespace tessel
