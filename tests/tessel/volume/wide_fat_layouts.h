// FAT16 and FAT32 volumes built slot by slot for the cases mkfs.fat and mtools cannot be made to
// lay out: a FAT32 root over several clusters, directories at the FAT's limit of entries and one
// past it, a long-name set across a cluster edge, FAT32 copies that differ, every form of the
// marks in a chain. Each comes with the record of what the builder put where.
#pragma once

#include "support/fat_image.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tessel_test {

struct BuiltVolume {
    testing_support::FatImage image;
    std::vector<std::string> names;  // names mdir lists on it, long ones among them
};

// The root on clusters 2, 5, 3 and 8 (not in order), 16 slots each: files, deleted entries
// throughout, a long name, a subdirectory with gaps, a file with contents.
BuiltVolume fat32_root_over_clusters();

// A subdirectory of two one-sector clusters whose long-name set of three slots and its short
// entry stand at slots 15 to 18, across the edge, behind deleted entries.
BuiltVolume long_name_across_cluster_edge(const testing_support::FatGeometry& geometry);
inline constexpr std::uint32_t edge_directory_cluster = 3;
extern const std::string edge_long_name;

// A FAT16 volume whose subdirectory BIG holds `slots` slots, every one live but the deleted
// third; past 65,536 the last one is live and the rest of its cluster never used.
BuiltVolume directory_of(std::uint32_t slots);
inline constexpr std::uint32_t big_directory_cluster = 2;

// A chain of `depth` directories, each named D and holding the next one behind a deleted slot,
// from the root down: directory k (the root's D being 1) on cluster k + 1. The root's entry for
// the first has the attribute top_attr.
BuiltVolume directory_chain(std::uint32_t depth, std::uint8_t top_attr = testing_support::attr_dir);

// FAT32 with mirroring off and FAT 1 active: the second copy links SUB's two clusters and the
// file in it, the first one makes SUB's first cluster a loop.
BuiltVolume active_second_fat();
inline constexpr std::uint32_t active_sub_cluster = 3;

// Subdirectories D0 to D7 of two clusters each, the chain of Dn ended by the n-th of the
// forms 0x?FF8 to 0x?FFF at the volume's width; on FAT32 every link also has its top four bits
// set. Each directory has a deleted entry in front.
BuiltVolume end_mark_forms(const testing_support::FatGeometry& geometry);

// The root with a subdirectory SUB on clusters 4 and 5 with a gap, and `value` in place of
// SUB's link from 4 to 5: a bad mark, a reserved value, a free entry, as a damaged chain holds one.
BuiltVolume damaged_chain(const testing_support::FatGeometry& geometry, std::uint32_t value);
inline constexpr std::uint32_t damaged_link = 4;

// The layouts fsck.fat and mtools take as sound, which a run must leave sound.
struct SoundLayout {
    const char* name;
    enum Kind { Fat32RootOverClusters, LongNameAcrossClusterEdge, DirectoryOf65536, EndMarkForms } kind;
    unsigned fat_bits = 16;
    std::uint16_t bytes_per_sector = 512;
    const char* type_label = nullptr;  // in place of the type's own
};

extern const SoundLayout sound_layouts[10];
BuiltVolume build(const SoundLayout& layout);

// The geometries these are built on: 4,200 clusters of one 512-byte sector for FAT16; the
// fewest clusters FAT32 takes.
testing_support::FatGeometry small_fat16(std::uint16_t bytes_per_sector = 512);
testing_support::FatGeometry small_fat32();

void PrintTo(const SoundLayout& layout, std::ostream* os);

}  // namespace tessel_test
