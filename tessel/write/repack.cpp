// The repack: the root pass, and the subdirectory pass that each scan hands every subdirectory
// it meets, depth first. One directory at a time is in dir_buffer: a parent is written before a
// descent and read again after it; with --any-fat it is kept in memory meanwhile instead.
#include "tessel/write/repack.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/directory_form.h"
#include "tessel/limits.h"
#include "tessel/plan/tree_check.h"
#include "tessel/texts.h"
#include "tessel/undo/checksum.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/repack_io.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/program.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tessel {
namespace {

constexpr std::int16_t indent_step = 5;

// The same bytes as a one-space text count times, in one call: at depth d a line has 5d of them.
void print_spaces(int count)
{
    if (count > 0)
        dos::console_write(std::string(static_cast<std::size_t>(count), ' '));
}

// The directory just read is what the disk holds. With --any-fat only the part the scan is about
// to change is copied, when it is.
void take_as_on_disk(TesselRun& run)
{
    if (run.any_fat)
        disk_holds_directory(run);
    else
        keep_directory_as_on_disk(run);
}

// The directory too large to take, which the check of the tree found and stopped at: its
// clusters that fit the limit whole are read before it is refused, so that the disk sees the
// same reads whatever the limit.
[[noreturn]] void refuse_too_large(TesselRun& run)
{
    const ClusterTable& table = run.plan->too_large_clusters;
    DirectoryPlace place = cluster_place(run, table, first_subdirectory_slot);
    auto readable = static_cast<std::uint32_t>(clusters_read_before_refusal(run, table.cluster_count));
    read_directory_image(run, place, run.dir_buffer, readable);
    dos::exit_with_message(too_large_text(run), 1);
}

// The directory just read must be as the check of the tree read it: changed since, by another
// program, its plan no longer holds.
void check_unchanged(TesselRun& run, std::size_t index)
{
    if (crc32(run.dir_buffer) == run.plan->directories[index].checksum)
        return;
    dos::console_printf(directory_changed_format, directory_path(*run.plan, index).c_str());
    dos::exit_program(1);
}

// A subdirectory's name on the screen lines, as the console can show it.
std::string display_name(const ChainEntry& entry, const DirectoryPlace& place)
{
    return name_on_screen(place.format, entry.name, dos::console_shows_utf8());
}

// A directory the selection leaves as it is: compacted in memory only to find the
// subdirectories the scan would enter, each repacked in turn; it is never written.
void walk_unwritten(TesselRun& run, const DirectoryPlace& place)
{
    std::uint32_t gaps = 0;
    for (const ChainEntry& entry : entered_subdirectories(run.dir_buffer, place, gaps)) {
        std::string name = display_name(entry, place);
        repack_subdirectory(run, name.c_str(), place.child_indent);
    }
}

// The memory a parent's children are read into, one after the other, while the parent's is set
// aside.
struct ChildImages {
    std::vector<std::uint8_t> dir_buffer;
    std::vector<std::uint8_t> dir_on_disk;
};

void descend(TesselRun& run, const DirectoryPlace& place, Compaction& compaction, ChildImages& children, bool& more)
{
    std::span<std::uint8_t> image(run.dir_buffer);
    write_directory(run, place, changed_from(place, compaction));
    note_write(compaction);
    std::string name = display_name(stopped_at(image, place, compaction), place);
    more = compact_past_subdirectory(image, place, compaction);
    if (!run.any_fat) {
        repack_subdirectory(run, name.c_str(), place.child_indent);
        read_directory(run, place);
        return;
    }
    // Just written, the image is what the disk holds; the tree check leaves no written
    // directory a cluster another chain holds, so nothing below can change it on the disk.
    // The image is set aside, not copied, for the descent, and its part kept of the disk given
    // back: the scan takes it again when it changes the image next. The children of one parent
    // take their images in the same memory in turn.
    std::swap(run.dir_buffer, children.dir_buffer);
    run.dir_on_disk = std::move(children.dir_on_disk);
    repack_subdirectory(run, name.c_str(), place.child_indent);
    std::swap(run.dir_buffer, children.dir_buffer);
    children.dir_on_disk = std::move(run.dir_on_disk);
    disk_holds_directory(run);
}

}  // namespace

std::size_t scan_directory(TesselRun& run, const DirectoryPlace& place)
{
    Compaction compaction;
    if (!start_compaction(run.dir_buffer, place, compaction))
        return 0;
    ChildImages children;
    // The image is taken anew after each descent: a child's image may have moved dir_buffer.
    while (true) {
        if (run.any_fat && run.dir_on_disk.empty() && change_before_next_stop(run.dir_buffer, compaction))
            take_disk_part(run, next_change_at(compaction));
        if (!compact_to_subdirectory(run.dir_buffer, place, compaction))
            break;
        bool more = false;
        descend(run, place, compaction, children, more);
        if (!more)
            break;
    }
    return changed_from(place, compaction);
}

void repack_root(TesselRun& run)
{
    DirectoryPlace root = root_place(run);
    run.plan_cursor = 0;
    if (!run.plan->directories[0].written) {
        dos::console_write(unwritten_root_heading);
        walk_unwritten(run, root);
        dos::console_write(unwritten_root_end);
        return;
    }
    dos::console_write(root_heading);
    take_as_on_disk(run);
    write_directory(run, root, scan_directory(run, root));
    dos::console_write(root_complete);
}

void repack_subdirectory(TesselRun& run, const char* name, std::int16_t indent)
{
    // The scan enters the directories in the order the check of the tree planned them; the one
    // past the plan's last is the directory it stopped at, too large to take.
    std::size_t index = ++run.plan_cursor;
    bool too_large = index >= run.plan->directories.size();
    bool written = too_large || run.plan->directories[index].written;
    if (written) {
        print_spaces(indent - 1);
        dos::console_printf(working_on_format, name);
    }
    if (too_large)
        refuse_too_large(run);

    const DirectoryPlan& planned = run.plan->directories[index];
    DirectoryPlace place = cluster_place(run, planned.clusters, first_subdirectory_slot);
    read_directory_image(run, place, run.dir_buffer, piece_count(place));
    check_unchanged(run, index);
    take_as_on_disk(run);

    place.child_indent = static_cast<std::int16_t>(indent + indent_step);
    if (!written) {
        walk_unwritten(run, place);
        return;
    }
    write_directory(run, place, scan_directory(run, place));

    print_spaces(indent);
    dos::console_printf(repacking_complete_format, name);
}

}  // namespace tessel
