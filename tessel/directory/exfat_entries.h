// An exFAT directory image as entry sets: which entries are in use, which belong together,
// what is wrong with a set, a set's name and stream, and the image compacted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessel {

inline constexpr std::size_t exfat_entry_size = 32;

// Byte 0 of an entry: its type. 0x00 ends the directory; below 0x80 an entry is not in use.
inline constexpr std::uint8_t exfat_end_of_directory = 0x00;
inline constexpr std::uint8_t exfat_type_in_use = 0x80;
inline constexpr std::uint8_t exfat_type_secondary = 0x40;  // else a primary, which opens a set
inline constexpr std::uint8_t exfat_type_benign = 0x20;     // else critical: its meaning is required

inline constexpr std::uint8_t exfat_allocation_bitmap = 0x81;
inline constexpr std::uint8_t exfat_upcase_table = 0x82;
inline constexpr std::uint8_t exfat_volume_label = 0x83;
inline constexpr std::uint8_t exfat_file = 0x85;
inline constexpr std::uint8_t exfat_volume_guid = 0xA0;
inline constexpr std::uint8_t exfat_stream_extension = 0xC0;
inline constexpr std::uint8_t exfat_file_name = 0xC1;
inline constexpr std::uint8_t exfat_vendor_extension = 0xE0;
inline constexpr std::uint8_t exfat_vendor_allocation = 0xE1;

// Fields of a primary that heads a set, and of the File entry.
inline constexpr std::size_t exfat_entry_type = 0;
inline constexpr std::size_t exfat_secondary_count = 1;
inline constexpr std::size_t exfat_set_checksum = 2;  // 16-bit, over the set but itself
inline constexpr std::size_t exfat_file_attributes = 4;
inline constexpr std::uint16_t exfat_attr_directory = 0x10;
// Fields of a secondary, the stream extension's among them, and of the bitmap and up-case
// entries, which keep their clusters where a stream does.
inline constexpr std::size_t exfat_secondary_flags = 1;
inline constexpr std::uint8_t exfat_flag_allocation_possible = 0x01;  // its clusters are named here
inline constexpr std::uint8_t exfat_flag_no_fat_chain = 0x02;
// A benign primary keeps the same two flags at its own place (16-bit).
inline constexpr std::size_t exfat_primary_flags = 4;
inline constexpr std::size_t exfat_name_length = 3;
inline constexpr std::size_t exfat_valid_data_length = 8;  // 64-bit
inline constexpr std::size_t exfat_first_cluster = 20;
inline constexpr std::size_t exfat_data_length = 24;  // 64-bit
inline constexpr std::size_t exfat_table_checksum = 4;  // the up-case entry's, 32-bit
inline constexpr std::size_t exfat_name_units = 2;     // a File Name entry's 15 UTF-16 units
inline constexpr std::size_t exfat_label_length = 1;   // the label entry's count of units, up to 11
inline constexpr std::size_t exfat_label_units = 2;
inline constexpr std::size_t exfat_most_label_units = 11;
inline constexpr std::size_t exfat_units_per_name_entry = 15;
// A File set holds a stream extension and at least one name entry, and at most 17 more.
inline constexpr std::uint8_t exfat_least_file_secondaries = 2;
inline constexpr std::uint8_t exfat_most_file_secondaries = 18;

// One set: its primary entry's place in the image (entries numbered from 0) and how many
// entries it holds, the primary's among them.
struct ExfatEntrySet {
    std::uint32_t first = 0;
    std::uint32_t entries = 0;
    std::uint8_t type = 0;
};

// What is wrong with a directory's entries, the first found.
enum class ExfatSetFault {
    none,
    past_directory,         // the secondary count runs past the directory's end
    secondary_not_in_use,   // an entry the count claims is not in use, or ends the directory
    secondary_out_of_order, // a primary within the count, a File set not opened by its stream
                            // extension, or a name entry after another secondary
    name_length,            // the name entries do not hold the stream's name length
    secondary_count,        // a File set with fewer than 2 or more than 18 secondaries
    checksum,               // the set checksum does not match
    lone_secondary,         // an in-use secondary entry with no set before it
    unknown_critical,       // a critical primary of a type no reader may pass over
};

struct ExfatSetProblem {
    ExfatSetFault fault = ExfatSetFault::none;
    std::uint32_t entry = 0;  // the set's first entry, or the lone entry
};

// A directory image read as sets: the sets in use in their order, where its end-of-directory
// entry stands (the count of entries where it has none), and the first problem.
struct ExfatDirectoryEntries {
    std::vector<ExfatEntrySet> sets;
    std::uint32_t end = 0;
    std::uint32_t deleted = 0;  // entries not in use before the end
    ExfatSetProblem problem;
};

// The image's entries up to its end, every set checked. On a problem the sets read before it
// come back with it, and nothing after it is read.
ExfatDirectoryEntries read_exfat_entries(std::span<const std::uint8_t> image);

// The checksum a set carries: of its bytes, the checksum's own two left out.
std::uint16_t exfat_entry_set_checksum(std::span<const std::uint8_t> set_bytes);

// A File set's name, as its stream extension's name length says, in UTF-16 (empty for a set
// of any other type).
std::u16string exfat_set_name(std::span<const std::uint8_t> image, const ExfatEntrySet& set);

// Where a File set's data lies, from its stream extension.
struct ExfatStream {
    std::uint32_t first_cluster = 0;
    std::uint64_t data_length = 0;
    std::uint64_t valid_data_length = 0;
    bool no_fat_chain = false;  // one contiguous run of clusters; its FAT entries mean nothing
};

bool exfat_set_is_directory(std::span<const std::uint8_t> image, const ExfatEntrySet& set);
// A File set's stream; all zero for a set of any other type.
ExfatStream exfat_set_stream(std::span<const std::uint8_t> image, const ExfatEntrySet& set);

// A subdirectory of a directory: its set and its stream.
struct ExfatSubdirectory {
    std::uint32_t set = 0;  // the index in ExfatDirectoryEntries::sets
    ExfatStream stream;
};

std::vector<ExfatSubdirectory> exfat_subdirectories(std::span<const std::uint8_t> image,
                                                    const ExfatDirectoryEntries& entries);

// The root's allocation bitmap or up-case table: its clusters, and the up-case table's checksum.
struct ExfatRootTable {
    std::uint32_t first_cluster = 0;
    std::uint64_t data_length = 0;
    std::uint32_t table_checksum = 0;  // the up-case table's; 0 for a bitmap
    std::uint8_t flags = 0;            // a bitmap's: bit 0 names the second of two
};

// The entry of the given type among the root's sets; for the bitmap, the one of the given FAT.
std::optional<ExfatRootTable> exfat_root_table(std::span<const std::uint8_t> image,
                                               const ExfatDirectoryEntries& entries, std::uint8_t type,
                                               unsigned active_fat = 0);

// The volume label of the root's label entry (empty where it has none).
std::u16string exfat_volume_label_of(std::span<const std::uint8_t> image, const ExfatDirectoryEntries& entries);

// Every set in use moved whole toward the start of the image, their order kept and no entry
// changed; the entries they leave, up to the old end, become end-of-directory entries of
// zeros, so that nothing stands behind the first of them. Past the old end nothing is
// touched. Whether a byte changed.
bool compact_exfat_entries(std::span<std::uint8_t> image, const ExfatDirectoryEntries& entries);

}  // namespace tessel
