// exFAT volume images in memory, built to exact layouts: the boot region and its backup with
// their checksum, the FAT, the allocation bitmap, an up-case table, a root over one cluster or
// several, directories chained in the FAT or contiguous without a chain, entry sets with their
// checksums and name hashes, vendor entries and deleted sets. The builder records where it put
// each thing, so that tests take their expectations from it.
#pragma once

#include "support/fat_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using ExfatEntry = std::array<std::uint8_t, 32>;

inline constexpr std::uint16_t exfat_attr_archive = 0x20;
inline constexpr std::uint16_t exfat_attr_dir = 0x10;

struct ExfatGeometry {
    std::uint8_t bytes_per_sector_shift = 9;
    std::uint8_t sectors_per_cluster_shift = 3;  // 4 KB clusters
    std::uint32_t cluster_count = 256;
    std::uint32_t fat_offset = 24;               // right past the backup boot region
    std::uint32_t root_clusters = 1;
    std::uint16_t volume_flags = 0;
    std::u16string label;                        // none: a label entry of no characters
};

struct ExfatImage {
    ExfatGeometry geometry;
    std::vector<std::uint8_t> bytes;
    // The boot sector's fields the builder chose.
    std::uint64_t volume_length = 0;
    std::uint32_t fat_length = 0;
    std::uint32_t cluster_heap_offset = 0;
    std::uint32_t boot_checksum = 0;
    // Where the tables and the root lie, and the up-case table's checksum.
    Chain bitmap;
    Chain upcase;
    Chain root;
    std::uint32_t upcase_checksum = 0;
    std::uint32_t upcase_bytes = 0;
    std::uint32_t root_first_free_entry = 0;  // past the label, bitmap and up-case entries
    std::uint32_t next_free_cluster = 2;      // the next one take_clusters hands out
};

// A formatted volume whose root holds its label, bitmap and up-case entries.
ExfatImage make_exfat_image(const ExfatGeometry& geometry = {});

std::size_t exfat_sector_bytes(const ExfatImage& image);
std::size_t exfat_cluster_bytes(const ExfatImage& image);
std::size_t exfat_cluster_offset(const ExfatImage& image, std::uint32_t cluster);

// The next n free clusters, one run, marked in use in the bitmap (nothing in the FAT).
Chain take_clusters(ExfatImage& image, std::size_t n);
// A chain grown by the next n free clusters, linked in the FAT and zeroed: the root's or a
// chained directory's, fragmented where clusters were taken between.
void extend_exfat_chain(ExfatImage& image, Chain& chain, std::size_t n);
// A chain's links in the FAT, its last cluster ended.
void set_exfat_chain(ExfatImage& image, const Chain& chain);
std::uint32_t exfat_fat_entry(const ExfatImage& image, std::uint32_t cluster);
// A cluster marked free or in use in the bitmap.
void set_exfat_bitmap(ExfatImage& image, std::uint32_t cluster, bool in_use);
// The boot regions written again from the image's fields, and their checksums.
void seal_exfat_boot_regions(ExfatImage& image);

// Entries written into a directory's clusters (in chain order) from entry `first` (from 0) on;
// a set runs across a cluster edge where the entries do.
void set_exfat_entries(ExfatImage& image, const Chain& clusters, std::size_t first, const std::vector<ExfatEntry>& entries);
// A directory's clusters back to back, as its image.
std::vector<std::uint8_t> exfat_directory_bytes(const ExfatImage& image, const Chain& clusters);

// A directory of n clusters taken from the free ones, in the FAT or (no_fat_chain) not; its
// clusters zeroed, so it holds no entry.
struct ExfatDirectory {
    Chain chain;
    bool no_fat_chain = false;
};
ExfatDirectory make_exfat_directory(ExfatImage& image, std::size_t clusters, bool no_fat_chain);
// A file's contents in n clusters taken from the free ones (as many as the data needs when 0).
struct ExfatFileData {
    Chain chain;
    std::uint64_t length = 0;
    bool no_fat_chain = false;
};
ExfatFileData put_exfat_file_data(ExfatImage& image, std::string_view data, bool no_fat_chain);

// A File set: the File entry, the stream extension (name hash from the builder's own up-case
// table), the name entries, then `extra` secondaries; the count and checksum over them all.
std::vector<ExfatEntry> exfat_file_set(std::u16string_view name, std::uint16_t attributes, std::uint32_t first_cluster,
                                       std::uint64_t data_length, bool no_fat_chain,
                                       const std::vector<ExfatEntry>& extra = {});
std::vector<ExfatEntry> exfat_directory_set(const ExfatImage& image, std::u16string_view name, const ExfatDirectory& dir,
                                            const std::vector<ExfatEntry>& extra = {});
std::vector<ExfatEntry> exfat_data_set(std::u16string_view name, const ExfatFileData& data,
                                       const std::vector<ExfatEntry>& extra = {});
ExfatEntry exfat_vendor_extension(std::uint8_t guid_byte);
ExfatEntry exfat_vendor_allocation(std::uint8_t guid_byte, std::uint32_t first_cluster, std::uint64_t data_length);
// The volume GUID entry, a primary with no secondaries and its own checksum.
std::vector<ExfatEntry> exfat_guid_set(std::uint8_t guid_byte);
// The entries as a deleting tool leaves them: not in use, every other byte as it was.
std::vector<ExfatEntry> exfat_deleted(std::vector<ExfatEntry> entries);
// The sets' entries one after another, as a directory holds them.
std::vector<ExfatEntry> exfat_joined(std::vector<std::vector<ExfatEntry>> sets);
// An empty file's set, archive bit set, no clusters; and the same set deleted.
std::vector<ExfatEntry> exfat_empty_file(std::u16string_view name);
std::vector<ExfatEntry> exfat_gone_file(std::u16string_view name);
// The set's checksum written again into its first entry, after a test changed a byte of it.
void reseal_exfat_set(std::vector<ExfatEntry>& set);
// The builder's own checksums and name hash.
std::uint16_t exfat_set_checksum_of(const std::vector<ExfatEntry>& set);
std::uint32_t exfat_checksum32(std::span<const std::uint8_t> bytes);

// A volume a tool made, with the geometry its boot sector gives and the root's chain; its
// tables' chains are left empty. Throws std::invalid_argument when it is not exFAT's.
ExfatImage read_exfat_image(std::vector<std::uint8_t> bytes);
// The clusters from `first` on as the FAT links them, until an entry that names no cluster of
// the heap or `limit` clusters.
Chain exfat_chain_from(const ExfatImage& image, std::uint32_t first, std::size_t limit = SIZE_MAX);
// A file's or directory's clusters from its stream: contiguous, or in the FAT.
Chain exfat_stream_clusters(const ExfatImage& image, std::uint32_t first, std::uint64_t length, bool no_fat_chain);
// A directory image written back into its clusters.
void put_exfat_directory_bytes(ExfatImage& image, const Chain& clusters, std::span<const std::uint8_t> bytes);

// The volume written to a file, and fsck.exfat -n run on it: its output when it finds a fault.
void save_exfat_image(const ExfatImage& image, const std::string& path);
void expect_fsck_exfat_clean(const std::string& path);

}  // namespace testing_support
