// The read-only pass: the same walk as the repack, on copies, following the chain of every entry
// it meets. A cluster the repack would write must belong to that directory's chain alone.
#include "tessel/tree_check.h"

#include "dos/console.h"
#include "dos/exit.h"
#include "tessel/dir_entry.h"
#include "tessel/fat.h"
#include "tessel/scan.h"
#include "tessel/sector_io.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace tessel {
namespace {

constexpr std::uint16_t first_subdirectory_slot = 3;
constexpr std::size_t stored_name_length = 8;

constexpr const char* damaged_chain =
    "\n\n Directory cluster chain is damaged in %s \n     I cannot repack this drive ";
constexpr const char* directory_loop =
    "\n\n Directory %s is inside itself \n     I cannot repack this drive ";
constexpr const char* shared_clusters =
    "\n\n Directory %s shares clusters with %s \n     I cannot repack this drive ";
constexpr const char* past_the_end =
    "\n\n Directory %s lies past the end of the disk \n     I cannot repack this drive ";

// Whoever holds a cluster: a directory the repack writes (its index in the plan), or the entry
// of another chain, named by its directory and its stored name.
struct Owner {
    bool written_directory = false;
    std::size_t directory = 0;
    std::array<std::uint8_t, entry_name_length> name{};
};

struct Child {
    std::array<std::uint8_t, entry_name_length> name{};
    std::uint16_t first_cluster = 0;
};

struct Walk {
    TesselRun& run;
    TreePlan& plan;
    std::uint16_t last = 0;
    std::uint32_t volume_sectors = 0;
    std::vector<std::uint32_t> owner{};     // per cluster: 1 + index into owners, 0 for none
    std::vector<Owner> owners{};
    std::vector<std::uint32_t> chain_mark{};  // per cluster: the file chain that passed last
    std::uint32_t chain_id = 0;
    std::vector<std::uint8_t> image{};     // the directory as read
    std::vector<std::uint8_t> scratch{};   // the same, compacted by the scan
    bool stopped = false;
};

[[noreturn]] void refuse(const char* message, const std::string& path, const std::string& other = {})
{
    dos::console_printf(message, path.c_str(), other.c_str());
    dos::exit_program(1);
}

// "NAME.EXT" from the 11 stored characters, without the padding.
std::string entry_name_text(std::span<const std::uint8_t, entry_name_length> stored)
{
    auto trimmed = [](std::span<const std::uint8_t> part) {
        std::string text(part.begin(), part.end());
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::string name = trimmed(stored.first(stored_name_length));
    std::string ext = trimmed(stored.subspan(stored_name_length));
    return ext.empty() ? name : name + "." + ext;
}

std::string child_path(const std::string& parent, std::span<const std::uint8_t, entry_name_length> stored)
{
    return (parent == "\\" ? parent : parent + "\\") + entry_name_text(stored);
}

std::string owner_path(const Walk& walk, const Owner& owner)
{
    const std::string& directory = walk.plan.directories[owner.directory].path;
    return owner.written_directory ? directory : child_path(directory, owner.name);
}

bool in_volume(const Walk& walk, std::uint16_t cluster)
{
    return cluster >= first_data_cluster && cluster <= walk.last;
}

// Records that owners[id - 1] holds cluster. Two file chains may share one: that is no harm
// the repack can do. A directory's cluster held twice is refused. False when the cluster was a
// file's already, so that a file chain need not be followed twice from there on.
bool claim(Walk& walk, std::uint16_t cluster, std::uint32_t id)
{
    std::uint32_t held = walk.owner[cluster];
    if (held == 0) {
        walk.owner[cluster] = id;
        return true;
    }
    const Owner& now = walk.owners[id - 1];
    const Owner& before = walk.owners[held - 1];
    if (!now.written_directory && !before.written_directory)
        return false;
    const Owner& directory = now.written_directory ? now : before;
    const Owner& other = now.written_directory ? before : now;
    refuse(shared_clusters, owner_path(walk, directory), owner_path(walk, other));
}

std::uint32_t add_owner(Walk& walk, Owner owner)
{
    walk.owners.push_back(owner);
    return static_cast<std::uint32_t>(walk.owners.size());
}

// A file's chain, or a directory's that the repack does not enter, up to its end or to where
// it stops being a chain. Its damage is not the repack's concern; only whom it runs into is.
void claim_entry_chain(Walk& walk, std::size_t directory, DirEntry entry)
{
    std::uint16_t cluster = slot_first_cluster(entry);
    if (!in_volume(walk, cluster))
        return;
    Owner owner;
    owner.directory = directory;
    std::ranges::copy(entry.bytes.first<entry_name_length>(), owner.name.begin());
    std::uint32_t id = add_owner(walk, owner);
    ++walk.chain_id;
    while (in_volume(walk, cluster) && walk.chain_mark[cluster] != walk.chain_id) {
        walk.chain_mark[cluster] = walk.chain_id;
        if (!claim(walk, cluster, id))
            return;
        cluster = next_cluster(walk.run, cluster);
    }
}

// The subdirectory entries the repack's scan enters, in the order it meets them, found by the
// scan itself on a copy of the image.
std::vector<Child> entered_children(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                    std::uint16_t& gap_slots)
{
    std::vector<Child> children;
    ScanState scan;
    gap_slots = 0;
    if (!start_scan(image, place, scan))
        return children;
    bool more = true;
    while (more && scan_to_subdirectory(image, place.slot_count, scan)) {
        DirEntry entry = dir_slot(image, scan.cursor);
        Child child;
        std::ranges::copy(entry.bytes.first<entry_name_length>(), child.name.begin());
        child.first_cluster = slot_first_cluster(entry);
        children.push_back(child);
        more = scan_past_subdirectory(image, place.slot_count, scan);
    }
    gap_slots = scan.gaps_closed;
    return children;
}

// Every live entry up to the first never-used slot holds its chain, except the subdirectories
// the scan enters: those are claimed as directories when they are walked. The scan meets the
// subdirectory entries in slot order, so the entered ones are the first of them.
void claim_entries(Walk& walk, std::size_t directory, std::span<std::uint8_t> image,
                   const DirectoryPlace& place, std::size_t entered)
{
    for (std::uint32_t k = place.first_slot; k <= place.slot_count; ++k) {
        DirEntry entry = dir_slot(image, static_cast<std::uint16_t>(k));
        if (slot_status(entry) == slot_never_used)
            return;
        if (!slot_is_live(entry))
            continue;
        if (slot_attr(entry) == attr_directory && entered > 0) {
            --entered;
            continue;
        }
        claim_entry_chain(walk, directory, entry);
    }
}

void enter_child(Walk& walk, std::size_t parent, const Child& child, const WalkStep* path);

// The directory's image is in walk.image: its entries are claimed, and the subdirectories the
// scan enters are walked in turn.
void look_at_directory(Walk& walk, std::size_t directory, const DirectoryPlace& place)
{
    std::size_t bytes = std::size_t{place.slot_count} * dir_entry_size;
    std::copy_n(walk.image.begin(), bytes, walk.scratch.begin());
    std::uint16_t gap_slots = 0;
    std::vector<Child> children =
        entered_children(std::span(walk.scratch).first(bytes), place, gap_slots);
    walk.plan.directories[directory].gap_slots = gap_slots;
    claim_entries(walk, directory, std::span(walk.image).first(bytes), place, children.size());
    for (const Child& child : children) {
        if (walk.stopped)
            return;
        enter_child(walk, directory, child, place.path);
    }
}

bool on_walk_path(const WalkStep* path, std::uint16_t first_cluster)
{
    for (const WalkStep* step = path; step != nullptr; step = step->parent) {
        if (step->first_cluster == first_cluster)
            return true;
    }
    return false;
}

std::uint16_t cluster_of_sector(const DiskLayout& layout, std::uint16_t sector)
{
    return static_cast<std::uint16_t>((sector - layout.data_start) / layout.sectors_per_cluster +
                                      first_data_cluster);
}

void enter_child(Walk& walk, std::size_t parent, const Child& child, const WalkStep* path)
{
    const DiskLayout& layout = walk.run.layout;
    std::string here_path = child_path(walk.plan.directories[parent].path, child.name);
    if (on_walk_path(path, child.first_cluster))
        refuse(directory_loop, here_path);
    ClusterTable table;
    ChainStatus status = collect_chain(walk.run, child.first_cluster, table);
    if (status == ChainStatus::damaged)
        refuse(damaged_chain, here_path);
    std::size_t cluster_size = std::size_t{layout.sectors_per_cluster} * layout.bytes_per_sector;
    // The repack refuses this one itself, when it reaches it, and goes no further.
    if (status == ChainStatus::too_long || table.cluster_count * cluster_size >= dir_buffer_size) {
        walk.stopped = true;
        walk.plan.too_large = here_path;
        return;
    }

    std::size_t directory = walk.plan.directories.size();
    walk.plan.directories.push_back(DirectoryPlan{here_path, {}, 0});
    Owner owner;
    owner.written_directory = true;
    owner.directory = directory;
    std::uint32_t id = add_owner(walk, owner);
    std::vector<std::uint16_t>& sectors = walk.plan.directories[directory].sectors;
    for (std::uint16_t i = 0; i < table.cluster_count; ++i) {
        std::uint16_t first = table.cluster_sectors[i];
        claim(walk, cluster_of_sector(layout, first), id);
        if (std::uint32_t{first} + layout.sectors_per_cluster > walk.volume_sectors)
            refuse(past_the_end, here_path);
        for (std::uint16_t s = 0; s < layout.sectors_per_cluster; ++s)
            sectors.push_back(static_cast<std::uint16_t>(first + s));
    }
    for (std::uint16_t i = 0; i < table.cluster_count; ++i)
        transfer_sectors(walk.run, Direction::read, std::span(walk.image).subspan(i * cluster_size, cluster_size),
                         table.cluster_sectors[i], layout.sectors_per_cluster);

    WalkStep here{child.first_cluster, path};
    DirectoryPlace place;
    place.slot_count = static_cast<std::uint16_t>(table.cluster_count * cluster_size / dir_entry_size);
    place.first_slot = first_subdirectory_slot;
    place.path = &here;
    look_at_directory(walk, directory, place);
}

}  // namespace

void check_tree(TesselRun& run, TreePlan& plan)
{
    const DiskLayout& layout = run.layout;
    plan = TreePlan{};
    Walk walk{run, plan};
    walk.last = last_cluster(layout);
    walk.volume_sectors = count_volume_sectors(run);
    std::size_t clusters = walk.last < first_data_cluster ? first_data_cluster : walk.last + std::size_t{1};
    walk.owner.assign(clusters, 0);
    walk.chain_mark.assign(clusters, 0);
    walk.image.assign(dir_buffer_size, 0);
    walk.scratch.assign(dir_buffer_size, 0);

    DirectoryPlan root{"\\", {}, 0};
    for (std::uint16_t s = 0; s < layout.dir_sectors; ++s)
        root.sectors.push_back(static_cast<std::uint16_t>(layout.dir_start + s));
    plan.directories.push_back(root);
    std::copy_n(run.dir_buffer.begin(), std::size_t{layout.root_entries} * dir_entry_size, walk.image.begin());

    DirectoryPlace place;
    place.slot_count = layout.root_entries;
    place.first_slot = 1;
    look_at_directory(walk, 0, place);
}

}  // namespace tessel
