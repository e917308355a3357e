// The read-only pass: the same walk as the repack, on copies, following the chain of every entry
// it meets. A cluster the repack would write must belong to that directory's chain alone. The
// directories the repack leaves as they are (hidden or system ones, and all below them) are
// looked into as well, for the chains their entries hold.
#include "tessel/tree_check.h"

#include "tessel/dir_entry.h"
#include "tessel/dir_geometry.h"
#include "tessel/fat.h"
#include "tessel/long_name_sets.h"
#include "tessel/scan.h"
#include "tessel/selection.h"
#include "tessel/sector_calls.h"
#include "tessel/sector_io.h"
#include "tessel/slot_checks.h"
#include "tessel/texts.h"

#include "dos/console.h"
#include "dos/program.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace tessel {
namespace {

constexpr std::size_t stored_name_length = 8;

// Whoever holds a cluster: a directory the repack writes, or the entry of another chain. Both
// are named by the directory they are in or are (an index into Walk::paths) and a stored name.
struct Owner {
    bool written_directory = false;
    std::size_t directory = 0;
    std::array<std::uint8_t, entry_name_length> name{};
};

struct Child {
    std::array<std::uint8_t, entry_name_length> name{};
    std::uint32_t first_cluster = 0;
    std::string long_name{};
};

constexpr std::size_t not_planned = static_cast<std::size_t>(-1);

struct Walk {
    TesselRun& run;
    TreePlan& plan;
    const Selection& selection;
    std::uint32_t last = 0;
    std::uint32_t volume_sectors = 0;
    std::vector<std::string> paths{};        // every directory looked at
    std::vector<std::vector<DirectoryName>> names{};  // per path: its names from the root down
    std::vector<std::uint32_t> owner{};      // per cluster: 1 + index into owners, 0 for none
    std::vector<Owner> owners{};
    std::vector<std::uint32_t> chain_mark{};  // per cluster: the chain that passed last
    std::vector<bool> looked_into{};          // per cluster: a directory starting there was looked into
    std::uint32_t chain_id = 0;
    std::vector<std::uint8_t> image{};       // the directory as read
    std::vector<std::uint8_t> scratch{};     // the same, compacted by the scan
    // Past the directory the repack refuses as too large nothing is written: from there on the
    // walk only finds out who holds which cluster.
    bool past_refusal = false;
    std::vector<DirectoryName> too_large_names{};  // that directory's names from the root down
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
    const std::string& directory = walk.paths[owner.directory];
    return owner.written_directory ? directory : child_path(directory, owner.name);
}

bool in_volume(const Walk& walk, std::uint32_t cluster)
{
    return cluster >= first_data_cluster && cluster <= walk.last;
}

// Records that owners[id - 1] holds cluster. Two other chains may share one: that is no harm
// the repack can do. A written directory's cluster held twice is refused. False when the
// cluster was another chain's already, so that a chain need not be followed twice from there.
bool claim(Walk& walk, std::uint32_t cluster, std::uint32_t id)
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
    refuse(tree_shared_clusters_format, owner_path(walk, directory), owner_path(walk, other));
}

std::uint32_t add_owner(Walk& walk, Owner owner)
{
    walk.owners.push_back(owner);
    return static_cast<std::uint32_t>(walk.owners.size());
}

// How far a chain was followed: its clusters, and whether it ended on an end mark with none of
// them another chain's.
struct ClaimedChain {
    std::uint32_t clusters = 0;
    bool whole = false;
};

// The chain of an entry the repack does not write: a file's, or a directory's it does not
// enter. Followed up to its end or to where it stops being a chain; its damage is not the
// repack's concern, only whom it runs into.
ClaimedChain claim_other_chain(Walk& walk, std::size_t directory,
                               std::span<const std::uint8_t, entry_name_length> name, std::uint32_t cluster)
{
    ClaimedChain chain;
    if (!in_volume(walk, cluster))
        return chain;
    Owner owner;
    owner.directory = directory;
    std::ranges::copy(name, owner.name.begin());
    std::uint32_t id = add_owner(walk, owner);
    ++walk.chain_id;
    while (in_volume(walk, cluster) && walk.chain_mark[cluster] != walk.chain_id) {
        walk.chain_mark[cluster] = walk.chain_id;
        if (!claim(walk, cluster, id))
            return chain;
        ++chain.clusters;
        cluster = next_cluster(walk.run, cluster);
    }
    chain.whole = ends_chain(walk.run.layout, cluster);
    return chain;
}

// The subdirectory entries the repack's scan enters, in the order it meets them, found by the
// scan itself on a copy of the image, with the long names the copy holds before them; writes
// follows what the repack writes of the directory.
std::vector<Child> entered_children(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                    std::uint32_t& gap_slots, SectorWrites& writes)
{
    std::vector<Child> children;
    for (const EnteredEntry& entry : entered_subdirectories(image, place, gap_slots, writes)) {
        Child child;
        child.name = entry.name;
        child.first_cluster = entry.first_cluster;
        child.long_name = long_name_before(image, entry.slot, place.first_slot);
        children.push_back(child);
    }
    return children;
}

bool is_file(DirEntry entry)
{
    return (slot_attr(entry) & (attr_directory | attr_volume_label)) == 0;
}

// A file's whole chain that its size would not fill, or that is too short for it: the FAT or
// the boot sector's cluster size is not the one the file was written with.
void check_file_size(const Walk& walk, std::size_t directory, DirEntry entry, const ClaimedChain& chain)
{
    if (is_file(entry) && chain.whole &&
        !size_fills_chain(slot_file_size(entry), chain.clusters, static_cast<std::uint32_t>(cluster_bytes(walk.run.layout))))
        refuse(tree_file_size_format, child_path(walk.paths[directory], entry.bytes.first<entry_name_length>()));
}

// Every live entry up to the first never-used slot holds its chain, except the subdirectories
// the scan enters (those are claimed when they are walked) and the slots that hold none. The
// scan meets the subdirectory entries in slot order, so the entered ones are the first of them.
// Like the scan, this takes a never-used first slot for an ordinary one, not for the end.
// Returns the other directories among the entries, to be looked into.
std::vector<Child> claim_entries(Walk& walk, std::size_t directory, std::span<std::uint8_t> image,
                                 const DirectoryPlace& place, std::size_t entered)
{
    std::vector<Child> left_alone;
    std::uint32_t end = end_of_slots(image, place);
    for (std::uint32_t k = place.first_slot; k < end; ++k) {
        DirEntry entry = dir_slot(image, k);
        if (!slot_is_live(entry) || !slot_holds_chain(entry))
            continue;
        if (slot_attr(entry) == attr_directory && entered > 0) {
            --entered;
            continue;
        }
        Child child;
        std::ranges::copy(entry.bytes.first<entry_name_length>(), child.name.begin());
        child.first_cluster = slot_first_cluster(entry, place.fat_bits);
        ClaimedChain chain = claim_other_chain(walk, directory, child.name, child.first_cluster);
        check_file_size(walk, directory, entry, chain);
        if ((slot_attr(entry) & attr_directory) != 0)
            left_alone.push_back(child);
    }
    return left_alone;
}

// A directory the repack writes must not hold a short name twice: that is what a write torn by
// an earlier crash leaves, and repacking it would make the damage final.
void check_names_once(const Walk& walk, std::size_t directory, std::span<std::uint8_t> image,
                      const DirectoryPlace& place)
{
    std::optional<StoredName> twice = repeated_name(image, place);
    if (twice)
        refuse(tree_name_twice_format, walk.paths[directory], entry_name_text(*twice));
}

// A directory the run changes holds entries only: a slot whose short name fsck.fat calls bad is
// damage, or file data seen through a wrong cluster size, and moved it becomes the run's damage.
// One written back as it is (or not at all) is left to the run as before.
void check_short_names(const Walk& walk, std::size_t directory, std::span<std::uint8_t> image,
                       const DirectoryPlace& place, const DirectoryPlan& plan)
{
    if (!plan.written || plan.gap_slots == 0)
        return;
    if (std::uint32_t k = first_bad_name_slot(image, place); k != 0)
        refuse(tree_bad_name_format, walk.paths[directory], std::to_string(k));
}

// With changed sectors only: of the directory's sectors, in chain order, the ones the repack
// writes, in the order it first writes them; none when the selection leaves the directory
// unwritten. A run that writes every sector keeps them all.
void keep_written_sectors(const TesselRun& run, DirectoryPlan& directory, const SectorWrites& writes)
{
    if (!run.changed_sectors_only)
        return;
    std::vector<std::uint32_t> every = std::move(directory.sectors);
    directory.sectors.clear();
    if (!directory.written)
        return;
    for (std::size_t i : writes.sectors) {
        if (i < every.size())
            directory.sectors.push_back(every[i]);
    }
}

// The scan of a run without --any-fat knows no long names: where closing a gap would put slots
// that belong to no entry in front of another one, that entry would show their name. Refused.
void check_no_set_made(Walk& walk, std::size_t directory, std::span<std::uint8_t> image,
                       const DirectoryPlace& place)
{
    if (count_long_name_slots_in_sets(walk.scratch, place) > count_long_name_slots_in_sets(image, place))
        refuse(tree_orphaned_long_name_format, walk.paths[directory]);
}

void enter_child(Walk& walk, std::size_t parent, const Child& child, const WalkStep* path);
void look_into(Walk& walk, std::size_t parent, const Child& child, const WalkStep* path);

// The directory's image is in walk.image: its entries are claimed, and the subdirectories the
// scan enters are walked in turn, then the other directories among its entries. planned is its
// index in the plan, or not_planned for a directory the repack does not write.
void look_at_directory(Walk& walk, std::size_t directory, std::size_t planned, const DirectoryPlace& place)
{
    std::size_t bytes = std::size_t{place.slot_count} * dir_entry_size;
    std::span<std::uint8_t> image = std::span(walk.image).first(bytes);
    std::vector<Child> children;
    if (planned != not_planned) {
        check_names_once(walk, directory, image, place);
        DirectoryPlan& plan = walk.plan.directories[planned];
        for (const StoredName& name : mismatched_long_names(image, place))
            plan.long_name_mismatches.push_back(entry_name_text(name));
        plan.orphaned_long_name_slots = count_orphaned_long_name_slots(image, place);
        walk.scratch.assign(image.begin(), image.end());
        SectorWrites writes;
        if (walk.run.changed_sectors_only)
            writes = start_writes(image, walk.run.layout.bytes_per_sector);
        children = entered_children(walk.scratch, place, plan.gap_slots, writes);
        keep_written_sectors(walk.run, plan, writes);
        check_short_names(walk, directory, image, place, plan);
        if (!place.any_fat && plan.written && plan.orphaned_long_name_slots != 0)
            check_no_set_made(walk, directory, image, place);
    }
    std::vector<Child> left_alone = claim_entries(walk, directory, image, place, children.size());
    for (const Child& child : children)
        enter_child(walk, directory, child, place.path);
    for (const Child& child : left_alone)
        look_into(walk, directory, child, place.path);
}

std::uint32_t cluster_of_sector(const DiskLayout& layout, std::uint32_t sector)
{
    return (sector - layout.data_start) / layout.sectors_per_cluster + first_data_cluster;
}

bool inside_volume(const Walk& walk, const ClusterTable& table)
{
    for (std::uint32_t sector : table.cluster_sectors) {
        if (std::uint64_t{sector} + walk.run.layout.sectors_per_cluster > walk.volume_sectors)
            return false;
    }
    return true;
}

// Reads the directory's clusters into walk.image and walks it. One that does not begin with its
// "." and ".." is a file or a cluster marked directory, or lies where a wrong cluster size puts
// it: refused, or past the refusal only not looked into.
void read_and_look(Walk& walk, std::size_t directory, std::size_t planned, const ClusterTable& table,
                   const WalkStep& here)
{
    DirectoryPlace place = cluster_place(walk.run, table, first_subdirectory_slot);
    place.path = &here;
    read_directory_image(walk.run, place, walk.image, piece_count(place));
    // ".." names cluster 0 for the root, wherever the root lies.
    std::uint32_t parent_cluster = here.parent == nullptr || here.parent->first_cluster == walk.run.layout.root_cluster
                                       ? 0
                                       : here.parent->first_cluster;
    if (!begins_with_dot_entries(walk.image, here.first_cluster, parent_cluster, place.fat_bits)) {
        if (walk.past_refusal)
            return;
        // What some tools write for a subdirectory of a root held in clusters.
        std::uint32_t root_cluster = walk.run.layout.root_cluster;
        if (parent_cluster == 0 && root_cluster != 0 &&
            begins_with_dot_entries(walk.image, here.first_cluster, root_cluster, place.fat_bits))
            refuse(tree_dot_dot_root_format, walk.paths[directory]);
        refuse(tree_no_dot_entries_format, walk.paths[directory]);
    }
    look_at_directory(walk, directory, planned, place);
}

// A directory the repack does not write, its chain claimed already, looked into once for the
// chains its entries hold. Before the refusal, one whose entries cannot all be seen is refused
// like a directory the repack writes: a chain among them could run into one it writes. Past it,
// such a directory is only not looked into. One too large for the buffer is not looked into.
void look_into(Walk& walk, std::size_t parent, const Child& child, const WalkStep* path)
{
    std::uint32_t first = child.first_cluster;
    if (in_volume(walk, first)) {
        if (walk.looked_into[first])
            return;
        walk.looked_into[first] = true;
    }
    std::string here_path = child_path(walk.paths[parent], child.name);
    ClusterTable table;
    ChainStatus status = collect_chain(walk.run, first, table);
    if (status == ChainStatus::too_long || (status == ChainStatus::complete && !directory_fits(walk.run, table.cluster_count)))
        return;
    if (status == ChainStatus::damaged) {
        if (walk.past_refusal)
            return;
        refuse(tree_damaged_chain_format, here_path);
    }
    if (!inside_volume(walk, table)) {
        if (walk.past_refusal)
            return;
        refuse(tree_past_the_end_format, here_path);
    }
    walk.paths.push_back(here_path);
    walk.names.emplace_back();
    WalkStep here{first, path};
    read_and_look(walk, walk.paths.size() - 1, not_planned, table, here);
}

void enter_child(Walk& walk, std::size_t parent, const Child& child, const WalkStep* path)
{
    if (walk.past_refusal) {
        claim_other_chain(walk, parent, child.name, child.first_cluster);
        look_into(walk, parent, child, path);
        return;
    }
    const DiskLayout& layout = walk.run.layout;
    std::string here_path = child_path(walk.paths[parent], child.name);
    if (on_walk_path(path, child.first_cluster))
        refuse(tree_directory_loop_format, here_path);
    ClusterTable table;
    ChainStatus status = collect_chain(walk.run, child.first_cluster, table);
    if (status == ChainStatus::damaged)
        refuse(tree_damaged_chain_format, here_path);
    // The repack refuses this one itself, when it reaches it, and writes nothing after.
    if (status == ChainStatus::too_long || !directory_fits(walk.run, table.cluster_count)) {
        walk.past_refusal = true;
        walk.plan.too_large = here_path;
        walk.too_large_names = walk.names[parent];
        walk.too_large_names.push_back(DirectoryName{entry_name_text(child.name), child.long_name});
        claim_other_chain(walk, parent, child.name, child.first_cluster);
        return;
    }
    if (!first_fat_agrees(walk.run, child.first_cluster, table.cluster_count))
        refuse(tree_fats_differ_format, here_path);

    walk.paths.push_back(here_path);
    std::vector<DirectoryName> names = walk.names[parent];
    names.push_back(DirectoryName{entry_name_text(child.name), child.long_name});
    walk.names.push_back(names);
    std::size_t directory = walk.paths.size() - 1;
    std::size_t planned = walk.plan.directories.size();
    walk.plan.directories.push_back(DirectoryPlan{here_path, {}, 0, is_selected(walk.selection, names)});
    if (child.first_cluster < walk.run.skipped_directories.size())
        walk.run.skipped_directories[child.first_cluster] = !walk.plan.directories[planned].written;
    Owner owner;
    owner.written_directory = true;
    owner.directory = directory;
    std::uint32_t id = add_owner(walk, owner);
    for (std::uint32_t first : table.cluster_sectors)
        claim(walk, cluster_of_sector(layout, first), id);
    walk.plan.directories[planned].sectors =
        directory_sectors(layout, cluster_place(walk.run, table, first_subdirectory_slot));
    if (!inside_volume(walk, table))
        refuse(tree_past_the_end_format, here_path);
    WalkStep here{child.first_cluster, path};
    read_and_look(walk, directory, planned, table, here);
}


// A root held in clusters: they are the root's alone and lie inside the volume, and the root is
// on the path of every directory below it.
void claim_root_clusters(Walk& walk, DirectoryPlace& place, const WalkStep& root_step)
{
    Owner owner;
    owner.written_directory = true;
    std::uint32_t id = add_owner(walk, owner);
    for (std::uint32_t first : place.clusters->cluster_sectors)
        claim(walk, cluster_of_sector(walk.run.layout, first), id);
    if (!inside_volume(walk, *place.clusters))
        refuse(tree_past_the_end_format, walk.paths[0]);
    if (!first_fat_agrees(walk.run, root_step.first_cluster, place.clusters->cluster_count))
        refuse(tree_fats_differ_format, walk.paths[0]);
    walk.looked_into[root_step.first_cluster] = true;
    place.path = &root_step;
}

bool names_walked_directory(const Walk& walk, const DirectoryWords& dir)
{
    return std::ranges::any_of(walk.names, [&](const std::vector<DirectoryName>& names) { return names_directory(dir, names); });
}

// Whether a DIR the walk did not find could lie in or after the directory too large to take:
// past it no directory's names are known. One that leaves that directory's path for a directory
// walked before it does not exist: that one was walked whole.
bool could_lie_past_refusal(const Walk& walk, const DirectoryWords& dir)
{
    auto first_words = [&](std::size_t n) { return DirectoryWords(dir.begin(), dir.begin() + static_cast<std::ptrdiff_t>(n)); };
    const std::vector<DirectoryName>& big = walk.too_large_names;
    std::size_t common = 0;
    while (common < dir.size() && common < big.size() && names_directory(first_words(common + 1), std::span(big).first(common + 1)))
        ++common;
    if (common == big.size())
        return true;
    if (common == dir.size())
        return false;  // one of its ancestors, walked
    return !names_walked_directory(walk, first_words(common + 1));
}

// A DIR of the selection that names no directory the repack walks. The directory it refuses as
// too large counts as walked: the repack reaches it.
void refuse_missing(const Walk& walk, const std::vector<DirectoryWords>& dirs)
{
    for (const DirectoryWords& dir : dirs) {
        bool too_large = walk.past_refusal && names_directory(dir, walk.too_large_names);
        if (names_walked_directory(walk, dir) || too_large)
            continue;
        std::string text;
        for (const std::string& word : dir)
            text += "\\" + word;
        if (text.empty())
            text = "\\";
        if (walk.past_refusal && could_lie_past_refusal(walk, dir))
            refuse(tree_not_found_past_format, text, walk.plan.too_large);
        refuse(tree_no_such_directory_format, text);
    }
}

}  // namespace

void check_tree(TesselRun& run, TreePlan& plan, const Selection& selection)
{
    const DiskLayout& layout = run.layout;
    plan = TreePlan{};
    Walk walk{run, plan, selection};
    walk.last = last_cluster(layout);
    walk.volume_sectors = count_volume_sectors(run);
    std::size_t clusters = walk.last < first_data_cluster ? first_data_cluster : walk.last + std::size_t{1};
    walk.owner.assign(clusters, 0);
    walk.chain_mark.assign(clusters, 0);
    walk.looked_into.assign(clusters, false);
    run.skipped_directories.assign(clusters, false);

    DirectoryPlace place = root_place(run);
    DirectoryPlan root{"\\", directory_sectors(layout, place), 0, is_selected(selection, {})};
    // No directory starts at cluster 0: its entry stands for the root.
    run.skipped_directories[0] = !root.written;
    plan.directories.push_back(root);
    walk.image.assign(run.dir_buffer.begin(), run.dir_buffer.begin() + static_cast<std::ptrdiff_t>(image_bytes(layout, place)));

    walk.paths.push_back(root.path);
    walk.names.emplace_back();
    WalkStep root_step{layout.root_cluster, nullptr};
    if (place.clusters != nullptr)
        claim_root_clusters(walk, place, root_step);
    look_at_directory(walk, 0, 0, place);
    for (const auto* dirs : {&selection.only, &selection.below, &selection.skip, &selection.skip_below})
        refuse_missing(walk, *dirs);
}

}  // namespace tessel
