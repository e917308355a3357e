// The disk layout and the media report.
#include "tessel/volume/media.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/limits.h"
#include "tessel/run_state.h"
#include "tessel/texts.h"
#include "tessel/volume/boot_fields.h"
#include "tessel/volume/exfat_media.h"
#include "tessel/volume/fat_type.h"

#include "dos/console.h"
#include "dos/program.h"

namespace tessel {
namespace {

// The sector size's high byte: the size is read from it alone, the low byte only checked.
constexpr std::size_t boot_bytes_per_sector_high = boot_bytes_per_sector + 1;

constexpr std::uint32_t fat_reserved_entries = 2;

// Whole sectors for the root directory, a partial last sector counted whole.
std::uint32_t root_sectors(std::uint16_t root_entries, std::uint16_t bytes_per_sector)
{
    if (bytes_per_sector == 0)
        return 0;
    std::uint32_t bytes = std::uint32_t{root_entries} * dir_entry_size;
    return (bytes + bytes_per_sector - 1) / bytes_per_sector;
}

// The region starts as 16-bit sector numbers take them, wrapping as they wrap: what the media
// report of the default run shows.
std::uint32_t wrapped(std::uint32_t sector)
{
    return static_cast<std::uint16_t>(sector);
}

}  // namespace

std::uint32_t reported_total_sectors(std::span<const std::uint8_t> boot)
{
    std::uint32_t total = get_le16(boot, boot_total_sectors);
    return total != 0 ? total : get_le32(boot, boot_total_sectors_32);
}

DiskLayout layout_from_boot_sector(std::span<const std::uint8_t> boot, bool any_fat)
{
    if (any_fat)
        return any_fat_layout(boot);
    DiskLayout layout;
    layout.bytes_per_sector = static_cast<std::uint16_t>(boot[boot_bytes_per_sector_high] * 256);
    layout.sectors_per_cluster = boot[boot_sectors_per_cluster];
    layout.reserved_sectors = get_le16(boot, boot_reserved_sectors);
    layout.fat_count = boot[boot_fat_count];
    layout.root_entries = get_le16(boot, boot_root_entries);
    layout.total_sectors = get_le16(boot, boot_total_sectors);
    layout.media_byte = boot[boot_media_byte];
    layout.sectors_per_fat = get_le16(boot, boot_sectors_per_fat);
    layout.sectors_per_track = get_le16(boot, boot_sectors_per_track);
    layout.heads = get_le16(boot, boot_heads);
    layout.fat_start = layout.reserved_sectors;
    layout.dir_start = wrapped(layout.reserved_sectors + layout.sectors_per_fat * layout.fat_count);
    layout.dir_sectors = root_sectors(layout.root_entries, layout.bytes_per_sector);
    layout.data_start = wrapped(layout.dir_start + layout.dir_sectors);
    return layout;
}

namespace {

// The values the lines above cannot show: --any-fat's lines after the capacity.
void describe_any_fat(const DiskLayout& layout)
{
    dos::console_printf(fat_type_format, unsigned{layout.fat_bits});
    std::uint32_t clusters = count_of_clusters(layout);
    dos::console_printf(cluster_count_format, static_cast<unsigned>(clusters));
    if (layout.fat_bits == 32 && clusters < fat32_smallest_count)
        dos::console_printf(below_fat32_minimum_format, static_cast<unsigned>(fat32_smallest_count));
    dos::console_printf(sectors_per_fat_format, static_cast<unsigned>(layout.sectors_per_fat));
    if (layout.root_cluster != 0)
        dos::console_printf(root_cluster_format, static_cast<unsigned>(layout.root_cluster));
    if (layout.active_fat != 0)
        dos::console_printf(active_fat_format, unsigned{layout.active_fat} + 1);
}

}  // namespace

void describe_media(TesselRun& run)
{
    run.format = DirectoryFormat::fat;
    if (run.any_fat && is_exfat_boot_sector(run.dir_buffer)) {
        describe_exfat_media(run);
        return;
    }
    run.layout = layout_from_boot_sector(run.dir_buffer, run.any_fat);
    const DiskLayout& layout = run.layout;
    // The default run takes the 16-bit count alone, and refuses a volume whose count is in the
    // 32-bit field; the report shows the count all the same, so that it does not read as empty.
    std::uint32_t total_sectors = reported_total_sectors(run.dir_buffer);
    std::string capacity = format_capacity(std::uint64_t{total_sectors} * layout.bytes_per_sector);
    dos::console_write(clear_screen);
    dos::console_write(media_heading);
    dos::console_write(boot_area_line);
    dos::console_printf(fat_start_format, static_cast<int>(layout.fat_start));
    dos::console_printf(dir_start_format, static_cast<int>(layout.dir_start));
    dos::console_printf(data_start_format, static_cast<int>(layout.data_start));
    dos::console_printf(total_sectors_format, static_cast<unsigned>(total_sectors));
    dos::console_printf(sectors_per_track_format, layout.sectors_per_track);
    dos::console_printf(heads_format, layout.heads);
    dos::console_printf(media_byte_format, unsigned{layout.media_byte});
    dos::console_printf(cluster_size_format, static_cast<int>(layout.sectors_per_cluster));
    dos::console_write(capacity_label);
    dos::console_write(capacity);
    if (run.any_fat)
        describe_any_fat(layout);
}

bool layout_is_supported(const DiskLayout& layout)
{
    if (layout.root_entries > largest_root_entries || layout.bytes_per_sector == 0 ||
        layout.sectors_per_cluster == 0 || layout.total_sectors == 0)
        return false;
    // The disk layer moves sectors of the volume's own size only when it is a power of two.
    std::uint32_t sector = layout.bytes_per_sector;
    if ((sector & (sector - 1)) != 0 || sector > largest_sector_size)
        return false;
    if (std::uint64_t{layout.dir_sectors} * sector > dir_buffer_size ||
        std::uint64_t{layout.sectors_per_fat} * sector > fat_buffer_size)
        return false;
    // The regions again, without the 16-bit wrap, must end inside the volume.
    std::uint32_t data_start = layout.reserved_sectors +
                               std::uint32_t{layout.sectors_per_fat} * layout.fat_count +
                               layout.dir_sectors;
    if (data_start > layout.total_sectors)
        return false;
    std::uint32_t clusters = (layout.total_sectors - data_start) / layout.sectors_per_cluster;
    // Twelve bits an entry, and entries 0 and 1 hold no cluster. A cluster size smaller than
    // the one the volume was made with counts more clusters than its FAT has entries for.
    std::uint32_t fat_entries = std::uint32_t{layout.sectors_per_fat} * sector * 2 / 3;
    return clusters < fat16_smallest_count && clusters + fat_reserved_entries <= fat_entries;
}

void check_drive_supported(TesselRun& run)
{
    if (run.format == DirectoryFormat::exfat) {
        check_exfat_volume(run);
        return;
    }
    if (run.any_fat) {
        if (!any_fat_layout_is_supported(run.layout))
            dos::exit_with_message(not_a_fat_volume, 1);
        return;
    }
    // A sector size that is not a multiple of 256 is not the size the layout was taken with.
    if (layout_is_supported(run.layout) && run.dir_buffer[boot_bytes_per_sector] == 0)
        return;
    dos::console_write(unsupported_drive);
    // A volume of today that the option takes is told so; a FAT12 one keeps the refusal alone.
    DiskLayout wide = any_fat_layout(run.dir_buffer);
    if (wide.fat_bits != 12 && any_fat_layout_is_supported(wide))
        dos::console_printf(any_fat_takes_format, unsigned{wide.fat_bits});
    dos::exit_program(1);
}

void check_fat_media(TesselRun& run)
{
    // exFAT keeps no media byte in its boot sector to compare.
    if (run.format == DirectoryFormat::exfat || run.fat_buffer[0] == run.layout.media_byte)
        return;
    dos::exit_with_message(media_disagree, 1);
}

std::string format_capacity(std::uint64_t capacity)
{
    std::string digits = std::to_string(capacity);
    std::string text(1, ' ');
    if (digits.size() < 12)
        text.append(12 - digits.size(), ' ');
    return text + digits;
}

}  // namespace tessel
