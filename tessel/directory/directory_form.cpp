// The compaction in steps, in the form of the directory's format. FAT's scan stops at each
// subdirectory entry it enters, having compacted the slots before it; exFAT's sets are all moved
// at the first step, and the steps after it only stop at each subdirectory in turn.
#include "tessel/directory/directory_form.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/exfat_entries.h"

#include <algorithm>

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

EnteredEntry stopped_at(std::span<std::uint8_t> image, const DirectoryPlace& place, const Compaction& compaction)
{
    EnteredEntry found;
    switch (compaction.format) {
    case DirectoryFormat::fat: {
        DirEntry entry = dir_slot(image, compaction.scan.cursor);
        std::ranges::copy(entry.bytes.first<entry_name_length>(), found.name.begin());
        found.first_cluster = slot_first_cluster(entry, place.fat_bits);
        found.slot = compaction.scan.cursor;
        break;
    }
    case DirectoryFormat::exfat: {
        const ExfatChildDirectory& child = compaction.children[compaction.next_child];
        found.exfat_name = child.name;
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

std::vector<EnteredEntry> entered_subdirectories(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                                 std::uint32_t& gaps, SectorWrites* writes)
{
    std::vector<EnteredEntry> entries;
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

}  // namespace tessel
