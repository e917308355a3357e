// The drive's layout from its boot sector, the media report, and the two checks that refuse a
// drive the repack cannot take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessel {

struct TesselRun;

// The boot sector's fields and the region starts derived from them, in logical sectors.
struct DiskLayout {
    std::uint16_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;  // exFAT's clusters of 32 MB hold 65,536 sectors of 512 bytes
    std::uint16_t reserved_sectors = 0;
    std::uint16_t fat_count = 0;
    std::uint16_t root_entries = 0;
    std::uint32_t total_sectors = 0;
    std::uint16_t media_byte = 0;
    std::uint32_t sectors_per_fat = 0;
    std::uint16_t sectors_per_track = 0;
    std::uint16_t heads = 0;
    std::uint32_t fat_start = 0;  // the first FAT
    std::uint32_t dir_start = 0;
    std::uint32_t dir_sectors = 0;
    std::uint32_t data_start = 0;
    std::uint8_t fat_bits = 12;      // the width of a FAT entry: 12, 16 or 32 (of which 28 count)
    std::uint32_t root_cluster = 0;  // a root directory held in clusters starts here; else 0
    std::uint8_t active_fat = 0;     // the FAT that is read: FAT32's one in use when not mirrored
};

// The first sector of the FAT that is read.
inline std::uint32_t active_fat_start(const DiskLayout& layout)
{
    return layout.fat_start + std::uint32_t{layout.active_fat} * layout.sectors_per_fat;
}

// The boot-sector fields and the region starts derived from them, as the default run takes
// them: 16-bit fields, a 12-bit FAT. With any_fat, as fat_type.h takes them.
DiskLayout layout_from_boot_sector(std::span<const std::uint8_t> boot_sector, bool any_fat = false);

// The volume's count of sectors: the 16-bit field, or where it holds 0 the 32-bit one.
std::uint32_t reported_total_sectors(std::span<const std::uint8_t> boot_sector);

// With the boot sector in dir_buffer: fills run.layout and writes the media report screen;
// with --any-fat, the volume's true values on lines of their own after it. With --any-fat an
// exFAT boot sector makes the run an exFAT one (run.format), its report exFAT's (exfat_media.h).
void describe_media(TesselRun& run);

// Whether the repack can take the volume: sectors of a power of two up to 4,096 bytes, a root
// directory and a FAT that fit their buffers, a 12-bit FAT with an entry for every cluster, and
// regions that lie inside a volume of 16-bit sector numbers.
bool layout_is_supported(const DiskLayout& layout);

// With the boot sector still in dir_buffer: refuses (message, status 1) a volume that
// layout_is_supported rejects, or whose sector size is not a multiple of 256, saying below the
// refusal when --any-fat takes it as FAT16 or FAT32; with --any-fat, one that
// any_fat_layout_is_supported rejects, with a message of its own; an exFAT volume as
// check_exfat_volume refuses it.
void check_drive_supported(TesselRun& run);

// With the first FAT in fat_buffer: refuses the drive when the FAT's first byte is not the
// boot sector's media byte. exFAT has no media byte to compare.
void check_fat_media(TesselRun& run);

// The capacity as 13 characters: a sign column, blank, and the number right-aligned in 12.
std::string format_capacity(std::uint64_t capacity);

}  // namespace tessel
