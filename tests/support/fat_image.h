// FAT12 volume images in memory. Built with exact slot layouts (named, deleted and never-used
// slots, long-name slots, subdirectories on given cluster chains, a given geometry) for the cases
// real formatting tools cannot make and for samples; or read from what a tool made, to follow
// its chains and walk its directories.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Slot = std::array<std::uint8_t, 32>;

inline constexpr std::uint8_t attr_archive = 0x20;
inline constexpr std::uint8_t attr_dir = 0x10;
inline constexpr std::uint8_t attr_label = 0x08;
inline constexpr std::uint16_t end_of_chain = 0xFFF;

// The boot sector's parameters; the default is a 360 KB floppy.
struct FatGeometry {
    std::uint16_t bytes_per_sector = 512;
    std::uint8_t sectors_per_cluster = 2;
    std::uint16_t reserved_sectors = 1;
    std::uint8_t fat_count = 2;
    std::uint16_t root_entries = 112;
    std::uint16_t total_sectors = 720;
    std::uint8_t media_byte = 0xFD;
    std::uint16_t sectors_per_fat = 2;
    std::uint16_t sectors_per_track = 9;
    std::uint16_t heads = 2;
};

FatGeometry floppy_360k();
FatGeometry floppy_1440k();

struct FatImage {
    FatGeometry geometry;
    std::vector<std::uint8_t> bytes;
};

// A formatted, empty volume: boot sector, every FAT copy with its media byte, empty root.
FatImage make_fat_image(const FatGeometry& geometry = {});

// A volume's bytes with the geometry its boot sector gives. Throws std::invalid_argument when
// the boot sector cannot describe a volume (no sector size, no cluster size).
FatImage read_fat_image(std::vector<std::uint8_t> bytes);

// The label in the boot sector, which a root label entry should repeat.
void set_boot_label(FatImage& image, std::string_view label);

std::size_t root_offset(const FatImage& image);
std::size_t root_size(const FatImage& image);  // whole sectors
std::size_t cluster_offset(const FatImage& image, std::uint16_t cluster);
std::size_t cluster_size(const FatImage& image);
std::uint16_t cluster_count(const FatImage& image);  // data clusters, numbered from 2

// Slots. A name is "NAME.EXT" or "NAME"; it is upper-cased by the caller and space-padded here.
Slot file_slot(std::string_view name, std::uint8_t attr = attr_archive, std::uint16_t first_cluster = 0,
               std::uint32_t size = 0);
Slot dir_slot(std::string_view name, std::uint16_t first_cluster, std::uint8_t attr = attr_dir);
Slot deleted_slot(std::string_view name, std::uint8_t attr = attr_archive);
Slot never_used_slot();
// The long-name slots that stand before short_slot, last part first, as the convention has it.
std::vector<Slot> long_name_slots(std::string_view long_name, const Slot& short_slot);
// The same slots marked deleted, as a deleting tool leaves them.
std::vector<Slot> deleted_slots(std::vector<Slot> slots);

// Entry n of a FAT12 table, 12 bits packed two entries to three bytes; 0 past the table's end.
std::uint16_t fat12_entry(std::span<const std::uint8_t> fat, std::uint32_t n);

// The FAT, in every copy; read from the first.
void set_fat_entry(FatImage& image, std::uint16_t cluster, std::uint16_t value);
std::uint16_t fat_entry(const FatImage& image, std::uint16_t cluster);
void set_chain(FatImage& image, const std::vector<std::uint16_t>& chain);
// The clusters from `first` on as the first FAT links them, until an entry that is not a data
// cluster of the volume (end mark, bad mark, free, reserved) or `limit` clusters.
std::vector<std::uint16_t> chain_from(const FatImage& image, std::uint16_t first, std::size_t limit = 4096);
// The sub-directories' chains, found from the root down in slot order: every live slot with the
// directory bit, other than a long-name slot, "." and "..".
std::vector<std::vector<std::uint16_t>> directory_chains(const FatImage& image, std::size_t limit = 64);

// Slots written from slot `first` on (slots numbered from 1).
void set_root_slots(FatImage& image, const std::vector<Slot>& slots, std::uint16_t first = 1);
void set_directory_slots(FatImage& image, const std::vector<std::uint16_t>& chain,
                         const std::vector<Slot>& slots, std::uint16_t first);
// A subdirectory on the chain: the chain in the FAT, "." and ".." (parent 0 for the root),
// then the given slots from slot 3; the rest of its clusters never-used.
void make_directory(FatImage& image, const std::vector<std::uint16_t>& chain,
                    std::uint16_t parent_cluster, const std::vector<Slot>& slots);
// File contents into the chain's clusters, and the chain in the FAT.
void set_file_data(FatImage& image, const std::vector<std::uint16_t>& chain, std::string_view data);

// A directory region: the root, or a subdirectory's clusters back to back in chain order.
std::vector<std::uint8_t> root_bytes(const FatImage& image);
std::vector<std::uint8_t> directory_bytes(const FatImage& image, const std::vector<std::uint16_t>& chain);
Slot slot_of(const std::vector<std::uint8_t>& region, std::uint16_t k);

// The offset of the first byte that differs, or -1 when the two are equal (sizes included).
long first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

void save_image(const FatImage& image, const std::string& path);
// Bytes written over a file at an offset, as a test damages a volume a tool made.
void patch_bytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
void patch_le16(const std::string& path, std::uint64_t offset, std::uint16_t value);
std::vector<std::uint8_t> load_file_bytes(const std::string& path);

}  // namespace testing_support
