// What a run takes at the most (and the least): the sizes of sectors, directories and the FAT,
// and the depth of the tree. The texts that name a limit (texts.h) write its number out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

// The sectors the disk layer moves: a power of two from 128 to 4096 bytes. The boot sector is
// read into the largest.
inline constexpr std::uint32_t smallest_sector_size = 128;
inline constexpr std::size_t largest_sector_size = 4096;
// --any-fat takes sectors of 512 bytes at the least.
inline constexpr std::uint32_t smallest_any_fat_sector_size = 512;

// The default run's limits: the largest directory (root or subdirectory) and FAT it takes, in
// bytes, the most root entries (those that fill the directory's bytes) and the longest chain of
// a directory, in clusters. The buffers are sized from the layout; these are checks.
inline constexpr std::size_t dir_buffer_size = 32768;
inline constexpr std::size_t fat_buffer_size = 8192;
inline constexpr std::uint16_t largest_root_entries = 1024;
inline constexpr std::size_t cluster_table_size = 32;

// The deepest directory a run takes, the root's subdirectories being at depth 1: the walks
// recurse a few frames a level, and the stack holds this many with room to spare, in the
// sanitizers' build too. A FAT12 volume, of at most 4,085 clusters, cannot hold a deeper one.
inline constexpr std::uint32_t most_directory_depth = 4096;
// The FAT limit of a directory, which --any-fat takes up to.
inline constexpr std::uint32_t most_directory_entries = 65536;

}  // namespace tessel
