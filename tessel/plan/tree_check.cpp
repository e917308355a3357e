// The read-only pass: the same walk as the repack, on copies, following the chain of every entry
// it meets. A cluster the repack would write must belong to that directory's chain alone. The
// directories the repack leaves as they are (hidden or system ones, and all below them) are
// looked into as well, for the chains their entries hold.
#include "tessel/plan/tree_check.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/directory_form.h"
#include "tessel/limits.h"
#include "tessel/plan/cluster_ledger.h"
#include "tessel/plan/selection.h"
#include "tessel/texts.h"
#include "tessel/undo/checksum.h"
#include "tessel/undo/undo_making.h"
#include "tessel/volume/fat.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/sector_calls.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/program.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

namespace tessel {
namespace {

// Whoever holds a cluster: a directory the repack writes, or the entry of another chain. Both
// are named by the directory they are in or are (an index into Walk::directories) and an
// entry's name; the root's own tables by their own.
struct Owner {
    bool written_directory = false;
    std::size_t directory = 0;
    EntryName name{};
    const char* table = nullptr;
};

constexpr std::size_t not_planned = static_cast<std::size_t>(-1);
// No directory to walk: one not looked into, or one the repack refuses.
constexpr std::size_t no_directory = static_cast<std::size_t>(-1);

// A directory looked at, named by its parent and its own entry: a path is made only for a
// message, so that a deep tree costs memory in proportion to its directories.
struct WalkedDirectory {
    std::uint32_t parent = 0;  // the root is its own parent
    std::uint32_t depth = 0;   // the root's is 0
    EntryName name{};
    bool planned = false;            // the repack walks it, so that a DIR of the selection can name it
    std::uint32_t planned_index = 0;  // then its index in the plan
};

struct Walk {
    TesselRun& run;
    TreePlan& plan;
    const Selection& selection;
    std::uint32_t last = 0;
    std::uint32_t volume_sectors = 0;
    std::vector<WalkedDirectory> directories{};  // every directory looked at
    // Per directory looked at, its long name, kept only for a selection to match.
    std::vector<std::string> long_names{};
    // The sectors of each directory are listed in the plan (the undo file needs them).
    bool list_sectors = true;
    ClusterLedger ledger{};
    std::unordered_set<std::uint32_t> looked_into{};  // first clusters of directories looked into
    std::vector<std::uint8_t> image{};       // the directory as read
    std::vector<std::uint8_t> as_read{};     // a copy of the image as read, to follow the writes
    // Past the directory the repack refuses as too large nothing is written: from there on the
    // walk only finds out who holds which cluster.
    bool past_refusal = false;
    std::vector<DirectoryName> too_large_names{};  // that directory's names from the root down
    // The second walk, after two chains met: the cluster whose first holder it names; 0 for none.
    std::uint32_t sought_cluster = 0;
    bool utf8 = false;  // names that need it are shown in UTF-8
    // The undo file the records go to as the walk reaches them; without one, the plan keeps them.
    UndoStream* undo = nullptr;
};

// A written directory's cluster that another chain holds as well, found by the first walk with
// the chain that came second; the second walk finds the one that came first.
struct SharedCluster {
    std::uint32_t cluster = 0;
    bool written_directory = false;
    std::string path;
};

[[noreturn]] void refuse(const char* message, const std::string& path, const std::string& other = {})
{
    dos::console_printf(message, path.c_str(), other.c_str());
    dos::exit_program(1);
}

// An entry's name as a path shows it.
std::string name_text(const Walk& walk, const EntryName& name)
{
    return name_in_path(walk.run.format, name, walk.utf8);
}

std::string child_path(const Walk& walk, const std::string& parent, const EntryName& name)
{
    return (parent == "\\" ? parent : parent + "\\") + name_text(walk, name);
}

std::string path_of(const Walk& walk, std::size_t directory)
{
    std::vector<std::size_t> steps;
    for (std::size_t d = directory; d != 0; d = walk.directories[d].parent)
        steps.push_back(d);
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        path += "\\" + name_text(walk, walk.directories[*step].name);
    return path.empty() ? "\\" : path;
}

// The names of a directory's path from the root down, as the selection matches them.
std::vector<DirectoryName> names_of(const Walk& walk, std::size_t directory)
{
    std::vector<DirectoryName> names;
    for (std::size_t d = directory; d != 0; d = walk.directories[d].parent)
        names.push_back(name_to_match(walk.run.format, walk.directories[d].name,
                                      d < walk.long_names.size() ? walk.long_names[d] : std::string()));
    std::ranges::reverse(names);
    return names;
}

bool selects_every_directory(const Selection& selection)
{
    return selection.only.empty() && selection.below.empty() && selection.skip.empty() &&
           selection.skip_below.empty();
}

// Names match as the format's case table, where it has one, says case is.
bool selected(const Walk& walk, std::span<const DirectoryName> path)
{
    const UpcaseTable* upcase = case_table(walk.run);
    return upcase != nullptr ? is_selected(walk.selection, path, *upcase) : is_selected(walk.selection, path);
}

bool names(const Walk& walk, const DirectoryWords& dir, std::span<const DirectoryName> path)
{
    const UpcaseTable* upcase = case_table(walk.run);
    return upcase != nullptr ? names_directory(dir, path, *upcase) : names_directory(dir, path);
}

std::string owner_path(const Walk& walk, const Owner& owner)
{
    if (owner.table != nullptr)
        return owner.table;
    std::string directory = path_of(walk, owner.directory);
    return owner.written_directory ? directory : child_path(walk, directory, owner.name);
}

// Records that owner holds cluster. Two other chains may share one: that is no harm the repack
// can do. A written directory's cluster held twice is refused, once a second walk has named who
// held it first. False when the cluster was another chain's already, so that a chain need not
// be followed twice from there; a chain that comes back to its own cluster stops there too.
bool claim(Walk& walk, std::uint32_t cluster, const Owner& owner)
{
    ClusterHolder holder = holder_of(walk.ledger, cluster);
    if (holder == ClusterHolder::none) {
        record_holder(walk.ledger, cluster,
                      owner.written_directory ? ClusterHolder::written_directory : ClusterHolder::other_chain);
        if (cluster == walk.sought_cluster)
            throw SharedCluster{cluster, owner.written_directory, owner_path(walk, owner)};
        return true;
    }
    if (!owner.written_directory && holder == ClusterHolder::other_chain)
        return false;
    throw SharedCluster{cluster, owner.written_directory, owner_path(walk, owner)};
}

// How far a chain was followed: its clusters, and whether it ended on an end mark with none of
// them another chain's.
struct ClaimedChain {
    std::uint32_t clusters = 0;
    bool whole = false;
};

// The chain of an entry the repack does not write: a file's, or a directory's it does not
// enter. Followed as far as it goes without a fault; its damage is not the repack's concern,
// only whom it runs into. A file whose size does not agree with its whole chain is refused.
void claim_other_chain(Walk& walk, std::size_t directory, const ChainEntry& entry)
{
    Owner owner;
    owner.directory = directory;
    owner.name = entry.name;
    HeldClusters held = start_held_clusters(walk.run, entry);
    std::uint32_t clusters = 0;
    for (std::uint32_t cluster = 0; next_held_cluster(walk.run, held, cluster); ++clusters) {
        if (!claim(walk, cluster, owner))
            return;
    }
    if (!size_agrees(walk.run, entry, held, clusters))
        refuse(tree_file_size_format, child_path(walk, path_of(walk, directory), entry.name));
}

// Every entry that holds a chain claims it, except the subdirectories the compaction enters
// (those are claimed when they are walked). Returns the other directories among the entries, to
// be looked into.
std::vector<ChainEntry> claim_entries(Walk& walk, std::size_t directory, std::span<std::uint8_t> image,
                                      const DirectoryPlace& place, std::size_t entered)
{
    std::vector<ChainEntry> left_alone;
    for (ChainEntry& entry : chain_entries(image, place, entered)) {
        claim_other_chain(walk, directory, entry);
        if (entry.subdirectory)
            left_alone.push_back(std::move(entry));
    }
    return left_alone;
}

// With changed sectors only: of the directory's sectors, in chain order, the ones the repack
// writes, in the order it first writes them; none when the selection leaves the directory
// unwritten. A run that writes every sector keeps them all.
void keep_written_sectors(const Walk& walk, DirectoryPlan& directory, const SectorWrites& writes)
{
    if (!walk.run.changed_sectors_only || !walk.list_sectors)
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

// A directory's undo records, in the order the repack first writes their sectors, each with the
// write of the directory that first sends it; they join the plan as the walk reaches that write.
struct PendingRecords {
    std::vector<UndoRecord> records{};
    std::vector<std::uint32_t> first_write{};
    std::size_t next = 0;
};

// The sectors the repack writes, their old contents taken from the image as read. A sector
// written back as it was needs only the checksum of what it keeps.
PendingRecords pending_records(const Walk& walk, const DirectoryPlan& directory, SectorWrites& writes)
{
    PendingRecords pending;
    if (!walk.list_sectors || !directory.written)
        return pending;
    const std::vector<std::uint32_t>& every = directory.sectors;
    std::size_t size = writes.sector_size;
    for (std::size_t e = 0; e < writes.sectors.size(); ++e) {
        std::size_t i = writes.sectors[e];
        std::span<const std::uint8_t> old = writes.as_read.subspan(i * size, size);
        UndoRecord record{every.at(i), {}, std::move(writes.checksums[e])};
        if (record.new_checksums.size() != 1 || record.new_checksums[0] != crc32(old))
            record.old_contents.assign(old.begin(), old.end());
        pending.records.push_back(std::move(record));
        pending.first_write.push_back(writes.first_write[e]);
    }
    return pending;
}

// The records of the directory's writes up to write `write`, unless the repack stops before it.
void take_records(Walk& walk, PendingRecords& pending, std::size_t write)
{
    for (; pending.next < pending.records.size() && pending.first_write[pending.next] <= write; ++pending.next) {
        if (walk.past_refusal)
            continue;
        if (walk.undo != nullptr)
            append_undo_record(walk.run, *walk.undo, pending.records[pending.next]);
        else
            walk.plan.undo_records.push_back(std::move(pending.records[pending.next]));
    }
}

void enter_child(Walk& walk, std::size_t parent, const ChainEntry& child, const WalkStep* path);
void look_into(Walk& walk, std::size_t parent, const ChainEntry& child, const WalkStep* path);

std::span<std::uint8_t> image_of(Walk& walk, const DirectoryPlace& place)
{
    return std::span(walk.image).first(std::size_t{place.slot_count} * dir_entry_size);
}

// A directory the repack writes: its entries checked, its plan made, and the subdirectories its
// compaction enters, found by the compaction itself, on the image as the repack will. The writes
// are followed on a copy as read, only when the plan lists the sectors written.
std::vector<ChainEntry> plan_directory(Walk& walk, std::size_t directory, std::size_t planned,
                                       const DirectoryPlace& place, PendingRecords& pending)
{
    std::span<std::uint8_t> image = image_of(walk, place);
    DirectoryPlan& plan = walk.plan.directories[planned];
    EntriesAsRead as_read = check_entries_as_read(image, place, plan.written);
    if (as_read.refusal.format != nullptr)
        refuse(as_read.refusal.format, path_of(walk, directory), as_read.refusal.argument);
    plan.long_name_mismatches = std::move(as_read.long_name_mismatches);
    plan.orphaned_long_name_slots = as_read.orphaned_long_name_slots;
    plan.checksum = crc32(walk.image);
    SectorWrites writes;
    if (walk.list_sectors && plan.written) {
        walk.as_read = walk.image;
        writes = start_writes(walk.as_read, walk.run.layout.bytes_per_sector, !walk.run.changed_sectors_only);
    }
    std::vector<ChainEntry> children = entered_with_long_names(image, place, plan.gap_slots, writes);
    pending = pending_records(walk, plan, writes);
    keep_written_sectors(walk, plan, writes);
    FormRefusal compacted = refusal_after_compaction(image, place, as_read, plan.written, plan.gap_slots);
    if (compacted.format != nullptr)
        refuse(compacted.format, path_of(walk, directory), compacted.argument);
    return children;
}

// The directory's image is in walk.image: its entries are claimed, and the subdirectories the
// compaction enters are walked in turn, then the other directories among its entries. planned is its
// index in the plan, or not_planned for a directory the repack does not write. The entries of a
// planned one are claimed as the compaction leaves them: the same in the same order, closer
// together. The walk recurses through here: what a level
// keeps on the stack is kept small (most_directory_depth).
void look_at_directory(Walk& walk, std::size_t directory, std::size_t planned, const DirectoryPlace& place)
{
    std::vector<ChainEntry> children;
    PendingRecords pending;
    if (planned != not_planned)
        children = plan_directory(walk, directory, planned, place, pending);
    std::vector<ChainEntry> left_alone = claim_entries(walk, directory, image_of(walk, place), place, children.size());
    // The repack writes the directory before each descent and at its end.
    for (std::size_t k = 0; k < children.size(); ++k) {
        take_records(walk, pending, k);
        enter_child(walk, directory, children[k], place.path);
    }
    take_records(walk, pending, children.size());
    for (const ChainEntry& child : left_alone)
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

// Reads the directory's clusters into walk.image. One whose entries earn a refusal when read (one
// without its "." and "..", say: a file or a cluster marked directory, or one where a wrong
// cluster size puts it) is refused, or past the refusal only not looked into (false).
bool read_directory_at(Walk& walk, std::size_t directory, const DirectoryPlace& place)
{
    read_directory_image(walk.run, place, walk.image, piece_count(place));
    const char* refusal = refusal_when_read(walk.image, place, walk.run.layout.root_cluster);
    if (refusal == nullptr)
        return true;
    if (walk.past_refusal)
        return false;
    refuse(refusal, path_of(walk, directory));
}

// Reads the directory's clusters and walks it.
void read_and_look(Walk& walk, std::size_t directory, std::size_t planned, const ClusterTable& table,
                   const WalkStep& here)
{
    DirectoryPlace place = cluster_place(walk.run, table, first_subdirectory_slot);
    place.path = &here;
    if (read_directory_at(walk, directory, place))
        look_at_directory(walk, directory, planned, place);
}

// A directory below parent, named by its entry, added to those looked at.
std::size_t add_directory(Walk& walk, std::size_t parent, const ChainEntry& child, bool planned)
{
    WalkedDirectory directory;
    directory.parent = static_cast<std::uint32_t>(parent);
    directory.depth = walk.directories[parent].depth + 1;
    directory.name = child.name;
    directory.planned = planned;
    walk.directories.push_back(directory);
    if (!selects_every_directory(walk.selection)) {
        walk.long_names.resize(walk.directories.size());
        walk.long_names.back() = child.long_name;
    }
    return walk.directories.size() - 1;
}

// Each walk goes down the tree by recursion, a few frames a level: a tree deeper than the run
// takes is refused before the stack can run out, whether the repack would enter it or not.
void check_depth(const Walk& walk, std::size_t parent, const ChainEntry& child)
{
    if (walk.directories[parent].depth >= most_directory_depth)
        refuse(tree_too_deep_format, child_path(walk, path_of(walk, parent), child.name));
}

// A directory the repack does not write, its chain claimed already, looked into once for the
// chains its entries hold. Before the refusal, one whose entries cannot all be seen is refused
// like a directory the repack writes: a chain among them could run into one it writes. Past it,
// such a directory is only not looked into. One too large for the buffer is not looked into.
// Gives the directory's index, or no_directory when it is not looked into; table holds its chain.
std::size_t take_looked_into(Walk& walk, std::size_t parent, const ChainEntry& child, ClusterTable& table)
{
    std::uint32_t first = child.first_cluster;
    if (cluster_in_volume(first, walk.last) && !walk.looked_into.insert(first).second)
        return no_directory;
    check_depth(walk, parent, child);
    SubdirectoryClusters found = subdirectory_clusters(walk.run, child, table);
    if (found.too_large)
        return no_directory;
    if (found.fault != nullptr) {
        if (walk.past_refusal)
            return no_directory;
        refuse(found.fault, child_path(walk, path_of(walk, parent), child.name));
    }
    if (!inside_volume(walk, table)) {
        if (walk.past_refusal)
            return no_directory;
        refuse(tree_past_the_end_format, child_path(walk, path_of(walk, parent), child.name));
    }
    return add_directory(walk, parent, child, false);
}

void look_into(Walk& walk, std::size_t parent, const ChainEntry& child, const WalkStep* path)
{
    ClusterTable table;
    std::size_t directory = take_looked_into(walk, parent, child, table);
    if (directory == no_directory)
        return;
    WalkStep here{child.first_cluster, path};
    read_and_look(walk, directory, not_planned, table, here);
}

// A subdirectory the compaction enters: refused when the repack could not write it safely, else
// planned and its clusters claimed. Gives its index among the directories walked, or
// no_directory for one the repack will refuse as too large; table holds its chain.
std::size_t take_entered(Walk& walk, std::size_t parent, const ChainEntry& child, const WalkStep* path,
                         ClusterTable& table)
{
    const DiskLayout& layout = walk.run.layout;
    if (on_walk_path(path, child.first_cluster))
        refuse(tree_directory_loop_format, child_path(walk, path_of(walk, parent), child.name));
    check_depth(walk, parent, child);
    SubdirectoryClusters found = subdirectory_clusters(walk.run, child, table);
    if (found.fault != nullptr)
        refuse(found.fault, child_path(walk, path_of(walk, parent), child.name));
    // The repack refuses this one itself, when it reaches it, and writes nothing after.
    if (found.too_large) {
        walk.past_refusal = true;
        walk.plan.too_large = child_path(walk, path_of(walk, parent), child.name);
        walk.too_large_names = names_of(walk, parent);
        walk.too_large_names.push_back(name_to_match(walk.run.format, child.name, child.long_name));
        // What the repack reads of it before it refuses: the clusters of a chain that ends.
        walk.plan.too_large_clusters = found.complete ? table : ClusterTable{};
        claim_other_chain(walk, parent, child);
        return no_directory;
    }
    if (!fats_agree(walk.run, child.first_cluster, table.cluster_count))
        refuse(tree_fats_differ_format, child_path(walk, path_of(walk, parent), child.name));

    std::size_t directory = add_directory(walk, parent, child, true);
    std::size_t planned = walk.plan.directories.size();
    DirectoryPlan entered{.parent = walk.directories[parent].planned_index, .name = name_text(walk, child.name)};
    entered.written = selects_every_directory(walk.selection) || selected(walk, names_of(walk, directory));
    walk.plan.directories.push_back(std::move(entered));
    walk.directories[directory].planned_index = static_cast<std::uint32_t>(planned);
    Owner owner;
    owner.written_directory = true;
    owner.directory = directory;
    for (std::uint32_t first : table.cluster_sectors)
        claim(walk, cluster_of_sector(layout, first), owner);
    walk.plan.directories[planned].clusters = table;
    if (walk.list_sectors)
        walk.plan.directories[planned].sectors =
            directory_sectors(layout, cluster_place(walk.run, table, first_subdirectory_slot));
    if (!inside_volume(walk, table))
        refuse(tree_past_the_end_format, path_of(walk, directory));
    return directory;
}

void enter_child(Walk& walk, std::size_t parent, const ChainEntry& child, const WalkStep* path)
{
    if (walk.past_refusal) {
        claim_other_chain(walk, parent, child);
        look_into(walk, parent, child, path);
        return;
    }
    ClusterTable table;
    std::size_t directory = take_entered(walk, parent, child, path, table);
    if (directory == no_directory)
        return;
    WalkStep here{child.first_cluster, path};
    read_and_look(walk, directory, walk.directories[directory].planned_index, table, here);
}

// A root held in clusters: they are the root's alone and lie inside the volume, and the root is
// on the path of every directory below it.
void claim_root_clusters(Walk& walk, DirectoryPlace& place, const WalkStep& root_step)
{
    Owner owner;
    owner.written_directory = true;
    for (std::uint32_t first : place.clusters->cluster_sectors)
        claim(walk, cluster_of_sector(walk.run.layout, first), owner);
    if (!inside_volume(walk, *place.clusters))
        refuse(tree_past_the_end_format, path_of(walk, 0));
    if (!fats_agree(walk.run, root_step.first_cluster, place.clusters->cluster_count))
        refuse(tree_fats_differ_format, path_of(walk, 0));
    walk.looked_into.insert(root_step.first_cluster);
    place.path = &root_step;
}

// The clusters of the root's own tables are theirs alone, named as they are in a refusal.
void claim_root_tables(Walk& walk)
{
    for (const RootTable& table : root_tables(walk.run)) {
        Owner owner;
        owner.table = table.name;
        for (std::uint32_t cluster : table.clusters)
            claim(walk, cluster, owner);
    }
}

// Only the directories the repack walks have names to match; the root is among them.
bool names_walked_directory(const Walk& walk, const DirectoryWords& dir)
{
    for (std::size_t d = 0; d < walk.directories.size(); ++d) {
        const WalkedDirectory& directory = walk.directories[d];
        if (directory.planned && directory.depth == dir.size() && names(walk, dir, names_of(walk, d)))
            return true;
    }
    return false;
}

// Whether a DIR the walk did not find could lie in or after the directory too large to take:
// past it no directory's names are known. One that leaves that directory's path for a directory
// walked before it does not exist: that one was walked whole.
bool could_lie_past_refusal(const Walk& walk, const DirectoryWords& dir)
{
    auto first_words = [&](std::size_t n) { return DirectoryWords(dir.begin(), dir.begin() + static_cast<std::ptrdiff_t>(n)); };
    const std::vector<DirectoryName>& big = walk.too_large_names;
    std::size_t common = 0;
    while (common < dir.size() && common < big.size() && names(walk, first_words(common + 1), std::span(big).first(common + 1)))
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
        bool too_large = walk.past_refusal && names(walk, dir, walk.too_large_names);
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

// The walk from the root; a written directory's cluster found held twice ends it.
void walk_tree(Walk& walk)
{
    TesselRun& run = walk.run;
    const DiskLayout& layout = run.layout;
    walk.last = last_cluster(layout);
    walk.volume_sectors = count_volume_sectors(run);
    std::size_t clusters = walk.last < first_data_cluster ? first_data_cluster : walk.last + std::size_t{1};
    start_ledger(walk.ledger, clusters);

    DirectoryPlace place = root_place(run);
    DirectoryPlan root;
    if (walk.list_sectors)
        root.sectors = directory_sectors(layout, place);
    root.written = selected(walk, {});
    walk.plan.directories.push_back(root);
    walk.image.assign(run.dir_buffer.begin(), run.dir_buffer.begin() + static_cast<std::ptrdiff_t>(image_bytes(layout, place)));

    WalkedDirectory root_directory;
    root_directory.planned = true;
    walk.directories.push_back(root_directory);
    WalkStep root_step{layout.root_cluster, nullptr};
    claim_root_tables(walk);
    if (const char* refusal = refusal_when_read(walk.image, place, layout.root_cluster))
        refuse(refusal, path_of(walk, 0));
    if (place.clusters != nullptr)
        claim_root_clusters(walk, place, root_step);
    look_at_directory(walk, 0, 0, place);
}

// After the first walk found a written directory's cluster held by a second chain: the walk
// again, up to the chain that held the cluster first, for the message that names both.
[[noreturn]] void refuse_shared(TesselRun& run, const Selection& selection, const SharedCluster& second)
{
    TreePlan plan;
    Walk walk{run, plan, selection};
    walk.list_sectors = false;
    walk.utf8 = dos::console_shows_utf8();
    walk.sought_cluster = second.cluster;
    SharedCluster first;
    try {
        walk_tree(walk);
    } catch (const SharedCluster& found) {
        first = found;
    }
    const SharedCluster& directory = second.written_directory ? second : first;
    const SharedCluster& other = second.written_directory ? first : second;
    refuse(shared_clusters_format(run.format), directory.path, other.path);
}

}  // namespace

std::string directory_path(const TreePlan& plan, std::size_t index)
{
    std::vector<std::size_t> steps;
    for (std::size_t d = index; d != 0; d = plan.directories[d].parent)
        steps.push_back(d);
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        path += "\\" + plan.directories[*step].name;
    return path.empty() ? "\\" : path;
}

void check_tree(TesselRun& run, TreePlan& plan, const Selection& selection, bool list_sectors, UndoStream* undo)
{
    plan = TreePlan{};
    Walk walk{run, plan, selection};
    walk.list_sectors = list_sectors;
    walk.undo = undo;
    walk.utf8 = dos::console_shows_utf8();
    try {
        walk_tree(walk);
    } catch (const SharedCluster& second) {
        refuse_shared(run, selection, second);
    }
    for (const auto* dirs : {&selection.only, &selection.below, &selection.skip, &selection.skip_below})
        refuse_missing(walk, *dirs);
}

}  // namespace tessel
