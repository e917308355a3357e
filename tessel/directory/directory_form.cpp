// The directory in the form of its format. FAT's scan stops at each subdirectory entry it
// enters, having compacted the slots before it; exFAT's sets are all moved at the first step,
// and the steps after it only stop at each subdirectory in turn.
#include "tessel/directory/directory_form.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/exfat_entries.h"
#include "tessel/directory/exfat_names.h"
#include "tessel/directory/exfat_refusals.h"
#include "tessel/directory/long_name_sets.h"
#include "tessel/directory/slot_checks.h"
#include "tessel/texts.h"
#include "tessel/volume/fat.h"
#include "tessel/write/dir_geometry.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tessel {
namespace {

std::size_t image_size(const DirectoryPlace& place)
{
    return std::size_t{place.slot_count} * dir_entry_size;
}

// The entries not in use that stand before the last set in use: those the compaction moves the
// sets over.
std::uint32_t exfat_gaps(const ExfatDirectoryEntries& entries)
{
    if (entries.sets.empty())
        return 0;
    std::uint32_t in_use = 0;
    for (const ExfatEntrySet& set : entries.sets)
        in_use += set.entries;
    return entries.sets.back().first + entries.sets.back().entries - in_use;
}

constexpr std::size_t stored_name_length = 8;

// "NAME.EXT" from the 11 stored characters, without the padding.
std::string stored_name_text(std::span<const std::uint8_t, entry_name_length> stored)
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

bool is_file(DirEntry entry)
{
    return (slot_attr(entry) & (attr_directory | attr_volume_label)) == 0;
}

// FAT: every live entry up to the first never-used slot that holds a chain. The scan meets the
// subdirectory entries in slot order, so the entered ones are the first of them. Like the scan,
// this takes a never-used first slot for an ordinary one, not for the end.
std::vector<ChainEntry> fat_chain_entries(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                          std::size_t entered)
{
    std::vector<ChainEntry> found;
    std::uint32_t end = end_of_slots(image, place);
    for (std::uint32_t k = place.first_slot; k < end; ++k) {
        DirEntry entry = dir_slot(image, k);
        if (!slot_is_live(entry) || !slot_holds_chain(entry))
            continue;
        if (slot_attr(entry) == attr_directory && entered > 0) {
            --entered;
            continue;
        }
        ChainEntry held;
        std::ranges::copy(entry.bytes.first<entry_name_length>(), held.name.stored.begin());
        held.first_cluster = slot_first_cluster(entry, place.fat_bits);
        held.slot = k;
        held.subdirectory = (slot_attr(entry) & attr_directory) != 0;
        held.sized_file = is_file(entry);
        held.size = slot_file_size(entry);
        found.push_back(held);
    }
    return found;
}

// exFAT: each entry that holds clusters, the root's tables among them.
std::vector<ChainEntry> exfat_chain_entries(std::span<std::uint8_t> image, std::size_t entered)
{
    std::vector<ChainEntry> found;
    for (const ExfatHolder& holder : exfat_cluster_holders(image, read_exfat_entries(image))) {
        if (holder.directory && entered > 0) {
            --entered;
            continue;
        }
        ChainEntry held;
        held.name.utf16 = holder.name;
        held.first_cluster = holder.stream.first_cluster;
        held.slot = holder.entry;
        held.stream = holder.stream;
        held.subdirectory = holder.directory;
        found.push_back(held);
    }
    return found;
}

void compact_exfat_whole(std::span<std::uint8_t> image, Compaction& compaction)
{
    ExfatDirectoryEntries as_read = read_exfat_entries(image);
    compaction.gaps_closed = exfat_gaps(as_read);
    compaction.changed = compact_exfat_entries(image, as_read);
    compaction.children = exfat_compacted_subdirectories(image, read_exfat_entries(image));
    compaction.compacted = true;
}

}  // namespace

bool start_compaction(std::span<std::uint8_t> image, const DirectoryPlace& place, Compaction& compaction)
{
    compaction = Compaction{};
    compaction.format = place.format;
    switch (place.format) {
    case DirectoryFormat::fat:
        compaction.written = scan_start_written(place);
        return start_scan(image, place, compaction.scan);
    case DirectoryFormat::exfat:
        return place.slot_count != 0;
    }
    return false;
}

bool compact_to_subdirectory(std::span<std::uint8_t> image, const DirectoryPlace& place, Compaction& compaction)
{
    switch (compaction.format) {
    case DirectoryFormat::fat:
        return scan_to_subdirectory(image, place.slot_count, compaction.scan);
    case DirectoryFormat::exfat:
        if (!compaction.compacted)
            compact_exfat_whole(image.first(image_size(place)), compaction);
        return compaction.next_child < compaction.children.size();
    }
    return false;
}

ChainEntry stopped_at(std::span<std::uint8_t> image, const DirectoryPlace& place, const Compaction& compaction)
{
    ChainEntry found;
    found.subdirectory = true;
    switch (compaction.format) {
    case DirectoryFormat::fat: {
        DirEntry entry = dir_slot(image, compaction.scan.cursor);
        std::ranges::copy(entry.bytes.first<entry_name_length>(), found.name.stored.begin());
        found.first_cluster = slot_first_cluster(entry, place.fat_bits);
        found.slot = compaction.scan.cursor;
        break;
    }
    case DirectoryFormat::exfat: {
        const ExfatChildDirectory& child = compaction.children[compaction.next_child];
        found.name.utf16 = child.name;
        found.first_cluster = child.stream.first_cluster;
        found.slot = child.entry;
        found.stream = child.stream;
        break;
    }
    }
    return found;
}

bool compact_past_subdirectory(std::span<std::uint8_t> image, const DirectoryPlace& place, Compaction& compaction)
{
    switch (compaction.format) {
    case DirectoryFormat::fat:
        return scan_past_subdirectory(image, place.slot_count, compaction.scan);
    case DirectoryFormat::exfat:
        ++compaction.next_child;
        return compaction.next_child < compaction.children.size();
    }
    return false;
}

bool change_before_next_stop(std::span<std::uint8_t> image, const Compaction& compaction)
{
    switch (compaction.format) {
    case DirectoryFormat::fat:
        return gap_before_next_stop(image, compaction.scan);
    case DirectoryFormat::exfat:
        return !compaction.compacted;
    }
    return true;
}

std::size_t next_change_at(const Compaction& compaction)
{
    switch (compaction.format) {
    case DirectoryFormat::fat:
        return slot_offset(compaction.scan.cursor);
    case DirectoryFormat::exfat:
        return 0;
    }
    return 0;
}

std::size_t changed_from(const DirectoryPlace& place, const Compaction& compaction)
{
    switch (compaction.format) {
    case DirectoryFormat::fat:
        return slot_offset(first_changed_slot(compaction.scan, compaction.written, place.slot_count));
    case DirectoryFormat::exfat:
        return compaction.changed ? 0 : image_size(place);
    }
    return 0;
}

void note_write(Compaction& compaction)
{
    compaction.written = WrittenAt{compaction.scan.cursor, compaction.scan.gaps_closed};
    compaction.changed = false;
}

std::uint32_t gaps_closed(const Compaction& compaction)
{
    return compaction.format == DirectoryFormat::fat ? compaction.scan.gaps_closed : compaction.gaps_closed;
}

std::vector<ChainEntry> entered_subdirectories(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                               std::uint32_t& gaps, SectorWrites* writes)
{
    std::vector<ChainEntry> entries;
    Compaction compaction;
    gaps = 0;
    if (start_compaction(image, place, compaction)) {
        bool more = true;
        while (more && compact_to_subdirectory(image, place, compaction)) {
            if (writes != nullptr)
                record_write(*writes, image, changed_from(place, compaction));
            note_write(compaction);
            entries.push_back(stopped_at(image, place, compaction));
            more = compact_past_subdirectory(image, place, compaction);
        }
        gaps = gaps_closed(compaction);
    }
    if (writes != nullptr)
        record_write(*writes, image);
    return entries;
}

std::vector<ChainEntry> entered_with_long_names(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                                std::uint32_t& gaps, SectorWrites& writes)
{
    std::vector<ChainEntry> entries = entered_subdirectories(image, place, gaps, &writes);
    if (place.format == DirectoryFormat::fat) {
        for (ChainEntry& entry : entries)
            entry.long_name = long_name_before(image, entry.slot, place.first_slot);
    }
    return entries;
}

std::uint32_t first_entry_slot(DirectoryFormat format, std::uint32_t fat_first_slot)
{
    return format == DirectoryFormat::exfat ? 1 : fat_first_slot;
}

std::string name_in_path(DirectoryFormat format, const EntryName& name, bool utf8)
{
    return format == DirectoryFormat::exfat ? exfat_name_for_screen(name.utf16, utf8) : stored_name_text(name.stored);
}

std::string name_on_screen(DirectoryFormat format, const EntryName& name, bool utf8)
{
    if (format == DirectoryFormat::exfat)
        return exfat_name_for_screen(name.utf16, utf8);
    std::array<char, entry_name_length + 1> text{};
    std::ranges::copy(name.stored, text.begin());
    return text.data();
}

DirectoryName name_to_match(DirectoryFormat format, const EntryName& name, const std::string& long_name)
{
    if (format == DirectoryFormat::exfat)
        return DirectoryName{{}, {}, name.utf16};
    return DirectoryName{stored_name_text(name.stored), long_name};
}

const UpcaseTable* case_table(const TesselRun& run)
{
    return run.format == DirectoryFormat::exfat ? &run.upcase_table : nullptr;
}

const char* refusal_when_read(std::span<std::uint8_t> image, const DirectoryPlace& place, std::uint32_t root_cluster)
{
    if (place.format == DirectoryFormat::exfat)
        return exfat_set_fault_format(read_exfat_entries(image).problem.fault);
    if (place.path == nullptr)
        return nullptr;
    // ".." names cluster 0 for the root, wherever the root lies.
    const WalkStep& here = *place.path;
    std::uint32_t parent_cluster =
        here.parent == nullptr || here.parent->first_cluster == root_cluster ? 0 : here.parent->first_cluster;
    if (begins_with_dot_entries(image, here.first_cluster, parent_cluster, place.fat_bits))
        return nullptr;
    // What some tools write for a subdirectory of a root held in clusters.
    if (parent_cluster == 0 && root_cluster != 0 &&
        begins_with_dot_entries(image, here.first_cluster, root_cluster, place.fat_bits))
        return tree_dot_dot_root_format;
    return tree_no_dot_entries_format;
}

// FAT's slots are checked here; exFAT's sets were when the directory was read. A short name held
// twice is what a write torn by an earlier crash leaves, and repacking it would make the damage
// final. The scan of a run without --any-fat knows no long names: the long-name slots in sets
// are counted, for no set to be made by the gap closing.
EntriesAsRead check_entries_as_read(std::span<std::uint8_t> image, const DirectoryPlace& place, bool written)
{
    EntriesAsRead as_read;
    if (place.format != DirectoryFormat::fat)
        return as_read;
    if (std::optional<StoredName> twice = repeated_name(image, place)) {
        as_read.refusal = FormRefusal{tree_name_twice_format, stored_name_text(*twice)};
        return as_read;
    }
    for (const StoredName& name : mismatched_long_names(image, place))
        as_read.long_name_mismatches.push_back(stored_name_text(name));
    as_read.orphaned_long_name_slots = count_orphaned_long_name_slots(image, place);
    as_read.bad_name_slot = first_bad_name_slot(image, place);
    as_read.sets_to_keep = !place.any_fat && written && as_read.orphaned_long_name_slots != 0;
    if (as_read.sets_to_keep)
        as_read.in_sets_as_read = count_long_name_slots_in_sets(image, place);
    return as_read;
}

// A directory the run changes holds entries only: a slot whose short name fsck.fat calls bad is
// damage, or file data seen through a wrong cluster size, and moved it becomes the run's damage.
// One written back as it is (or not at all) is left to the run as before. Where closing a gap
// put slots that belong to no entry in front of another one, that entry would show their name.
FormRefusal refusal_after_compaction(std::span<std::uint8_t> compacted, const DirectoryPlace& place,
                                     const EntriesAsRead& as_read, bool written, std::uint32_t gap_slots)
{
    if (written && gap_slots != 0 && as_read.bad_name_slot != 0)
        return FormRefusal{tree_bad_name_format, std::to_string(as_read.bad_name_slot)};
    if (as_read.sets_to_keep && count_long_name_slots_in_sets(compacted, place) > as_read.in_sets_as_read)
        return FormRefusal{tree_orphaned_long_name_format};
    return FormRefusal{};
}

std::vector<ChainEntry> chain_entries(std::span<std::uint8_t> image, const DirectoryPlace& place, std::size_t entered)
{
    switch (place.format) {
    case DirectoryFormat::fat:
        return fat_chain_entries(image, place, entered);
    case DirectoryFormat::exfat:
        return exfat_chain_entries(image, entered);
    }
    return {};
}

HeldClusters start_held_clusters(const TesselRun& run, const ChainEntry& entry)
{
    HeldClusters held;
    held.format = run.format;
    switch (run.format) {
    case DirectoryFormat::fat:
        held.cluster = entry.first_cluster;
        held.last = last_cluster(run.layout);
        break;
    case DirectoryFormat::exfat:
        held.extents = exfat_data_clusters(run.exfat, run.fat_buffer, entry.stream).extents;
        break;
    }
    return held;
}

// FAT's chain is followed up to its end or to where it stops being a chain.
bool next_held_cluster(const TesselRun& run, HeldClusters& held, std::uint32_t& cluster)
{
    switch (held.format) {
    case DirectoryFormat::fat:
        if (!cluster_in_volume(held.cluster, held.last)) {
            held.whole = held.started && ends_chain(run.layout, held.cluster);
            return false;
        }
        held.started = true;
        cluster = held.cluster;
        held.cluster = next_cluster(run, held.cluster);
        return true;
    case DirectoryFormat::exfat:
        while (held.extent < held.extents.size() && held.offset >= held.extents[held.extent].count) {
            ++held.extent;
            held.offset = 0;
        }
        if (held.extent == held.extents.size())
            return false;
        cluster = held.extents[held.extent].first + held.offset++;
        return true;
    }
    return false;
}

// A FAT file's whole chain that its size would not fill, or that is too short for it: the FAT or
// the boot sector's cluster size is not the one the file was written with.
bool size_agrees(const TesselRun& run, const ChainEntry& entry, const HeldClusters& held, std::uint32_t clusters)
{
    return !entry.sized_file || !held.whole ||
           size_fills_chain(entry.size, clusters, static_cast<std::uint32_t>(cluster_bytes(run.layout)));
}

SubdirectoryClusters subdirectory_clusters(const TesselRun& run, const ChainEntry& entry, ClusterTable& table)
{
    SubdirectoryClusters found;
    switch (run.format) {
    case DirectoryFormat::fat: {
        ChainStatus status = collect_chain(run, entry.first_cluster, table);
        found.complete = status == ChainStatus::complete;
        found.too_large =
            status == ChainStatus::too_long || (found.complete && !directory_fits(run, table.cluster_count));
        if (status == ChainStatus::damaged)
            found.fault = tree_damaged_chain_format;
        break;
    }
    case DirectoryFormat::exfat: {
        ExfatDirectoryClusters clusters =
            exfat_directory_clusters(run.exfat, run.fat_buffer, run.allocation_bitmap, entry.stream);
        found.fault = exfat_chain_fault_format(clusters.chain.fault);
        if (found.fault == nullptr) {
            table.cluster_count = static_cast<std::uint32_t>(clusters.cluster_sectors.size());
            table.cluster_sectors = std::move(clusters.cluster_sectors);
        }
        break;
    }
    }
    return found;
}

bool fats_agree(TesselRun& run, std::uint32_t first_cluster, std::uint32_t cluster_count)
{
    return run.format != DirectoryFormat::fat || first_fat_agrees(run, first_cluster, cluster_count);
}

std::vector<RootTable> root_tables(const TesselRun& run)
{
    std::vector<RootTable> tables;
    if (run.format != DirectoryFormat::exfat)
        return tables;
    ExfatDirectoryEntries entries = read_exfat_entries(run.dir_buffer);
    std::optional<ExfatRootTable> bitmap =
        exfat_root_table(run.dir_buffer, entries, exfat_allocation_bitmap, exfat_active_fat(run.exfat));
    std::optional<ExfatRootTable> upcase = exfat_root_table(run.dir_buffer, entries, exfat_upcase_table);
    for (auto [table, name] : {std::pair{bitmap, exfat_bitmap_holder}, std::pair{upcase, exfat_upcase_holder}}) {
        if (table)
            tables.push_back(RootTable{
                name, exfat_table_chain(run.exfat, run.fat_buffer, table->first_cluster, table->data_length).clusters});
    }
    return tables;
}

const char* shared_clusters_format(DirectoryFormat format)
{
    return format == DirectoryFormat::exfat ? exfat_shared_clusters_format : tree_shared_clusters_format;
}

}  // namespace tessel
