// FAT12, FAT16 and FAT32 volume images in memory. Built with exact slot layouts (named, deleted
// and never-used slots, long-name slots, subdirectories on given cluster chains, a given
// geometry, FAT copies that differ) for the cases real formatting tools cannot make and for
// samples; or read from what a tool made, to follow its chains and walk its directories.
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
using Chain = std::vector<std::uint32_t>;

inline constexpr std::uint8_t attr_archive = 0x20;
inline constexpr std::uint8_t attr_dir = 0x10;
inline constexpr std::uint8_t attr_label = 0x08;
inline constexpr std::uint16_t end_of_chain = 0xFFF;  // FAT12's; end_mark gives any width's

// The fewest clusters of a FAT16 and of a FAT32 volume: the count decides the type.
inline constexpr std::uint32_t fat16_least_clusters = 4085;
inline constexpr std::uint32_t fat32_least_clusters = 65525;

// FAT32's flags word: mirroring off, and the active FAT in the low four bits.
inline constexpr std::uint16_t mirroring_off = 0x80;

// The boot sector's parameters; the default is a 360 KB floppy.
struct FatGeometry {
    std::uint16_t bytes_per_sector = 512;
    std::uint8_t sectors_per_cluster = 2;
    std::uint16_t reserved_sectors = 1;
    std::uint8_t fat_count = 2;
    std::uint16_t root_entries = 112;   // 0 on FAT32, whose root is a cluster chain
    std::uint32_t total_sectors = 720;  // in the 16-bit field where it fits, else the 32-bit one
    std::uint8_t media_byte = 0xFD;
    std::uint32_t sectors_per_fat = 2;  // FAT32's in its own 32-bit field
    std::uint16_t sectors_per_track = 9;
    std::uint16_t heads = 2;
    std::uint32_t hidden_sectors = 0;
    unsigned fat_bits = 12;             // the width of a FAT entry: 12, 16 or 32 (of which 28 count)
    // FAT32's own fields.
    std::uint16_t ext_flags = 0;
    std::uint32_t root_cluster = 2;
    std::uint16_t fsinfo_sector = 1;
    std::uint16_t backup_boot_sector = 6;  // 0: none
};

FatGeometry floppy_360k();
FatGeometry floppy_1440k();
// A FAT16 or FAT32 hard-disk volume of exactly `clusters` data clusters, as mkfs.fat lays one
// out unaligned: FATs just large enough, a root of 512 entries on FAT16, 32 reserved sectors
// and the root at cluster 2 on FAT32. The caller chooses a count that fits the type.
FatGeometry sized_geometry(unsigned fat_bits, std::uint32_t clusters, std::uint16_t bytes_per_sector = 512,
                           std::uint8_t sectors_per_cluster = 1);

struct FatImage {
    FatGeometry geometry;
    std::vector<std::uint8_t> bytes;
};

// A formatted, empty volume: boot sector, every FAT copy with its media byte, empty root (on
// FAT32 one cluster, ended in the FAT), and on FAT32 the FSInfo sector and the backup boot
// sectors.
FatImage make_fat_image(const FatGeometry& geometry = {});

// A volume's bytes with the geometry its boot sector gives, the FAT's width from the count of
// clusters, or 32 where the boot sector uses FAT32's fields (FAT size there, no root region). Throws std::invalid_argument when the boot sector cannot describe a volume (no
// sector size, no cluster size).
FatImage read_fat_image(std::vector<std::uint8_t> bytes);

// The label in the boot sector (and its backup), which a root label entry should repeat.
void set_boot_label(FatImage& image, std::string_view label);
// The type's label ("FAT16   "), which says nothing the count of clusters does not decide.
void set_type_label(FatImage& image, std::string_view label);

std::size_t root_offset(const FatImage& image);  // FAT32: where the data area starts
std::size_t root_size(const FatImage& image);    // whole sectors; 0 on FAT32
std::size_t cluster_offset(const FatImage& image, std::uint32_t cluster);
std::size_t cluster_size(const FatImage& image);
std::uint32_t cluster_count(const FatImage& image);  // data clusters, numbered from 2

// Slots. A name is "NAME.EXT" or "NAME"; it is upper-cased by the caller and space-padded here.
// A first cluster past 16 bits goes into the high word, as FAT32 keeps it.
Slot file_slot(std::string_view name, std::uint8_t attr = attr_archive, std::uint32_t first_cluster = 0,
               std::uint32_t size = 0);
Slot dir_slot(std::string_view name, std::uint32_t first_cluster, std::uint8_t attr = attr_dir);
Slot deleted_slot(std::string_view name, std::uint8_t attr = attr_archive);
Slot never_used_slot();
// The long-name slots that stand before short_slot, last part first, as the convention has it:
// of a name in UTF-16 units, or of one in single bytes, each byte a unit.
std::vector<Slot> long_name_slots(std::u16string_view long_name, const Slot& short_slot);
std::vector<Slot> long_name_slots(std::string_view long_name, const Slot& short_slot);
// The same slots marked deleted, as a deleting tool leaves them.
std::vector<Slot> deleted_slots(std::vector<Slot> slots);
// The checksum of a short name that its long-name slots carry.
std::uint8_t short_name_checksum(const Slot& slot);

// Entry n of a FAT12 table, 12 bits packed two entries to three bytes; 0 past the table's end.
std::uint16_t fat12_entry(std::span<const std::uint8_t> fat, std::uint32_t n);

// One of FAT12's marks 0xFF0-0xFFF at the volume's width: 0xFFF8 on FAT16, 0x0FFFFFF8 on FAT32.
std::uint32_t fat_mark(const FatImage& image, std::uint16_t fat12_mark);
std::uint32_t end_mark(const FatImage& image);  // fat_mark(image, 0xFFF)

// The FAT, in every copy, or in one (FAT32 with mirroring off keeps copies that differ). An
// entry is read as stored, FAT32's top four bits included, from the active copy: the first,
// or on FAT32 with mirroring off the one its flags name.
void set_fat_entry(FatImage& image, std::uint32_t cluster, std::uint32_t value);
void set_fat_entry_in_copy(FatImage& image, unsigned copy, std::uint32_t cluster, std::uint32_t value);
std::uint32_t fat_entry(const FatImage& image, std::uint32_t cluster);
void set_chain(FatImage& image, const Chain& chain);
// The clusters from `first` on as the active FAT links them (FAT32's top four bits left out),
// until an entry that is not a data cluster of the volume (end mark, bad mark, free, reserved),
// `limit` clusters, or as many clusters as the volume has.
Chain chain_from(const FatImage& image, std::uint32_t first, std::size_t limit = SIZE_MAX);
// FAT32's root directory chain.
Chain root_chain(const FatImage& image);
// The sub-directories' chains, found from the root down in slot order: every live slot with the
// directory bit, other than a long-name slot, "." and "..".
std::vector<Chain> directory_chains(const FatImage& image, std::size_t limit = 64);

// Slots written from slot `first` on (slots numbered from 1); on FAT32 the root's are in its
// chain.
void set_root_slots(FatImage& image, const std::vector<Slot>& slots, std::uint32_t first = 1);
void set_directory_slots(FatImage& image, const Chain& chain, const std::vector<Slot>& slots, std::uint32_t first);
// A subdirectory on the chain: the chain in the FAT, "." and ".." (parent 0 for the root),
// then the given slots from slot 3; the rest of its clusters never-used.
void make_directory(FatImage& image, const Chain& chain, std::uint32_t parent_cluster, const std::vector<Slot>& slots);
// FAT32's root on the chain instead of its one cluster: the chain in the FAT, its clusters
// never-used, the boot sector's root cluster its first.
void make_root_chain(FatImage& image, const Chain& chain);
// File contents into the chain's clusters, and the chain in the FAT.
void set_file_data(FatImage& image, const Chain& chain, std::string_view data);

// A directory region: the root, or a subdirectory's clusters back to back in chain order.
std::vector<std::uint8_t> root_bytes(const FatImage& image);
std::vector<std::uint8_t> directory_bytes(const FatImage& image, const Chain& chain);
Slot slot_of(const std::vector<std::uint8_t>& region, std::uint32_t k);

// The offset of the first byte that differs, or -1 when the two are equal (sizes included).
long first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The image to a file, its runs of zeros left as holes: a FAT32 volume's empty clusters take no
// disk space.
void save_image(const FatImage& image, const std::string& path);
// Bytes written over a file at an offset, as a test damages a volume a tool made.
void patch_bytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
void patch_le16(const std::string& path, std::uint64_t offset, std::uint16_t value);
std::vector<std::uint8_t> load_file_bytes(const std::string& path);

}  // namespace testing_support
