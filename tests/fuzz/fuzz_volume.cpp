// The whole-run fuzz target's own reading of a FAT volume image.
#include "fuzz_volume.h"

#include <algorithm>

namespace fuzz_volume {
namespace {

// The FAT type follows from the count of data clusters alone: 4084 clusters are still FAT12, 4085
// are FAT16, and 65525 are FAT32. Moving a limit by one makes read_geometry decode the FAT entries
// at the wrong width.
constexpr std::uint32_t fat16_least_clusters = 4085;
constexpr std::uint32_t fat32_least_clusters = 65525;
// Tested in the flags word at offset 40 of a FAT32 boot sector. When it is set, the low four bits
// of that word number the one FAT copy in use.
constexpr std::uint16_t fats_not_mirrored = 0x80;
// The sequence number's bits in a long-name slot's first byte, without the 0x40 flag: 0x42 is slot
// 2 and the last of its set.
constexpr std::uint8_t long_sequence_mask = 0x1F;
constexpr std::uint8_t last_long_slot = 0x40;
constexpr std::size_t long_checksum_at = 13;
// Directories past this size are refused by every run; the walk reads none larger.
constexpr std::size_t largest_directory = std::size_t{65536} * slot_size;
// Stops a walk on a tree the run refuses anyway from taking long.
constexpr std::size_t most_directories = 4096;

// Where a long-name slot keeps its 13 UTF-16 characters.
constexpr std::size_t long_char_offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

ORACLE std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Both bytes must lie inside the span, otherwise the result is 0, so callers may pass offsets
    // past a short image.
    return at + 1 < bytes.size() ? bytes[at] | std::uint32_t{bytes[at + 1]} << 8 : 0;
}

ORACLE std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Each half is bounded on its own: with only the first two bytes present, the result is the
    // low half.
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

ORACLE std::uint32_t saturated(std::uint64_t value)
{
    // Sector numbers are summed in 64 bits and clamped here. A plain cast would wrap a huge sum to
    // a low sector number that looks valid.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

// Entry n of the active FAT; 0 (free, which ends a chain as damage) past the FAT or the image.
ORACLE std::uint32_t fat_entry(const Geometry& g, std::span<const std::uint8_t> image, std::uint32_t n)
{
    std::uint64_t base = std::uint64_t{g.active_fat_start} * g.sector_size;
    std::uint64_t size = std::uint64_t{g.sectors_per_fat} * g.sector_size;
    // A FAT12 entry takes a byte and a half, so entry 3 starts at byte 3 * 3 / 2 = 4. The other
    // widths are whole bytes: FAT16 entry 3 starts at byte 6.
    std::uint64_t at = g.fat_bits == 12 ? std::uint64_t{n} * 3 / 2 : std::uint64_t{n} * g.fat_bits / 8;
    std::uint64_t width = g.fat_bits == 32 ? 4 : 2;
    if (at + width > size || base + at + width > image.size())
        return 0;
    std::size_t offset = static_cast<std::size_t>(base + at);
    // Two FAT12 entries share three bytes. An even entry is the low 12 bits of the word read at
    // its offset, an odd one the high 12 bits, hence the shift by 4.
    if (g.fat_bits == 12)
        return (n % 2 == 0 ? le16(image, offset) : le16(image, offset) >> 4) & 0xFFF;
    if (g.fat_bits == 16)
        return le16(image, offset);
    // The top four bits of a FAT32 entry are reserved and not part of the cluster number. Left in,
    // they could make an ordinary link look like an end mark.
    return le32(image, offset) & 0x0FFFFFFF;
}

// From here on a FAT entry is a mark, not a cluster: the bad-cluster mark and the end marks.
ORACLE std::uint32_t first_mark(const Geometry& g)
{
    // The value is the bad-cluster mark. The end marks lie just above it, so one comparison with
    // >= covers both.
    return g.fat_bits == 12 ? 0xFF7 : g.fat_bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
}

ORACLE bool is_free_or_deleted(std::uint8_t status)
{
    return status == slot_never_used || status == slot_deleted;
}

ORACLE std::uint8_t short_name_checksum(std::span<const std::uint8_t> slot)
{
    std::uint8_t sum = 0;
    // Each step rotates the 8-bit sum right by one and adds the next of the 11 name bytes. The
    // cast drops the carry, as the long-name checksum requires.
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + slot[i]);
    return sum;
}

ORACLE std::span<const std::uint8_t> slot_at(std::span<const std::uint8_t> region, std::size_t k)
{
    return region.subspan(k * slot_size, slot_size);
}

// How many long-name slots just before short entry k form its set: numbered 1 up from the
// entry, each carrying the entry's checksum, the last flagged; 0 when they do not.
ORACLE std::size_t long_set_length(std::span<const std::uint8_t> region, std::size_t k)
{
    std::uint8_t sum = short_name_checksum(slot_at(region, k));
    // The set is stored backwards, with number 1 next to the short entry. For an entry at slot 5
    // with a two-slot name, slot 4 holds 1 and slot 3 holds 0x42, so the result is 2. As i never
    // passes k, the walk stays inside the region, and the result can be subtracted from k without
    // wrapping.
    for (std::size_t i = 1; i <= k; ++i) {
        std::span<const std::uint8_t> slot = slot_at(region, k - i);
        if (is_free_or_deleted(slot[0]) || slot[11] != attr_long_name || slot[long_checksum_at] != sum ||
            (slot[0] & long_sequence_mask) != i)
            return 0;
        if ((slot[0] & last_long_slot) != 0)
            return i;
    }
    return 0;
}

ORACLE bool is_short_entry(std::span<const std::uint8_t> slot)
{
    // Volume labels pass this test too, so walk_tree filters them out itself.
    return !is_free_or_deleted(slot[0]) && slot[11] != attr_long_name;
}

ORACLE std::vector<std::uint32_t> cluster_sectors(const Geometry& g, const std::vector<std::uint32_t>& chain)
{
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t c : chain)
        for (std::uint32_t s = 0; s < g.sectors_per_cluster; ++s)
            sectors.push_back(cluster_sector(g, c) + s);
    return sectors;
}

// The slot index a directory's scan ends at: its first never-used slot past the first one it
// takes, or its slot count.
ORACLE std::size_t end_of_directory(std::span<const std::uint8_t> region, std::size_t first_slot)
{
    std::size_t slots = region.size() / slot_size;
    for (std::size_t k = first_slot + 1; k < slots; ++k)
        if (region[k * slot_size] == slot_never_used)
            return k;
    return slots;
}

}  // namespace

ORACLE bool is_exfat(std::span<const std::uint8_t> image)
{
    static const char name[] = "EXFAT   ";
    return image.size() >= 11 && std::equal(name, name + 8, image.begin() + 3);
}

ORACLE std::size_t platform_sector_size(std::span<const std::uint8_t> image)
{
    std::uint32_t field = le16(image, 11);
    // The exFAT field is a shift count, 9 for 512 bytes. It is bounded below 16 so that the shift
    // stays defined; a larger one gives 0, which matches no size and ends in 512.
    if (is_exfat(image))
        field = image.size() > 108 && image[108] < 16 ? 1u << image[108] : 0;
    for (std::uint32_t size = 128; size <= 4096; size *= 2)
        if (field == size)
            return size;
    return 512;
}

ORACLE Geometry read_geometry(std::span<const std::uint8_t> image, bool any_fat)
{
    Geometry g;
    g.sector_size = platform_sector_size(image);
    g.sectors_per_cluster = image.size() > 13 ? image[13] : 0;
    g.fat_start = le16(image, 14);
    g.fat_count = image.size() > 16 ? image[16] : 0;
    std::uint32_t root_entries = le16(image, 17);
    g.root_entries = root_entries;
    std::uint32_t total = le16(image, 19);
    std::uint32_t fat_size_16 = le16(image, 22);
    g.sectors_per_fat = fat_size_16;
    if (any_fat && total == 0)
        total = le32(image, 32);
    if (any_fat && g.sectors_per_fat == 0)
        g.sectors_per_fat = le32(image, 36);
    g.root_start = saturated(std::uint64_t{g.fat_start} + std::uint64_t{g.sectors_per_fat} * g.fat_count);
    // Rounds up, so that a partly used last sector still counts: 500 entries take 16000 bytes,
    // which is 32 sectors of 512.
    g.root_sectors = static_cast<std::uint32_t>((std::uint64_t{root_entries} * slot_size + g.sector_size - 1) /
                                                g.sector_size);
    g.data_start = saturated(std::uint64_t{g.root_start} + g.root_sectors);
    // Guards both the division by zero and the unsigned subtraction. Where either condition fails,
    // clusters stays 0 and no chain can be followed.
    if (g.sectors_per_cluster != 0 && total > g.data_start)
        g.clusters = (total - g.data_start) / g.sectors_per_cluster;
    g.active_fat_start = g.fat_start;
    if (any_fat) {
        // The type is settled on the count the boot sector gives, before the clamp below lowers
        // it. A cut-off image therefore keeps its entry width.
        bool fat32 = (fat_size_16 == 0 && root_entries == 0) || g.clusters >= fat32_least_clusters;
        g.fat_bits = fat32 ? 32 : g.clusters >= fat16_least_clusters ? 16 : 12;
        if (fat32) {
            g.root_cluster = le32(image, 44);
            std::uint32_t flags = le16(image, 40);
            if ((flags & fats_not_mirrored) != 0)
                g.active_fat_start = saturated(g.fat_start + std::uint64_t{flags & 0x0F} * g.sectors_per_fat);
        }
    }
    // A run that writes has read its whole FAT from the image and found an entry there for
    // every cluster; for any other the count need not be right, only small.
    std::uint64_t fat_at = std::uint64_t{g.active_fat_start} * g.sector_size;
    std::uint64_t fat_bytes = std::uint64_t{g.sectors_per_fat} * g.sector_size;
    if (fat_at < image.size())
        fat_bytes = std::min<std::uint64_t>(fat_bytes, image.size() - fat_at);
    else
        fat_bytes = 0;
    // The first two entries stand for no cluster, hence the minus 2: a 9-sector FAT12 of 4608
    // bytes holds 3072 entries, so at most 3070 clusters. The clamp also bounds the per-cluster
    // tables of walk_tree by the image's size, whatever the boot sector claims.
    std::uint64_t entries = fat_bytes * 8 / g.fat_bits;
    g.clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.clusters, entries > 2 ? entries - 2 : 0));
    return g;
}

ORACLE std::uint32_t cluster_sector(const Geometry& g, std::uint32_t cluster)
{
    // The cluster must be 2 or more, or the subtraction wraps. With data_start 33 and 4 sectors
    // per cluster, cluster 5 starts at 33 + 3 * 4 = 45.
    return saturated(g.data_start + std::uint64_t{cluster - 2} * g.sectors_per_cluster);
}

ORACLE std::uint32_t cluster_of_sector(const Geometry& g, std::uint64_t sector)
{
    if (g.sectors_per_cluster == 0 || sector < g.data_start)
        return 0;
    std::uint64_t cluster = (sector - g.data_start) / g.sectors_per_cluster + 2;
    // Numbering starts at 2, so the last cluster is clusters + 1. The sum is made in 64 bits so
    // that it cannot wrap.
    return cluster <= std::uint64_t{g.clusters} + 1 ? static_cast<std::uint32_t>(cluster) : 0;
}

ORACLE bool in_root_region(const Geometry& g, std::uint64_t sector)
{
    // On FAT32 the root is a cluster chain, so no sector belongs to a root region there.
    return g.root_cluster == 0 && sector >= g.root_start && sector < std::uint64_t{g.root_start} + g.root_sectors;
}

ORACLE Chain chain_from(const Geometry& g, std::span<const std::uint8_t> image, std::uint32_t first)
{
    Chain chain;
    // A first cluster of 0, 1 or past this one gives an empty chain that is not whole, as an empty
    // file has.
    std::uint32_t last = g.clusters + 1;
    std::uint32_t cluster = first;
    // A chain longer than the volume has clusters has looped.
    while (cluster >= 2 && cluster <= last && chain.clusters.size() < g.clusters) {
        chain.clusters.push_back(cluster);
        cluster = fat_entry(g, image, cluster);
        // Tested right after the link is read, before the loop's own conditions. A chain that uses
        // every cluster of the volume can so still end as whole, while a free entry or a link out
        // of range leaves whole false.
        if (cluster >= first_mark(g)) {
            chain.whole = true;
            break;
        }
    }
    return chain;
}

ORACLE std::uint32_t first_cluster(const Geometry& g, std::span<const std::uint8_t> slot)
{
    std::uint32_t cluster = le16(slot, 26);
    // The high word at offset 20 is read for FAT32 only; on the other types it must not change the
    // cluster number.
    if (g.fat_bits == 32)
        cluster |= le16(slot, 20) << 16;
    return cluster;
}

ORACLE std::vector<bool> entry_slots(std::span<const std::uint8_t> region)
{
    std::size_t slots = region.size() / slot_size;
    std::vector<bool> in_entry(slots, false);
    for (std::size_t k = 0; k < slots; ++k) {
        if (!is_short_entry(slot_at(region, k)))
            continue;
        std::size_t length = long_set_length(region, k);
        // Starts at 0 to mark the short entry itself along with its set.
        for (std::size_t i = 0; i <= length; ++i)
            in_entry[k - i] = true;
    }
    return in_entry;
}

ORACLE std::vector<Entry> entries_of(std::span<const std::uint8_t> region)
{
    std::size_t slots = region.size() / slot_size;
    // Two passes are needed because a set stands before its short entry. The first finds which
    // long-name slots are claimed, so that the second does not report them as orphans.
    std::vector<std::size_t> set_length(slots, 0);
    std::vector<bool> in_set(slots, false);
    for (std::size_t k = 0; k < slots; ++k) {
        if (!is_short_entry(slot_at(region, k)))
            continue;
        set_length[k] = long_set_length(region, k);
        for (std::size_t i = 1; i <= set_length[k]; ++i)
            in_set[k - i] = true;
    }
    std::vector<Entry> entries;
    for (std::size_t k = 0; k < slots; ++k) {
        std::span<const std::uint8_t> slot = slot_at(region, k);
        if (is_free_or_deleted(slot[0]) || in_set[k])
            continue;
        Entry entry;
        entry.orphan = slot[11] == attr_long_name;
        // An orphan has a set length of 0 and yields its own slot. A short entry at slot 5 with a
        // set of two yields slots 3 to 5, 96 bytes.
        std::span<const std::uint8_t> all = region.subspan((k - set_length[k]) * slot_size,
                                                           (set_length[k] + 1) * slot_size);
        entry.bytes.assign(all.begin(), all.end());
        entries.push_back(std::move(entry));
    }
    return entries;
}

ORACLE LongName long_name_before(std::span<const std::uint8_t> region, std::size_t k, std::size_t first_slot)
{
    LongName long_name;
    std::size_t length = long_set_length(region, k);
    if (length == 0 || k - length < first_slot) {
        // Only the attribute is looked at, so a deleted long-name slot before the entry counts as
        // well. The name stays unset, which is not the same as an empty one.
        long_name.unsure = k > first_slot && slot_at(region, k - 1)[11] == attr_long_name;
        return long_name;
    }
    std::string name;
    // Walking back from the entry meets the slots in the order of the name, 13 characters each, so
    // appending is enough.
    for (std::size_t i = 1; i <= length; ++i) {
        std::span<const std::uint8_t> slot = slot_at(region, k - i);
        for (std::size_t at : long_char_offsets) {
            std::uint32_t c = le16(slot, at);
            if (c == 0 || c == 0xFFFF) {
                long_name.unsure = i != length;
                long_name.name = name;
                return long_name;
            }
            long_name.unsure = long_name.unsure || c >= 0x80;
            name += static_cast<char>(c);
        }
    }
    long_name.name = name;
    return long_name;
}

ORACLE std::string short_name(std::span<const std::uint8_t> slot)
{
    std::string base(slot.begin(), slot.begin() + 8);
    std::string extension(slot.begin() + 8, slot.begin() + 11);
    // For a field of spaces only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
    // field is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

ORACLE Bytes directory_bytes(const Geometry& g, std::span<const std::uint8_t> image, const Directory& d)
{
    Bytes bytes;
    for (std::uint32_t s : d.sectors) {
        std::uint64_t at = std::uint64_t{s} * g.sector_size;
        // Stops at the first sector that is not wholly in the image. Skipping it instead would
        // shift the later slots, and slot numbers would no longer match the places in d.sectors.
        if (at + g.sector_size > image.size())
            break;
        bytes.insert(bytes.end(), image.begin() + static_cast<long>(at),
                     image.begin() + static_cast<long>(at + g.sector_size));
    }
    // The scan takes a root region's slots only, whatever its last sector holds past them.
    if (d.slot_count != 0 && bytes.size() > d.slot_count * slot_size)
        bytes.resize(d.slot_count * slot_size);
    return bytes;
}

ORACLE Tree walk_tree(const Geometry& g, std::span<const std::uint8_t> image)
{
    Tree tree;
    std::uint32_t last = g.clusters + 1;
    // Indexed directly by cluster number, so entries 0 and 1 exist but stay unused.
    tree.holders.assign(std::size_t{last} + 1, 0);
    tree.on_directory.assign(std::size_t{last} + 1, false);
    std::vector<bool> entered(std::size_t{last} + 1, false);
    std::vector<std::uint32_t> counted(std::size_t{last} + 1, 0);  // the chain that last counted it
    std::uint32_t chain_number = 0;
    auto hold = [&](const std::vector<std::uint32_t>& clusters, bool directory) {
        ++chain_number;
        for (std::uint32_t c : clusters) {
            // A looped chain lists a cluster more than once, yet may count as one holder only.
            // Chain numbers start at 1, so the initial 0 matches no chain.
            if (counted[c] != chain_number)
                ++tree.holders[c];
            counted[c] = chain_number;
            if (directory)
                tree.on_directory[c] = true;
        }
    };

    Directory root;
    if (g.root_cluster == 0) {
        for (std::uint32_t s = 0; s < g.root_sectors; ++s)
            root.sectors.push_back(g.root_start + s);
        root.slot_count = g.root_entries;
    } else {
        Chain chain = chain_from(g, image, g.root_cluster);
        // Without a usable root the tree is returned with no directories at all, so callers cannot
        // count on a first one.
        if (!chain.whole || chain.clusters.size() * g.sectors_per_cluster * g.sector_size > largest_directory)
            return tree;
        root.clusters = chain.clusters;
        root.sectors = cluster_sectors(g, chain.clusters);
        hold(chain.clusters, true);
        // A whole chain proves the root cluster is within the tables. Marking it keeps an entry
        // that points back at the root from entering it again.
        entered[g.root_cluster] = true;
    }
    tree.directories.push_back(root);

    // The list grows while it is walked, so directories come out level by level. Elements are
    // reached by index each time because push_back may move them; region is a copy, so the slot
    // spans into it stay valid. The limit is tested between directories only, so the list can end
    // somewhat longer than it.
    for (std::size_t d = 0; d < tree.directories.size() && tree.directories.size() < most_directories; ++d) {
        Bytes region = directory_bytes(g, image, tree.directories[d]);
        std::size_t first = tree.directories[d].first_slot;
        // Also guarantees that the first slot read below exists.
        if (region.size() <= first * slot_size)
            continue;
        std::size_t end = end_of_directory(region, first);
        // Doubt is passed down: once a directory's first slot is never-used, everything found
        // below it is unsure too.
        bool sure = tree.directories[d].surely_entered && region[first * slot_size] != slot_never_used;
        for (std::size_t k = first; k < end; ++k) {
            std::span<const std::uint8_t> slot = slot_at(region, k);
            if (!is_short_entry(slot) || (slot[11] & attr_label) != 0)
                continue;
            Chain chain = chain_from(g, image, first_cluster(g, slot));
            // The attribute must equal the directory bit exactly. A directory that is also hidden
            // is held like a file and not entered.
            bool directory = slot[11] == attr_directory && !chain.clusters.empty();
            // Holding comes before the checks below, so chains that are broken, too large or
            // already entered still show up in the counts.
            hold(chain.clusters, directory);
            if (!directory || !chain.whole || entered[chain.clusters.front()] ||
                chain.clusters.size() * g.sectors_per_cluster * g.sector_size > largest_directory)
                continue;
            entered[chain.clusters.front()] = true;
            Directory child;
            child.clusters = chain.clusters;
            child.sectors = cluster_sectors(g, chain.clusters);
            child.path = tree.directories[d].path;
            LongName long_name = long_name_before(region, k, first);
            child.path.push_back(PathName{short_name(slot), long_name.name, long_name.unsure});
            // The . entry names the directory's own first cluster, so scanning it would count the
            // directory's chain a second time.
            child.first_slot = 2;
            child.surely_entered = sure;
            tree.directories.push_back(std::move(child));
        }
    }
    return tree;
}

}  // namespace fuzz_volume
