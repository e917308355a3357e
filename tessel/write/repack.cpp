// The repack: the root pass, and the subdirectory pass that each scan hands every subdirectory
// it meets, depth first. One directory at a time is in dir_buffer: a parent is written before a
// descent and read again after it; with --any-fat it is kept in memory meanwhile instead.
#include "tessel/write/repack.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/limits.h"
#include "tessel/plan/tree_check.h"
#include "tessel/texts.h"
#include "tessel/undo/checksum.h"
#include "tessel/volume/fat.h"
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

[[noreturn]] void refuse_directory(std::string_view message)
{
    dos::exit_with_message(message, 1);
}

// The same bytes as a one-space text count times, in one call: at depth d a line has 5d of them.
void print_spaces(int count)
{
    if (count > 0)
        dos::console_write(std::string(static_cast<std::size_t>(count), ' '));
}

void take_chain(const TesselRun& run, std::uint32_t first_cluster, ClusterTable& table)
{
    switch (collect_chain(run, first_cluster, table)) {
    case ChainStatus::complete:
        return;
    case ChainStatus::too_long:
        refuse_directory(too_large_text(run));
    case ChainStatus::damaged:
        refuse_directory(damaged_chain);
    }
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

// The first read of a directory. One larger than the run takes is refused once the clusters
// that fit the limit whole are read, so that the disk sees the same reads whatever the limit.
void read_clusters(TesselRun& run, const DirectoryPlace& place)
{
    std::uint32_t count = place.clusters->cluster_count;
    auto readable = static_cast<std::uint32_t>(clusters_read_before_refusal(run, count));
    read_directory_image(run, place, run.dir_buffer, readable);
    if (!directory_fits(run, count))
        refuse_directory(too_large_text(run));
    take_as_on_disk(run);
}

// The directory just read is the next one of the plan, and must be as the check read it. Past
// the plan's last lies only the directory too large to take, which read_clusters refuses.
void check_unchanged(TesselRun& run)
{
    if (run.plan == nullptr)
        return;
    std::size_t index = ++run.plan_cursor;
    if (index < run.plan->directories.size() && crc32(run.dir_buffer) != run.plan->directories[index].checksum) {
        dos::console_printf(directory_changed_format, directory_path(*run.plan, index).c_str());
        dos::exit_program(1);
    }
}

// The 11 stored name and extension characters and a terminating zero.
std::array<char, entry_name_length + 1> display_name(std::span<const std::uint8_t, entry_name_length> stored)
{
    std::array<char, entry_name_length + 1> name{};
    std::ranges::copy(stored, name.begin());
    return name;
}

bool is_written(const TesselRun& run, std::uint32_t first_cluster)
{
    return !run.skipped_directories.contains(first_cluster);
}

// A directory the selection leaves as it is: compacted in memory only to find the
// subdirectories the scan would enter, each repacked in turn; it is never written.
void walk_unwritten(TesselRun& run, const DirectoryPlace& place)
{
    std::uint32_t gaps = 0;
    for (const EnteredEntry& entry : entered_subdirectories(run.dir_buffer, place, gaps)) {
        auto name = display_name(entry.name);
        repack_subdirectory(run, name.data(), entry.first_cluster, place.child_indent, place.path);
    }
}

// The memory a parent's children are read into, one after the other, while the parent's is set
// aside.
struct ChildImages {
    std::vector<std::uint8_t> dir_buffer;
    std::vector<std::uint8_t> dir_on_disk;
};

void descend(TesselRun& run, const DirectoryPlace& place, ScanState& scan, WrittenAt& written,
             ChildImages& children, bool& more)
{
    std::span<std::uint8_t> image(run.dir_buffer);
    write_directory(run, place, slot_offset(first_changed_slot(scan, written, place.slot_count)));
    written = WrittenAt{scan.cursor, scan.gaps_closed};
    DirEntry entry = dir_slot(image, scan.cursor);
    auto name = display_name(entry.bytes.first<entry_name_length>());
    std::uint32_t first_cluster = slot_first_cluster(entry, place.fat_bits);
    more = scan_past_subdirectory(image, place.slot_count, scan);
    if (!run.any_fat) {
        repack_subdirectory(run, name.data(), first_cluster, place.child_indent, place.path);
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
    repack_subdirectory(run, name.data(), first_cluster, place.child_indent, place.path);
    std::swap(run.dir_buffer, children.dir_buffer);
    children.dir_on_disk = std::move(run.dir_on_disk);
    disk_holds_directory(run);
}

}  // namespace

std::size_t scan_directory(TesselRun& run, const DirectoryPlace& place)
{
    ScanState scan;
    if (!start_scan(run.dir_buffer, place, scan))
        return 0;
    WrittenAt written = scan_start_written(place);
    ChildImages children;
    // The image is taken anew after each descent: a child's image may have moved dir_buffer.
    while (true) {
        if (run.any_fat && run.dir_on_disk.empty() && gap_before_next_stop(run.dir_buffer, scan))
            take_disk_part(run, slot_offset(scan.cursor));
        if (!scan_to_subdirectory(run.dir_buffer, place.slot_count, scan))
            break;
        bool more = false;
        descend(run, place, scan, written, children, more);
        if (!more)
            break;
    }
    return slot_offset(first_changed_slot(scan, written, place.slot_count));
}

void repack_root(TesselRun& run)
{
    DirectoryPlace root = root_place(run);
    run.entered_directories.assign(std::size_t{last_cluster(run.layout)} + 1, false);
    run.plan_cursor = 0;
    // A root in clusters is on the path of every directory below it: an entry naming it is a loop.
    WalkStep root_step{run.layout.root_cluster, nullptr};
    if (root.clusters != nullptr)
        root.path = &root_step;
    if (!is_written(run, 0)) {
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

void repack_subdirectory(TesselRun& run, const char* name, std::uint32_t first_cluster,
                         std::int16_t indent, const WalkStep* path)
{
    bool written = is_written(run, first_cluster);
    if (written) {
        print_spaces(indent - 1);
        dos::console_printf(working_on_format, name);
    }
    if (on_walk_path(path, first_cluster))
        refuse_directory(directory_loop);
    // The indent tells the depth, a step a level. The check of the tree refuses a deeper one
    // before the first write; this holds the recursion's stack to the same depth without it.
    if (indent / indent_step > static_cast<int>(most_directory_depth))
        refuse_directory(directory_too_deep);
    // A directory that a second entry names is cross-linked; a number past the table is refused
    // by the chain check below.
    if (first_cluster < run.entered_directories.size()) {
        if (run.entered_directories[first_cluster])
            refuse_directory(damaged_chain);
        run.entered_directories[first_cluster] = true;
    }

    ClusterTable table;
    take_chain(run, first_cluster, table);
    WalkStep here{first_cluster, path};
    DirectoryPlace place = cluster_place(run, table, first_subdirectory_slot);
    read_clusters(run, place);
    check_unchanged(run);

    place.child_indent = static_cast<std::int16_t>(indent + indent_step);
    place.path = &here;
    if (!written) {
        walk_unwritten(run, place);
        return;
    }
    write_directory(run, place, scan_directory(run, place));

    print_spaces(indent);
    dos::console_printf(repacking_complete_format, name);
}

}  // namespace tessel
