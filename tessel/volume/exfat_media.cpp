// The exFAT volume's layout, its media report and the checks of its boot region.
#include "tessel/volume/exfat_media.h"

#include "tessel/run_state.h"
#include "tessel/texts.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/program.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {
namespace {

// The sizes as the report and the layout show them: 0 where the shift is not the format's.
std::uint32_t shown_sector_bytes(const ExfatLayout& exfat)
{
    // The report is written before check_exfat_volume has judged the boot sector, so the shift can
    // hold any byte here and is tested before a size is made of it.
    std::uint8_t shift = exfat.BytesPerSectorShift;
    return shift >= exfat_least_sector_shift && shift <= exfat_largest_sector_shift ? exfat_bytes_per_sector(exfat) : 0;
}

std::uint32_t shown_sectors_per_cluster(const ExfatLayout& exfat)
{
    // The two shifts add up to the cluster size's power of two: 9 and 3 make 2^12, or 4096 bytes.
    // An unusable sector size makes the cluster size 0 too, since the sum would mean nothing.
    if (shown_sector_bytes(exfat) == 0 ||
        exfat.BytesPerSectorShift + exfat.SectorsPerClusterShift > exfat_largest_cluster_shift)
        return 0;
    return exfat_sectors_per_cluster(exfat);
}

// Clamps instead of cutting off the high bits: 0x100000010 becomes 0xFFFFFFFF, where a plain cast
// would give a believable 0x10.
std::uint32_t saturated(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Gives the reason that check_exfat_volume puts into its refusal. The missing boot signature has
// its text after the switch, where any value without a return of its own also ends up; none is not
// asked for, as the caller tests for it first.
std::string_view layout_fault_text(ExfatLayoutFault fault)
{
    switch (fault) {
    case ExfatLayoutFault::none:
    case ExfatLayoutFault::boot_signature:
        break;
    case ExfatLayoutFault::revision:
        return exfat_bad_revision;
    case ExfatLayoutFault::sector_shift:
        return exfat_bad_sector_size;
    case ExfatLayoutFault::cluster_shift:
        return exfat_bad_cluster_size;
    case ExfatLayoutFault::fat_count:
        return exfat_bad_fat_count;
    case ExfatLayoutFault::volume_length:
        return exfat_short_volume;
    case ExfatLayoutFault::fat_offset:
        return exfat_fat_in_boot_regions;
    case ExfatLayoutFault::fat_length:
        return exfat_short_fat;
    case ExfatLayoutFault::cluster_heap_offset:
        return exfat_heap_over_fats;
    case ExfatLayoutFault::cluster_count:
        return exfat_bad_cluster_count;
    case ExfatLayoutFault::root_cluster:
        return exfat_root_outside_heap;
    }
    return exfat_no_boot_signature;
}

// The lines after the capacity, in the form of --any-fat's lines for FAT.
void describe_exfat_fields(const ExfatLayout& exfat)
{
    dos::console_write(exfat_type_line);
    dos::console_printf(cluster_count_format, static_cast<unsigned>(exfat.ClusterCount));
    // The product cannot overflow: either size is 0 where its shift is not allowed, and otherwise
    // the two shifts together stay within exfat_largest_cluster_shift.
    dos::console_printf(exfat_cluster_bytes_format,
                        static_cast<unsigned>(shown_sector_bytes(exfat) * shown_sectors_per_cluster(exfat)));
    dos::console_printf(sectors_per_fat_format, static_cast<unsigned>(exfat.FatLength));
    dos::console_printf(exfat_fat_count_format, unsigned{exfat.NumberOfFats});
    dos::console_printf(root_cluster_format, static_cast<unsigned>(exfat.FirstClusterOfRootDirectory));
    // The FAT in use is numbered from 0 in the layout and from 1 in the report, so index 0 shows
    // as 1.
    dos::console_printf(exfat_active_fat_format, exfat_active_fat(exfat) + 1);
    if (exfat_volume_dirty(exfat))
        dos::console_write(exfat_dirty_line);
    if (exfat_media_failure(exfat))
        dos::console_write(exfat_media_failure_line);
}

}  // namespace

// Fills every field even from a boot sector that will be refused, because the media report comes
// first. Sums and counts wider than 32 bits are therefore clamped, not trusted to fit.
DiskLayout exfat_disk_layout(const ExfatLayout& exfat)
{
    DiskLayout layout;
    layout.bytes_per_sector = static_cast<std::uint16_t>(shown_sector_bytes(exfat));
    layout.sectors_per_cluster = shown_sectors_per_cluster(exfat);
    layout.fat_count = exfat.NumberOfFats;
    layout.total_sectors = saturated(exfat.VolumeLength);
    layout.sectors_per_fat = exfat.FatLength;
    layout.fat_start = exfat.FatOffset;
    // Multiplied in 64 bits, as the length is a full 32-bit field. With the FATs at sector 128,
    // 1000 sectors each and two of them, this is 128 + 2000 = 2128.
    layout.dir_start = saturated(exfat.FatOffset + std::uint64_t{exfat.FatLength} * exfat.NumberOfFats);
    layout.data_start = exfat.ClusterHeapOffset;
    layout.fat_bits = 32;
    layout.root_cluster = exfat.FirstClusterOfRootDirectory;
    layout.active_fat = static_cast<std::uint8_t>(exfat_active_fat(exfat));
    return layout;
}

// Has to run before check_exfat_volume, which takes run.exfat as it is left here. Nothing is
// refused at this point, so a damaged volume still gets its report.
void describe_exfat_media(TesselRun& run)
{
    run.format = DirectoryFormat::exfat;
    run.exfat = read_exfat_layout(run.dir_buffer);
    run.layout = exfat_disk_layout(run.exfat);
    const ExfatLayout& exfat = run.exfat;
    std::uint64_t sector_bytes = shown_sector_bytes(exfat);
    // The limit is shifted down by the largest sector shift, so a length that passes can be
    // multiplied by any allowed sector size without wrapping. A longer one shows the largest
    // 64-bit capacity.
    std::uint64_t capacity = exfat.VolumeLength <= std::numeric_limits<std::uint64_t>::max() >> exfat_largest_sector_shift
                                 ? exfat.VolumeLength * sector_bytes
                                 : std::numeric_limits<std::uint64_t>::max();
    dos::console_write(clear_screen);
    dos::console_write(media_heading);
    dos::console_write(boot_area_line);
    dos::console_printf(exfat_fat_start_format, static_cast<unsigned>(exfat.FatOffset));
    dos::console_printf(exfat_heap_start_format, static_cast<unsigned>(exfat.ClusterHeapOffset));
    // Goes through a string because the count has 64 bits, while the neighbouring values are
    // passed as unsigned.
    dos::console_printf(exfat_total_sectors_format, std::to_string(exfat.VolumeLength).c_str());
    dos::console_printf(exfat_sector_size_format, static_cast<unsigned>(sector_bytes));
    dos::console_printf(exfat_cluster_size_format, static_cast<unsigned>(shown_sectors_per_cluster(exfat)));
    dos::console_write(capacity_label);
    dos::console_write(format_capacity(capacity));
    describe_exfat_fields(exfat);
}

// The order matters: the layout check comes first because the size of the boot region and its read
// depend on a valid sector shift. The checksum comes before the flags, so a volume that fails on
// both counts is refused for its checksum.
void check_exfat_volume(TesselRun& run)
{
    const ExfatLayout& exfat = run.exfat;
    if (ExfatLayoutFault fault = check_exfat_layout(exfat); fault != ExfatLayoutFault::none) {
        dos::console_printf(exfat_damaged_boot_format, std::string(layout_fault_text(fault)).c_str());
        dos::exit_program(1);
    }
    // A length of exactly 0xFFFFFFFF still passes; one sector more does not. The later casts of
    // sector numbers to 32 bits rely on this.
    if (exfat.VolumeLength > std::numeric_limits<std::uint32_t>::max())
        dos::exit_with_message(exfat_too_many_sectors, 1);
    std::uint32_t sector_bytes = exfat_bytes_per_sector(exfat);
    std::vector<std::uint8_t> region(std::size_t{sector_bytes} * exfat_boot_region_sectors);
    transfer_sectors(run, Direction::read, region, 0, exfat_boot_region_sectors);
    if (!exfat_boot_checksum_matches(region, sector_bytes))
        dos::exit_with_message(exfat_boot_checksum_mismatch, 1);
    if (exfat_volume_dirty(exfat))
        dos::exit_with_message(exfat_dirty_refusal, 1);
    if (exfat_media_failure(exfat))
        dos::exit_with_message(exfat_media_failure_refusal, 1);
}

}  // namespace tessel
