// The exFAT volume's FAT, root, allocation bitmap and up-case table, read and checked.
#include "tessel/volume/exfat_tables.h"

#include "tessel/directory/exfat_entries.h"
#include "tessel/directory/exfat_refusals.h"
#include "tessel/run_state.h"
#include "tessel/texts.h"
#include "tessel/volume/exfat_chain.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/sector_calls.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessel {
namespace {

// Loads what the run needs to know of an exFAT volume into its shared state and ends the run with
// a refusal at the first thing found wrong. The FAT must be read first, since the chains of the
// root, the bitmap and the up-case table are all followed through run.fat_buffer. The root image
// in run.dir_buffer then tells where the two tables lie. Both tables go through the same steps:
// find the entry, build the chain, refuse its faults, read the bytes. The chains are kept until
// the bitmap is loaded, because only then can they be compared with it.
constexpr std::uint32_t fat_entry_bytes = 4;

// A table's chain: the refusal that names it and the cluster found wrong.
void refuse_table_chain_fault(const ExfatChain& chain, const char* holder)
{
    const char* format = exfat_table_length_format;
    // A chain without a fault returns at once, so callers pass every chain through here without
    // testing it. The two length faults keep the format set above.
    switch (chain.fault) {
    case ExfatChainFault::none:
        return;
    case ExfatChainFault::outside_heap:
        format = exfat_table_outside_heap_format;
        break;
    case ExfatChainFault::free_in_bitmap:
        format = exfat_table_free_cluster_format;
        break;
    case ExfatChainFault::bad_cluster:
        format = exfat_table_bad_cluster_format;
        break;
    case ExfatChainFault::loop:
        format = exfat_table_loop_format;
        break;
    case ExfatChainFault::length_mismatch:
    case ExfatChainFault::too_long:
        break;
    }
    dos::console_printf(format, holder, static_cast<unsigned>(chain.at));
    dos::exit_program(1);
}

// The root's chain, refused as the check refuses any directory's.
void refuse_root_chain_fault(const ExfatChain& chain)
{
    // No format means no refusal, and the run goes on. The root has no name of its own, so its
    // path stands in the message.
    if (const char* format = exfat_chain_fault_format(chain.fault)) {
        dos::console_printf(format, "\\");
        dos::exit_program(1);
    }
}

// Sectors past the volume's end fail their read there: the run ends as that read would, before
// memory for them is taken (a lying volume can claim a root of 256 MB and a bitmap of 512 MB).
void end_past_the_volume(TesselRun& run, std::uint64_t end_sector)
{
    // end_sector is one past the last sector wanted: on a volume of 1000 sectors an end of 1000
    // passes and 1001 ends the run. A count of 0 skips the test and leaves any failure to the read
    // itself.
    std::uint32_t volume_sectors = count_volume_sectors(run);
    if (volume_sectors != 0 && end_sector > volume_sectors)
        end_with_disk_error(run, dos::disk_sector_not_found);
}

// The first `bytes` of a table's clusters, only the sectors that hold them read.
std::vector<std::uint8_t> read_table(TesselRun& run, const ExfatChain& chain, std::uint64_t bytes)
{
    // The chain must hold enough clusters for `bytes`, as its entries are used without a bounds
    // test. Both callers see to it: they build the chain from a data length no smaller than
    // `bytes` and refuse its faults first.
    const ExfatLayout& exfat = run.exfat;
    std::uint32_t sector_bytes = exfat_bytes_per_sector(exfat);
    // Rounded up to whole sectors: 5000 bytes in sectors of 512 take 10. With 8 sectors a cluster,
    // the loops below take 8 from the first cluster and 2 from the second.
    std::uint64_t sectors_left = (bytes + sector_bytes - 1) / sector_bytes;
    std::uint32_t per_cluster = exfat_sectors_per_cluster(exfat);
    // Every cluster is tested before the table is allocated, not each one just before its read.
    for (std::size_t i = 0; i * per_cluster < sectors_left; ++i)
        end_past_the_volume(run, exfat_cluster_sector(exfat, chain.clusters[i]) +
                                     std::min<std::uint64_t>(per_cluster, sectors_left - i * per_cluster));
    std::vector<std::uint8_t> table(sectors_left * sector_bytes);
    std::size_t offset = 0;
    for (std::size_t i = 0; sectors_left > 0; ++i) {
        auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(per_cluster, sectors_left));
        auto first = static_cast<std::uint32_t>(exfat_cluster_sector(exfat, chain.clusters[i]));
        transfer_sectors(run, Direction::read, std::span(table).subspan(offset, std::size_t{count} * sector_bytes),
                         first, count);
        offset += std::size_t{count} * sector_bytes;
        sectors_left -= count;
    }
    // Drops the rest of the last sector, 120 bytes in the example of 5000. The up-case checksum
    // runs over exactly the stored length and would fail with them.
    table.resize(bytes);
    return table;
}

// The active bitmap: one bit a cluster of the heap, its bytes past that not kept.
ExfatChain read_allocation_bitmap(TesselRun& run, const ExfatDirectoryEntries& entries)
{
    std::optional<ExfatRootTable> bitmap =
        exfat_root_table(run.dir_buffer, entries, exfat_allocation_bitmap, exfat_active_fat(run.exfat));
    if (!bitmap)
        dos::exit_with_message(exfat_no_bitmap, 1);
    // Rounded up to whole bytes: 1001 clusters need 126. A longer bitmap is accepted, a shorter
    // one would leave clusters without a bit.
    std::uint64_t bitmap_bytes = (std::uint64_t{run.exfat.ClusterCount} + 7) / 8;
    if (bitmap->data_length < bitmap_bytes)
        dos::exit_with_message(exfat_short_bitmap, 1);
    // The chain is built for the whole recorded length, though only the bytes that cover the heap
    // are read.
    ExfatChain chain = exfat_table_chain(run.exfat, run.fat_buffer, bitmap->first_cluster, bitmap->data_length);
    refuse_table_chain_fault(chain, exfat_bitmap_holder);
    run.allocation_bitmap = read_table(run, chain, bitmap_bytes);
    return chain;
}

ExfatChain read_upcase(TesselRun& run, const ExfatDirectoryEntries& entries)
{
    std::optional<ExfatRootTable> upcase = exfat_root_table(run.dir_buffer, entries, exfat_upcase_table);
    if (!upcase)
        dos::exit_with_message(exfat_no_upcase, 1);
    // Limits the read before any chain is followed: a stored table may take no more bytes than one
    // with a unit for each UTF-16 value, 65536 * 2 = 131072.
    if (upcase->data_length > upcase_units * sizeof(char16_t))
        dos::exit_with_message(exfat_upcase_not_a_table, 1);
    ExfatChain chain = exfat_table_chain(run.exfat, run.fat_buffer, upcase->first_cluster, upcase->data_length);
    refuse_table_chain_fault(chain, exfat_upcase_holder);
    UpcaseRead table = read_upcase_table(read_table(run, chain, upcase->data_length), upcase->table_checksum);
    switch (table.fault) {
    case UpcaseFault::none:
        break;
    case UpcaseFault::checksum:
        dos::exit_with_message(exfat_upcase_checksum_mismatch, 1);
    case UpcaseFault::odd_length:
    case UpcaseFault::too_long:
        dos::exit_with_message(exfat_upcase_not_a_table, 1);
    }
    run.upcase_table = std::move(table.table);
    return chain;
}

}  // namespace

void read_exfat_fat(TesselRun& run)
{
    const DiskLayout& layout = run.layout;
    // Cluster numbers start at exfat_first_data_cluster, so the entries below it are read as well.
    // For 1000 clusters that is 1002 entries, 4008 bytes, or 8 sectors of 512.
    std::uint64_t bytes = (std::uint64_t{run.exfat.ClusterCount} + exfat_first_data_cluster) * fat_entry_bytes;
    auto sectors = static_cast<std::uint32_t>((bytes + layout.bytes_per_sector - 1) / layout.bytes_per_sector);
    end_past_the_volume(run, std::uint64_t{active_fat_start(layout)} + sectors);
    run.fat_buffer.assign(std::size_t{sectors} * layout.bytes_per_sector, 0);
    transfer_sectors(run, Direction::read, run.fat_buffer, active_fat_start(layout), sectors);
}

// Needs read_exfat_fat to have run. run.dir_buffer must keep the root until both tables are read,
// as their entries are looked up in it.
void read_exfat_root(TesselRun& run)
{
    const ExfatLayout& exfat = run.exfat;
    ExfatChain root = exfat_root_chain_in_fat(exfat, run.fat_buffer);
    refuse_root_chain_fault(root);
    run.root_clusters.cluster_sectors.clear();
    for (std::uint32_t cluster : root.clusters) {
        // The root is read in whole clusters, so each must lie inside the volume to its last
        // sector.
        end_past_the_volume(run, exfat_cluster_sector(exfat, cluster) + exfat_sectors_per_cluster(exfat));
        // The heap ends inside a volume of 32-bit sector numbers.
        run.root_clusters.cluster_sectors.push_back(static_cast<std::uint32_t>(exfat_cluster_sector(exfat, cluster)));
    }
    run.root_clusters.cluster_count = static_cast<std::uint32_t>(root.clusters.size());
    DirectoryPlace place = root_place(run);
    read_directory_image(run, place, run.dir_buffer, piece_count(place));

    ExfatDirectoryEntries entries = read_exfat_entries(run.dir_buffer);
    ExfatChain bitmap = read_allocation_bitmap(run, entries);
    ExfatChain upcase = read_upcase(run, entries);
    // Waits until the bitmap is in memory; the bitmap's own clusters must be marked as used in it
    // too.
    refuse_table_chain_fault(exfat_chain_in_bitmap(bitmap, run.allocation_bitmap), exfat_bitmap_holder);
    refuse_table_chain_fault(exfat_chain_in_bitmap(upcase, run.allocation_bitmap), exfat_upcase_holder);
    refuse_root_chain_fault(exfat_chain_in_bitmap(std::move(root), run.allocation_bitmap));
}

}  // namespace tessel
