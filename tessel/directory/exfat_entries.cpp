// exFAT directory entries read as sets, checked, named, and compacted.
#include "tessel/directory/exfat_entries.h"

#include "tessel/volume/exfat_boot.h"

#include <algorithm>

namespace tessel {

namespace {

// Turns a directory image into a list of entry sets in one forward pass, and answers questions
// about the directory from that list. read_exfat_entries measures each set from its primary, has
// it checked, and stops at the end entry or the first fault. The lookups and the compaction then
// index the image by the listed sets without testing bounds again, so they need an image laid out
// as the list says. Only compact_exfat_entries writes to the image; it does not update the list,
// so the image must be read again before further lookups.
std::span<const std::uint8_t> entry_bytes(std::span<const std::uint8_t> image, std::uint32_t k)
{
    return image.subspan(std::size_t{k} * exfat_entry_size, exfat_entry_size);
}

std::uint8_t entry_type(std::span<const std::uint8_t> image, std::uint32_t k)
{
    return image[std::size_t{k} * exfat_entry_size + exfat_entry_type];
}

bool in_use(std::uint8_t type)
{
    return (type & exfat_type_in_use) != 0;
}

bool secondary(std::uint8_t type)
{
    return (type & exfat_type_secondary) != 0;
}

// The bitmap, up-case and label entries stand alone; a File entry and every benign primary
// count their secondaries and carry the set's checksum.
bool counts_secondaries(std::uint8_t type)
{
    // The File type needs its own test, since 0x85 & 0x20 is 0; a volume GUID entry, 0xA0, passes
    // by its benign bit.
    return type == exfat_file || (type & exfat_type_benign) != 0;
}

// A critical primary of any other type stops the read, whereas an unknown benign one is kept as a
// set.
bool known_critical_primary(std::uint8_t type)
{
    return type == exfat_allocation_bitmap || type == exfat_upcase_table || type == exfat_volume_label ||
           type == exfat_file;
}

// A File set: its stream extension first, then the name entries its name length needs, then
// any other secondaries.
ExfatSetFault check_file_set(std::span<const std::uint8_t> image, const ExfatEntrySet& set)
{
    std::uint32_t secondaries = set.entries - 1;
    // This test comes first because the stream extension is read at first + 1 below, which needs
    // at least one secondary.
    if (secondaries < exfat_least_file_secondaries || secondaries > exfat_most_file_secondaries)
        return ExfatSetFault::secondary_count;
    if (entry_type(image, set.first + 1) != exfat_stream_extension)
        return ExfatSetFault::secondary_out_of_order;
    std::uint32_t k = set.first + 2;
    std::uint32_t end = set.first + set.entries;
    std::uint32_t names = 0;
    for (; k < end && entry_type(image, k) == exfat_file_name; ++k)
        ++names;
    // A name entry found here would be lost to exfat_set_name, which stops at the first entry of
    // another type.
    for (; k < end; ++k)
        if (entry_type(image, k) == exfat_file_name || entry_type(image, k) == exfat_stream_extension)
            return ExfatSetFault::secondary_out_of_order;
    std::uint32_t length = entry_bytes(image, set.first + 1)[exfat_name_length];
    // Rounds up: a name of 15 units needs 29 / 15 = 1 entry, one of 16 units needs 30 / 15 = 2.
    std::uint32_t needed = (length + exfat_units_per_name_entry - 1) / exfat_units_per_name_entry;
    // Length 0 is tested by itself, because it needs 0 entries and would otherwise match a set
    // without any name entry.
    if (length == 0 || names != needed)
        return ExfatSetFault::name_length;
    return ExfatSetFault::none;
}

// The caller has made sure that the whole set lies in the image. The shape is checked before the
// checksum, so a set with both wrong is reported by its shape.
ExfatSetFault check_counted_set(std::span<const std::uint8_t> image, const ExfatEntrySet& set)
{
    for (std::uint32_t k = set.first + 1; k < set.first + set.entries; ++k) {
        if (!in_use(entry_type(image, k)))
            return ExfatSetFault::secondary_not_in_use;
        if (!secondary(entry_type(image, k)))
            return ExfatSetFault::secondary_out_of_order;
    }
    if (set.type == exfat_file) {
        ExfatSetFault fault = check_file_set(image, set);
        if (fault != ExfatSetFault::none)
            return fault;
    }
    auto bytes = image.subspan(std::size_t{set.first} * exfat_entry_size, std::size_t{set.entries} * exfat_entry_size);
    if (exfat_entry_set_checksum(bytes) != get_le16(bytes, exfat_set_checksum))
        return ExfatSetFault::checksum;
    return ExfatSetFault::none;
}

}  // namespace

std::uint16_t exfat_entry_set_checksum(std::span<const std::uint8_t> set_bytes)
{
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < set_bytes.size(); ++i) {
        // The stored checksum was computed without its own two bytes, so they are passed over here
        // too.
        if (i == exfat_set_checksum || i == exfat_set_checksum + 1)
            continue;
        // Rotates the 16-bit sum right by one bit, then adds the byte: sum 0x0001 and byte 0x85
        // give 0x8000 + 0 + 0x85 = 0x8085. The cast drops a carry past 16 bits.
        sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set_bytes[i]);
    }
    return sum;
}

ExfatDirectoryEntries read_exfat_entries(std::span<const std::uint8_t> image)
{
    ExfatDirectoryEntries entries;
    // The division drops a partial entry at the end of the image, so each k below count has its
    // full 32 bytes.
    auto count = static_cast<std::uint32_t>(image.size() / exfat_entry_size);
    std::uint32_t k = 0;
    auto fail = [&](ExfatSetFault fault, std::uint32_t at) {
        entries.problem = {fault, at};
        // After a fault, end is the count of all entries and not the place of the fault, so it
        // must not be taken for the directory's real end.
        entries.end = count;
        return entries;
    };
    while (k < count) {
        std::uint8_t type = entry_type(image, k);
        if (type == exfat_end_of_directory) {
            entries.end = k;
            return entries;
        }
        // Entries not in use are stepped over one at a time, their secondary count ignored: a
        // deleted File entry (0x05) and its two deleted secondaries add 3 to deleted.
        if (!in_use(type)) {
            ++entries.deleted;
            ++k;
            continue;
        }
        // The secondaries of a checked set are skipped together with it, so one met here belongs
        // to no set.
        if (secondary(type))
            return fail(ExfatSetFault::lone_secondary, k);
        ExfatEntrySet set{k, 1, type};
        if (counts_secondaries(type)) {
            set.entries += entry_bytes(image, k)[exfat_secondary_count];
            // Tested before any secondary is read. With count 10 and k 8, a primary that claims 2
            // secondaries makes 3 entries where 2 are left, and is refused.
            if (set.entries > count - k)
                return fail(ExfatSetFault::past_directory, k);
            ExfatSetFault fault = check_counted_set(image, set);
            if (fault != ExfatSetFault::none)
                return fail(fault, k);
        } else if (!known_critical_primary(type)) {
            return fail(ExfatSetFault::unknown_critical, k);
        }
        entries.sets.push_back(set);
        k += set.entries;
    }
    entries.end = count;
    return entries;
}

std::u16string exfat_set_name(std::span<const std::uint8_t> image, const ExfatEntrySet& set)
{
    std::u16string name;
    if (set.type != exfat_file || set.entries < 2)
        return name;
    std::size_t length = entry_bytes(image, set.first + 1)[exfat_name_length];
    // Stops at the name length, so the unused units of the last name entry stay out: a length of
    // 16 takes 15 units from the first entry and 1 from the second.
    for (std::uint32_t k = set.first + 2; k < set.first + set.entries && name.size() < length; ++k) {
        if (entry_type(image, k) != exfat_file_name)
            break;
        auto entry = entry_bytes(image, k);
        for (std::size_t u = 0; u < exfat_units_per_name_entry && name.size() < length; ++u)
            name.push_back(static_cast<char16_t>(get_le16(entry, exfat_name_units + 2 * u)));
    }
    return name;
}

bool exfat_set_is_directory(std::span<const std::uint8_t> image, const ExfatEntrySet& set)
{
    return set.type == exfat_file && (get_le16(entry_bytes(image, set.first), exfat_file_attributes) & exfat_attr_directory);
}

ExfatStream exfat_set_stream(std::span<const std::uint8_t> image, const ExfatEntrySet& set)
{
    ExfatStream stream;
    if (set.type != exfat_file || set.entries < 2)
        return stream;
    auto entry = entry_bytes(image, set.first + 1);
    stream.first_cluster = get_le32(entry, exfat_first_cluster);
    stream.data_length = get_le64(entry, exfat_data_length);
    stream.valid_data_length = get_le64(entry, exfat_valid_data_length);
    stream.no_fat_chain = (entry[exfat_secondary_flags] & exfat_flag_no_fat_chain) != 0;
    return stream;
}

std::vector<ExfatSubdirectory> exfat_subdirectories(std::span<const std::uint8_t> image,
                                                    const ExfatDirectoryEntries& entries)
{
    std::vector<ExfatSubdirectory> found;
    for (std::uint32_t i = 0; i < entries.sets.size(); ++i)
        if (exfat_set_is_directory(image, entries.sets[i]))
            found.push_back({i, exfat_set_stream(image, entries.sets[i])});
    return found;
}

std::optional<ExfatRootTable> exfat_root_table(std::span<const std::uint8_t> image,
                                               const ExfatDirectoryEntries& entries, std::uint8_t type,
                                               unsigned active_fat)
{
    for (const ExfatEntrySet& set : entries.sets) {
        if (set.type != type)
            continue;
        auto entry = entry_bytes(image, set.first);
        ExfatRootTable table;
        table.first_cluster = get_le32(entry, exfat_first_cluster);
        table.data_length = get_le64(entry, exfat_data_length);
        if (type == exfat_allocation_bitmap) {
            table.flags = entry[exfat_secondary_flags];
            // Matches only when active_fat is 0 or 1. With 1, a bitmap entry whose bit 0 is clear
            // is passed over and the search goes on.
            if ((table.flags & 1) != active_fat)
                continue;
        } else if (type == exfat_upcase_table) {
            table.table_checksum = get_le32(entry, exfat_table_checksum);
        }
        return table;
    }
    return std::nullopt;
}

std::u16string exfat_volume_label_of(std::span<const std::uint8_t> image, const ExfatDirectoryEntries& entries)
{
    std::u16string label;
    for (const ExfatEntrySet& set : entries.sets) {
        if (set.type != exfat_volume_label)
            continue;
        auto entry = entry_bytes(image, set.first);
        // The length byte can say up to 255; the cap of 11 units ends the reads at byte 24 of the
        // 32-byte entry.
        std::size_t units = std::min<std::size_t>(entry[exfat_label_length], exfat_most_label_units);
        for (std::size_t u = 0; u < units; ++u)
            label.push_back(static_cast<char16_t>(get_le16(entry, exfat_label_units + 2 * u)));
        break;
    }
    return label;
}

// Needs entries from a read without a problem: after a fault, end covers the whole image, and the
// fill would zero entries that were never read as sets. With sets of 3 entries at 0 and 5 and end
// 8, the second moves to 3, and entries 6 and 7 are zeroed.
bool compact_exfat_entries(std::span<std::uint8_t> image, const ExfatDirectoryEntries& entries)
{
    bool changed = false;
    std::size_t to = 0;
    // Sets only move toward the start, so a forward copy never overwrites what it has yet to copy.
    for (const ExfatEntrySet& set : entries.sets) {
        std::size_t from = std::size_t{set.first} * exfat_entry_size;
        std::size_t length = std::size_t{set.entries} * exfat_entry_size;
        if (from != to) {
            std::copy(image.begin() + from, image.begin() + from + length, image.begin() + to);
            changed = true;
        }
        to += length;
    }
    std::size_t old_end = std::size_t{entries.end} * exfat_entry_size;
    for (; to < old_end; ++to) {
        // The old byte is looked at before it is cleared, so a tail already all zeros does not
        // count as a change.
        changed = changed || image[to] != 0;
        image[to] = 0;
    }
    return changed;
}

}  // namespace tessel
