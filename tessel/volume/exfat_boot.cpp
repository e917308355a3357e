// The exFAT boot sector's fields and checks, and the boot region's checksum.
#include "tessel/volume/exfat_boot.h"

#include <algorithm>
#include <string_view>

namespace tessel {

namespace {

// Recognises a boot sector by its name and zero bytes, copies its little-endian fields into an
// ExfatLayout, and judges those fields in an order where later checks lean on earlier ones. The
// reader only copies, so a layout may hold values that its inline helpers cannot shift by until
// check_exfat_layout has returned none. The checksum functions work on raw bytes and take the
// sector size from their caller, so that size has to be known to be sound first.
constexpr std::string_view exfat_name = "EXFAT   ";

}  // namespace

bool is_exfat_boot_sector(std::span<const std::uint8_t> boot_sector)
{
    // The test reads bytes 0 to 63 only, so passing it does not show that the 512 bytes
    // read_exfat_layout needs are there.
    if (boot_sector.size() < exfat_must_be_zero + exfat_must_be_zero_length)
        return false;
    auto name = boot_sector.subspan(exfat_file_system_name, exfat_name.size());
    if (!std::equal(name.begin(), name.end(), exfat_name.begin()))
        return false;
    auto zeros = boot_sector.subspan(exfat_must_be_zero, exfat_must_be_zero_length);
    return std::all_of(zeros.begin(), zeros.end(), [](std::uint8_t b) { return b == 0; });
}

ExfatLayout read_exfat_layout(std::span<const std::uint8_t> boot_sector)
{
    ExfatLayout layout;
    layout.VolumeLength = get_le64(boot_sector, exfat_volume_length);
    layout.FatOffset = get_le32(boot_sector, exfat_fat_offset);
    layout.FatLength = get_le32(boot_sector, exfat_fat_length);
    layout.ClusterHeapOffset = get_le32(boot_sector, exfat_cluster_heap_offset);
    layout.ClusterCount = get_le32(boot_sector, exfat_cluster_count);
    layout.FirstClusterOfRootDirectory = get_le32(boot_sector, exfat_first_cluster_of_root);
    layout.FileSystemRevision = get_le16(boot_sector, exfat_file_system_revision);
    layout.VolumeFlags = get_le16(boot_sector, exfat_volume_flags);
    layout.BytesPerSectorShift = boot_sector[exfat_bytes_per_sector_shift];
    layout.SectorsPerClusterShift = boot_sector[exfat_sectors_per_cluster_shift];
    layout.NumberOfFats = boot_sector[exfat_number_of_fats];
    layout.BootSignature = get_le16(boot_sector, exfat_boot_signature);
    return layout;
}

ExfatLayoutFault check_exfat_layout(const ExfatLayout& layout)
{
    using Fault = ExfatLayoutFault;
    if (layout.BootSignature != exfat_boot_signature_value)
        return Fault::boot_signature;
    // The high byte is the major revision; the minor one is free, so 0x0100 and 0x0105 pass and
    // 0x0200 does not.
    if (layout.FileSystemRevision >> 8 != 1)
        return Fault::revision;
    // This has to come before the lines below that shift by the value or divide by the sector
    // size.
    if (layout.BytesPerSectorShift < exfat_least_sector_shift || layout.BytesPerSectorShift > exfat_largest_sector_shift)
        return Fault::sector_shift;
    // The sum is taken as int, so 9 + 255 gives 264 and is refused instead of wrapping within a
    // byte.
    if (layout.BytesPerSectorShift + layout.SectorsPerClusterShift > exfat_largest_cluster_shift)
        return Fault::cluster_shift;
    if (layout.NumberOfFats != 1 && layout.NumberOfFats != 2)
        return Fault::fat_count;
    if (layout.VolumeLength < exfat_least_volume_bytes >> layout.BytesPerSectorShift)
        return Fault::volume_length;
    if (layout.FatOffset < exfat_fat_region_start)
        return Fault::fat_offset;
    // Each cluster has a 32-bit entry, and so have the two reserved ones before cluster 2.
    std::uint64_t fat_bytes = (std::uint64_t{layout.ClusterCount} + exfat_first_data_cluster) * 4;
    std::uint64_t sector_bytes = exfat_bytes_per_sector(layout);
    // Rounded up to whole sectors: 1,000 clusters need 1,002 entries, 4,008 bytes, so 8 sectors of
    // 512.
    if (layout.FatLength < (fat_bytes + sector_bytes - 1) / sector_bytes)
        return Fault::fat_length;
    std::uint64_t fats_end = layout.FatOffset + std::uint64_t{layout.FatLength} * layout.NumberOfFats;
    if (layout.ClusterHeapOffset < fats_end)
        return Fault::cluster_heap_offset;
    std::uint64_t heap_end =
        layout.ClusterHeapOffset + (std::uint64_t{layout.ClusterCount} << layout.SectorsPerClusterShift);
    // At the largest count the last cluster is number count + 1, 0xFFFFFFF6, just below the
    // bad-cluster mark.
    if (layout.ClusterCount == 0 || layout.ClusterCount > exfat_largest_cluster_count ||
        heap_end > layout.VolumeLength)
        return Fault::cluster_count;
    if (!exfat_cluster_in_heap(layout, layout.FirstClusterOfRootDirectory))
        return Fault::root_cluster;
    return Fault::none;
}

std::uint32_t exfat_boot_checksum(std::span<const std::uint8_t> sectors, std::uint32_t bytes_per_sector)
{
    std::uint32_t sum = 0;
    std::size_t length = std::size_t{bytes_per_sector} * exfat_checksummed_sectors;
    for (std::size_t i = 0; i < length; ++i) {
        // Skipped bytes do not rotate the sum either; the positions count from the region's start,
        // so only the boot sector is affected.
        if (i == exfat_volume_flags || i == exfat_volume_flags + 1 || i == exfat_percent_in_use)
            continue;
        // Rotates right by one bit, then adds: a sum of 1 followed by byte 2 gives 0x80000002.
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + sectors[i];
    }
    return sum;
}

bool exfat_boot_checksum_matches(std::span<const std::uint8_t> region, std::uint32_t bytes_per_sector)
{
    if (region.size() < std::size_t{bytes_per_sector} * exfat_boot_region_sectors)
        return false;
    std::uint32_t sum = exfat_boot_checksum(region, bytes_per_sector);
    auto stored = region.subspan(std::size_t{bytes_per_sector} * exfat_checksum_sector, bytes_per_sector);
    // The checksum is repeated through the whole sector, 128 times in 512 bytes, and one differing
    // copy fails the region.
    for (std::size_t at = 0; at < stored.size(); at += 4)
        if (get_le32(stored, at) != sum)
            return false;
    return true;
}

}  // namespace tessel
