// Builds FAT12 volume images in memory with exact slot layouts: named, deleted and never-used
// slots, long-name slots, subdirectories on given cluster chains, and a given geometry. For the
// cases real formatting tools cannot make, and for samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// The FAT, in every copy.
void set_fat_entry(FatImage& image, std::uint16_t cluster, std::uint16_t value);
std::uint16_t fat_entry(const FatImage& image, std::uint16_t cluster);
void set_chain(FatImage& image, const std::vector<std::uint16_t>& chain);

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
std::vector<std::uint8_t> load_file_bytes(const std::string& path);

}  // namespace testing_support
