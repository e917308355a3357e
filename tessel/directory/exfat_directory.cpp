// The clusters an exFAT directory's entries hold, and the subdirectories its compaction leaves.
#include "tessel/directory/exfat_directory.h"

#include <cstdint>

namespace tessel {
namespace {

// The index counts entries, not bytes, and is widened before the multiplication so that the byte
// offset is not computed in 32 bits. subspan checks no bounds, so k must lie inside the image.
std::span<const std::uint8_t> entry_bytes(std::span<const std::uint8_t> image, std::uint32_t k)
{
    return image.subspan(std::size_t{k} * exfat_entry_size, exfat_entry_size);
}

// The clusters an entry names where the generic entry keeps them, with its flags' NoFatChain.
ExfatStream named_clusters(std::span<const std::uint8_t> entry, std::uint16_t flags)
{
    // The 16-bit parameter takes a primary's flags as they are and a secondary's 8-bit flags
    // widened.
    ExfatStream stream;
    stream.first_cluster = get_le32(entry, exfat_first_cluster);
    stream.data_length = get_le64(entry, exfat_data_length);
    // The entry is read for a single length here, so all of its data counts as valid.
    stream.valid_data_length = stream.data_length;
    stream.no_fat_chain = (flags & exfat_flag_no_fat_chain) != 0;
    return stream;
}

// Both bits count: a File entry is a primary but not a benign one, so its clusters are found
// through its secondaries instead.
bool is_benign_primary(std::uint8_t type)
{
    return (type & exfat_type_secondary) == 0 && (type & exfat_type_benign) != 0;
}

// An empty file holds nothing to claim and is dropped. A directory stays even with cluster 0 and
// length 0, because exfat_chain_entries skips the first entered directories by counting them, and
// a missing one would shift that count.
void add_holder(std::vector<ExfatHolder>& holders, ExfatHolder holder)
{
    if (holder.directory || holder.stream.first_cluster != 0 || holder.stream.data_length != 0)
        holders.push_back(std::move(holder));
}

// The set's entries after the primary that may hold clusters: a File set's stream first, then
// any secondary that says it names clusters. A name entry's flags are its own too, but it
// never names any.
void add_secondaries(std::vector<ExfatHolder>& holders, std::span<const std::uint8_t> image, const ExfatEntrySet& set,
                     std::uint32_t index, const std::u16string& name)
{
    for (std::uint32_t k = set.first + 1; k < set.first + set.entries; ++k) {
        auto entry = entry_bytes(image, k);
        std::uint8_t type = entry[exfat_entry_type];
        std::uint8_t flags = entry[exfat_secondary_flags];
        bool stream = set.type == exfat_file && type == exfat_stream_extension;
        // A File set's stream passes whatever its allocation flag says.
        if (!stream && (type == exfat_file_name || (flags & exfat_flag_allocation_possible) == 0))
            continue;
        ExfatHolder holder{index, k, type, name, named_clusters(entry, flags), false};
        if (stream) {
            // For a stream, the generic reading made above is replaced by the one taken from the
            // whole set, and only here can a holder become a directory.
            holder.stream = exfat_set_stream(image, set);
            holder.directory = exfat_set_is_directory(image, set);
        }
        add_holder(holders, std::move(holder));
    }
}

ExfatDirectoryClusters with_sectors(const ExfatLayout& layout, ExfatChain chain)
{
    ExfatDirectoryClusters found{std::move(chain), {}};
    if (found.chain.fault != ExfatChainFault::none)
        return found;
    for (std::uint32_t cluster : found.chain.clusters) {
        std::uint64_t sector = exfat_cluster_sector(layout, cluster);
        // Sector numbers are kept in 32 bits: 4294967296 would be cut to 0 by the cast below. The
        // list is emptied on this fault, so a faulted result never carries part of the sectors.
        if (sector > UINT32_MAX) {
            found.chain.fault = ExfatChainFault::outside_heap;
            found.chain.at = cluster;
            found.cluster_sectors.clear();
            return found;
        }
        found.cluster_sectors.push_back(static_cast<std::uint32_t>(sector));
    }
    return found;
}

}  // namespace

std::vector<ExfatHolder> exfat_cluster_holders(std::span<const std::uint8_t> image, const ExfatDirectoryEntries& entries)
{
    std::vector<ExfatHolder> holders;
    for (std::uint32_t i = 0; i < entries.sets.size(); ++i) {
        const ExfatEntrySet& set = entries.sets[i];
        auto primary = entry_bytes(image, set.first);
        if (set.type == exfat_allocation_bitmap || set.type == exfat_upcase_table) {
            // The root's tables are chained in the FAT: their entries have no NoFatChain.
            add_holder(holders, {i, set.first, set.type, {}, named_clusters(primary, 0), false});
            continue;
        }
        std::u16string name = exfat_set_name(image, set);
        if (is_benign_primary(set.type)) {
            // A primary's flags are two bytes at their own offset, unlike the single byte read
            // from a secondary.
            std::uint16_t flags = get_le16(primary, exfat_primary_flags);
            if ((flags & exfat_flag_allocation_possible) != 0)
                add_holder(holders, {i, set.first, set.type, name, named_clusters(primary, flags), false});
        }
        add_secondaries(holders, image, set, i, name);
    }
    return holders;
}

std::vector<ExfatChildDirectory> exfat_compacted_subdirectories(std::span<const std::uint8_t> image,
                                                                const ExfatDirectoryEntries& entries)
{
    std::vector<ExfatChildDirectory> children;
    // With sets of 3 entries at 0 and 4 entries at 5, the second gets entry 3. In an image already
    // compacted this equals set.first.
    std::uint32_t entry = 0;  // where the set stands once compacted: after every set before it
    for (const ExfatEntrySet& set : entries.sets) {
        if (exfat_set_is_directory(image, set))
            children.push_back({entry, exfat_set_name(image, set), exfat_set_stream(image, set)});
        entry += set.entries;
    }
    return children;
}

// A fault of the chain is handed on with no sectors; otherwise cluster_sectors matches the chain's
// clusters one for one, in order.
ExfatDirectoryClusters exfat_directory_clusters(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                                                std::span<const std::uint8_t> bitmap, const ExfatStream& stream)
{
    return with_sectors(layout, exfat_directory_chain(layout, fat, bitmap, stream));
}

ExfatDirectoryClusters exfat_root_clusters(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                                           std::span<const std::uint8_t> bitmap)
{
    return with_sectors(layout, exfat_root_chain(layout, fat, bitmap));
}

}  // namespace tessel
