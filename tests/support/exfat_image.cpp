// The exFAT image builder.
#include "support/exfat_image.h"

#include "support/process.h"
#include "support/tools.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace testing_support {

namespace {

// Builds an exFAT volume as one byte vector and hands out the pieces tests put on it: clusters,
// FAT links, bitmap bits and 32-byte directory entries. ExfatImage is the shared state: its
// geometry and table positions turn a cluster number into a byte offset, and its next_free_cluster
// counter drives allocation. The usual path is make_exfat_image, then take_clusters through the
// directory and file helpers, then entry sets from exfat_file_set written by set_exfat_entries,
// then saving. Entry sets are plain values with their own checksum, so they can be altered and
// resealed before they are written. read_exfat_image enters the same path with a finished volume,
// for reading and editing in place.
constexpr std::uint32_t fat_end = 0xFFFFFFFF;
constexpr std::uint32_t fat_media = 0xFFFFFFF8;
// A valid timestamp, 2024-01-01 12:00:00, for the File entries.
constexpr std::uint32_t timestamp = ((2024u - 1980) << 25) | (1u << 21) | (1u << 16) | (12u << 11);

// Multi-byte fields are stored low byte first whatever the host's order: 0xAA55 becomes 55 AA. The
// span is not bounds-checked, so the caller must leave room for the whole value.
void put16(std::span<std::uint8_t> at, std::size_t offset, std::uint16_t v)
{
    at[offset] = static_cast<std::uint8_t>(v);
    at[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::span<std::uint8_t> at, std::size_t offset, std::uint32_t v)
{
    put16(at, offset, static_cast<std::uint16_t>(v));
    put16(at, offset + 2, static_cast<std::uint16_t>(v >> 16));
}

void put64(std::span<std::uint8_t> at, std::size_t offset, std::uint64_t v)
{
    put32(at, offset, static_cast<std::uint32_t>(v));
    put32(at, offset + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint32_t get32(std::span<const std::uint8_t> at, std::size_t offset)
{
    return std::uint32_t{at[offset]} | std::uint32_t{at[offset + 1]} << 8 | std::uint32_t{at[offset + 2]} << 16 |
           std::uint32_t{at[offset + 3]} << 24;
}

// The builder's case rule: ASCII and Latin-1 letters, and ÿ to Ÿ.
char16_t builder_upper(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    // 0xF7 is the division sign in the middle of the Latin-1 letters and has no case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    // The upper case of this letter lies outside Latin-1, so subtracting 0x20 would give the wrong
    // unit.
    if (c == 0xFF)
        return 0x178;
    return c;
}

// The table compressed: a run of units that are their own upper case as 0xFFFF and its length.
std::vector<std::uint8_t> builder_upcase_table()
{
    std::vector<std::uint16_t> units;
    std::uint32_t c = 0;
    while (c < 0x10000) {
        std::uint32_t run = 0;
        // The cap keeps the run's length within the 16-bit unit that stores it.
        while (c + run < 0x10000 && builder_upper(static_cast<char16_t>(c + run)) == c + run && run < 0xFFFF)
            ++run;
        // A lone self-mapped unit is written as itself, since a marker and a length would take two
        // units. The first run covers 0 to 0x60 and becomes 0xFFFF, 97; 0xF7, alone between mapped
        // letters, stays literal. The whole table comes to 64 units, 128 bytes.
        if (run >= 2) {
            units.push_back(0xFFFF);
            units.push_back(static_cast<std::uint16_t>(run));
            c += run;
        } else {
            units.push_back(builder_upper(static_cast<char16_t>(c)));
            ++c;
        }
    }
    std::vector<std::uint8_t> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        put16(bytes, 2 * i, units[i]);
    return bytes;
}

// Hashes the upper-cased name, so names that differ only in case get the same hash. Each unit goes
// in low byte first; for each byte the sum is rotated right by one bit and the byte added, modulo
// 0x10000.
std::uint16_t name_hash(std::u16string_view name)
{
    std::uint16_t hash = 0;
    for (char16_t c : name) {
        char16_t up = builder_upper(c);
        for (std::uint8_t b : {static_cast<std::uint8_t>(up), static_cast<std::uint8_t>(up >> 8)})
            hash = static_cast<std::uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + b);
    }
    return hash;
}

std::span<std::uint8_t> sector(ExfatImage& image, std::uint64_t n)
{
    return std::span<std::uint8_t>(image.bytes).subspan(n * exfat_sector_bytes(image), exfat_sector_bytes(image));
}

// Cuts the data into cluster-sized pieces, piece i going to the chain's cluster i, so the clusters
// need not be adjacent. A last, partial piece leaves the rest of its cluster as it was. A chain
// too short for the data throws from at(), after the earlier pieces are written; empty data
// touches nothing.
void write_bytes_into_chain(ExfatImage& image, const Chain& chain, std::span<const std::uint8_t> data)
{
    std::size_t cluster = exfat_cluster_bytes(image);
    for (std::size_t at = 0; at < data.size(); at += cluster) {
        std::size_t n = std::min(cluster, data.size() - at);
        std::copy_n(data.begin() + at, n, image.bytes.begin() + exfat_cluster_offset(image, chain.at(at / cluster)));
    }
}

ExfatEntry root_table_entry(std::uint8_t type, const Chain& chain, std::uint64_t length, std::uint32_t checksum)
{
    ExfatEntry e{};
    e[0] = type;
    // Only the up-case table's entry carries a checksum; for the bitmap the argument is ignored.
    if (type == 0x82)
        put32(e, 4, checksum);
    put32(e, 20, chain.front());
    put64(e, 24, length);
    return e;
}

}  // namespace

// Rotates the sum right by one bit and adds the next byte, so the order of bytes counts. For the
// bytes 1, 2 the sum is 1, then 0x80000000 + 0 + 2 = 0x80000002.
std::uint32_t exfat_checksum32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + b;
    return sum;
}

// Bytes 2 and 3 of the first entry hold the checksum itself and are left out, so resealing an
// unchanged set gives the same value again.
std::uint16_t exfat_set_checksum_of(const std::vector<ExfatEntry>& set)
{
    std::uint16_t sum = 0;
    for (std::size_t e = 0; e < set.size(); ++e)
        for (std::size_t i = 0; i < 32; ++i)
            if (e != 0 || (i != 2 && i != 3))
                sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set[e][i]);
    return sum;
}

std::size_t exfat_sector_bytes(const ExfatImage& image)
{
    return std::size_t{1} << image.geometry.bytes_per_sector_shift;
}

std::size_t exfat_cluster_bytes(const ExfatImage& image)
{
    return exfat_sector_bytes(image) << image.geometry.sectors_per_cluster_shift;
}

// Clusters are numbered from 2, the first of the heap. With the default geometry the FAT takes 3
// sectors from sector 24, so the heap starts at sector 27: cluster 2 lies at byte 13824 and
// cluster 3 at 17920. Numbers outside the heap throw.
std::size_t exfat_cluster_offset(const ExfatImage& image, std::uint32_t cluster)
{
    if (cluster < 2 || cluster - 2 >= image.geometry.cluster_count)
        throw std::out_of_range("no such cluster on the volume");
    return image.cluster_heap_offset * exfat_sector_bytes(image) + std::size_t{cluster - 2} * exfat_cluster_bytes(image);
}

// Cluster 2 is bit 0 of the bitmap, lowest bit first: cluster 11 is bit 9, so byte 1, bit 1. The
// byte is found through image.bitmap, as the bitmap may span several clusters. An image whose
// bitmap chain is empty, as read_exfat_image leaves it, makes at() throw.
void set_exfat_bitmap(ExfatImage& image, std::uint32_t cluster, bool in_use)
{
    std::size_t bit = cluster - 2;
    std::uint8_t& byte = image.bytes.at(exfat_cluster_offset(image, image.bitmap.at(bit / 8 / exfat_cluster_bytes(image))) +
                                        bit / 8 % exfat_cluster_bytes(image));
    byte = static_cast<std::uint8_t>(in_use ? byte | 1 << bit % 8 : byte & ~(1 << bit % 8));
}

// The counter only moves forward, so a cluster later marked free in the bitmap is not handed out
// again. When space runs out, the clusters taken before the throw stay taken. The contents of the
// clusters are not touched.
Chain take_clusters(ExfatImage& image, std::size_t n)
{
    Chain chain;
    for (std::size_t i = 0; i < n; ++i) {
        if (image.next_free_cluster - 2 >= image.geometry.cluster_count)
            throw std::length_error("the volume has no free cluster left");
        chain.push_back(image.next_free_cluster++);
        // The bitmap's own clusters are taken before image.bitmap is set; make_exfat_image marks
        // those afterwards.
        if (!image.bitmap.empty())
            set_exfat_bitmap(image, chain.back(), true);
    }
    return chain;
}

void extend_exfat_chain(ExfatImage& image, Chain& chain, std::size_t n)
{
    for (std::uint32_t c : take_clusters(image, n)) {
        std::fill_n(image.bytes.begin() + exfat_cluster_offset(image, c), exfat_cluster_bytes(image), 0);
        chain.push_back(c);
    }
    // The whole chain is linked again, which replaces the end mark of the former last cluster with
    // a link to the first new one.
    set_exfat_chain(image, chain);
}

// FAT entries are indexed by the cluster number itself, without subtracting 2, because entries 0
// and 1 are reserved.
std::uint32_t exfat_fat_entry(const ExfatImage& image, std::uint32_t cluster)
{
    return get32(image.bytes, image.geometry.fat_offset * exfat_sector_bytes(image) + std::size_t{cluster} * 4);
}

// For the chain 5, 6, 9, entry 5 becomes 6, entry 6 becomes 9 and entry 9 the end mark. Entries of
// clusters not in the chain keep their values, and an empty chain writes nothing.
void set_exfat_chain(ExfatImage& image, const Chain& chain)
{
    std::span<std::uint8_t> fat = std::span<std::uint8_t>(image.bytes).subspan(
        image.geometry.fat_offset * exfat_sector_bytes(image), image.fat_length * exfat_sector_bytes(image));
    for (std::size_t i = 0; i < chain.size(); ++i)
        put32(fat, std::size_t{chain[i]} * 4, i + 1 < chain.size() ? chain[i + 1] : fat_end);
}

// Needs a root chain with at least one cluster. The order matters: fields first, then the checksum
// over sectors 0 to 10, then its sector, and last the copy to the backup. Call it again after
// changing a field that the boot sector holds.
void seal_exfat_boot_regions(ExfatImage& image)
{
    const ExfatGeometry& g = image.geometry;
    std::size_t bps = exfat_sector_bytes(image);
    std::span<std::uint8_t> boot = sector(image, 0);
    // Sector 0 is rebuilt from nothing, so fields that ExfatImage does not keep, such as the
    // serial number, get the builder's values even on a volume that was read in.
    std::fill(boot.begin(), boot.end(), 0);
    const std::uint8_t jump[] = {0xEB, 0x76, 0x90, 'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '};
    std::copy(std::begin(jump), std::end(jump), boot.begin());
    put64(boot, 72, image.volume_length);
    put32(boot, 80, g.fat_offset);
    put32(boot, 84, image.fat_length);
    put32(boot, 88, image.cluster_heap_offset);
    put32(boot, 92, g.cluster_count);
    put32(boot, 96, image.root.front());
    put32(boot, 100, 0x1234ABCD);  // the serial number
    put16(boot, 104, 0x0100);
    put16(boot, 106, g.volume_flags);
    boot[108] = g.bytes_per_sector_shift;
    boot[109] = g.sectors_per_cluster_shift;
    boot[110] = 1;
    boot[111] = 0x80;
    boot[112] = 0;
    put16(boot, 510, 0xAA55);
    // The extended boot sectors end in 55 AA at the end of the sector whatever its size, while the
    // boot sector's own signature stays at byte 510.
    for (unsigned s = 1; s <= 8; ++s)
        put32(sector(image, s), bps - 4, 0xAA550000);
    std::uint32_t sum = 0;
    // The volume flags (106, 107) and the percentage in use (112) are skipped, as they may change
    // while the volume is in use without a new checksum.
    for (std::size_t i = 0; i < 11 * bps; ++i)
        if (i != 106 && i != 107 && i != 112)
            sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + image.bytes[i];
    // The checksum sector repeats the same 32-bit value from end to end.
    for (std::size_t at = 0; at < bps; at += 4)
        put32(sector(image, 11), at, sum);
    image.boot_checksum = sum;
    // Sectors 0 to 11 are copied to 12 to 23, so the FAT must not start before sector 24.
    std::copy_n(image.bytes.begin(), 12 * bps, image.bytes.begin() + 12 * bps);
}

// Lays out the volume, then allocates the bitmap, the up-case table and the root in that order.
// With the default geometry each takes one cluster, 2, 3 and 4, and tests get clusters from 5 on.
ExfatImage make_exfat_image(const ExfatGeometry& geometry)
{
    ExfatImage image;
    image.geometry = geometry;
    std::size_t bps = exfat_sector_bytes(image);
    // Two entries more than there are clusters, rounded up to whole sectors: 258 entries are 1032
    // bytes, so 3 sectors of 512.
    image.fat_length = static_cast<std::uint32_t>(((geometry.cluster_count + 2) * 4 + bps - 1) / bps);
    image.cluster_heap_offset = geometry.fat_offset + image.fat_length;
    std::uint64_t heap_end = image.cluster_heap_offset + (std::uint64_t{geometry.cluster_count} << geometry.sectors_per_cluster_shift);
    // Small heaps are padded to a volume of 1 MiB. The default heap ends at sector 2075, past the
    // 2048 that make 1 MiB, so nothing is added there.
    image.volume_length = std::max<std::uint64_t>(heap_end, (1u << 20) / bps);
    image.bytes.assign(image.volume_length * bps, 0);
    put32(std::span<std::uint8_t>(image.bytes), geometry.fat_offset * bps, fat_media);
    put32(std::span<std::uint8_t>(image.bytes), geometry.fat_offset * bps + 4, fat_end);

    std::size_t bitmap_bytes = (geometry.cluster_count + 7) / 8;
    image.bitmap = take_clusters(image, (bitmap_bytes + exfat_cluster_bytes(image) - 1) / exfat_cluster_bytes(image));
    // take_clusters could not mark these while image.bitmap was still empty; the table and the
    // root below are marked as they are taken.
    for (std::uint32_t c : image.bitmap)
        set_exfat_bitmap(image, c, true);
    std::vector<std::uint8_t> table = builder_upcase_table();
    image.upcase_bytes = static_cast<std::uint32_t>(table.size());
    image.upcase_checksum = exfat_checksum32(table);
    image.upcase = take_clusters(image, (table.size() + exfat_cluster_bytes(image) - 1) / exfat_cluster_bytes(image));
    write_bytes_into_chain(image, image.upcase, table);
    image.root = take_clusters(image, geometry.root_clusters);
    for (const Chain* chain : {&image.bitmap, &image.upcase, &image.root})
        set_exfat_chain(image, *chain);

    ExfatEntry label{};
    label[0] = 0x83;
    label[1] = static_cast<std::uint8_t>(geometry.label.size());
    for (std::size_t i = 0; i < geometry.label.size(); ++i)
        put16(label, 2 + 2 * i, geometry.label[i]);
    set_exfat_entries(image, image.root, 0,
                      {label, root_table_entry(0x81, image.bitmap, bitmap_bytes, 0),
                       root_table_entry(0x82, image.upcase, table.size(), image.upcase_checksum)});
    image.root_first_free_entry = 3;
    seal_exfat_boot_regions(image);
    return image;
}

// Entry k goes to the chain's cluster k / per_cluster: with 128 entries in a 4 KB cluster, entry
// 130 is the third of the second cluster. The chain is not grown here; an entry past its end
// throws from at().
void set_exfat_entries(ExfatImage& image, const Chain& clusters, std::size_t first, const std::vector<ExfatEntry>& entries)
{
    std::size_t per_cluster = exfat_cluster_bytes(image) / 32;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t k = first + i;
        std::size_t at = exfat_cluster_offset(image, clusters.at(k / per_cluster)) + k % per_cluster * 32;
        std::copy(entries[i].begin(), entries[i].end(), image.bytes.begin() + at);
    }
}

std::vector<std::uint8_t> exfat_directory_bytes(const ExfatImage& image, const Chain& clusters)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t c : clusters) {
        auto from = image.bytes.begin() + exfat_cluster_offset(image, c);
        bytes.insert(bytes.end(), from, from + exfat_cluster_bytes(image));
    }
    return bytes;
}

// The clusters are one contiguous run, so the directory can be read without FAT links when
// no_fat_chain is set. Ask for at least one if exfat_directory_set is to describe it, as that
// takes the chain's first cluster.
ExfatDirectory make_exfat_directory(ExfatImage& image, std::size_t clusters, bool no_fat_chain)
{
    ExfatDirectory dir{take_clusters(image, clusters), no_fat_chain};
    if (!no_fat_chain)
        set_exfat_chain(image, dir.chain);
    return dir;
}

ExfatFileData put_exfat_file_data(ExfatImage& image, std::string_view data, bool no_fat_chain)
{
    ExfatFileData file;
    file.length = data.size();
    file.no_fat_chain = no_fat_chain;
    // Rounded up to whole clusters: 4096 bytes take one 4 KB cluster, 4097 take two, and empty
    // data none.
    file.chain = take_clusters(image, (data.size() + exfat_cluster_bytes(image) - 1) / exfat_cluster_bytes(image));
    write_bytes_into_chain(image, file.chain,
                           std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    if (!no_fat_chain && !file.chain.empty())
        set_exfat_chain(image, file.chain);
    return file;
}

std::vector<ExfatEntry> exfat_file_set(std::u16string_view name, std::uint16_t attributes, std::uint32_t first_cluster,
                                       std::uint64_t data_length, bool no_fat_chain, const std::vector<ExfatEntry>& extra)
{
    ExfatEntry file{};
    file[0] = 0x85;
    put16(file, 4, attributes);
    put32(file, 8, timestamp);
    put32(file, 12, timestamp);
    put32(file, 16, timestamp);
    ExfatEntry stream{};
    stream[0] = 0xC0;
    // Bit 0 says the stream may have clusters, bit 1 that they are contiguous and the FAT is not
    // to be followed.
    stream[1] = static_cast<std::uint8_t>(0x01 | (no_fat_chain ? 0x02 : 0));
    stream[3] = static_cast<std::uint8_t>(name.size());
    put16(stream, 4, name_hash(name));
    // The valid data length equals the data length written below, so the whole stream counts as
    // written.
    put64(stream, 8, data_length);
    put32(stream, 20, first_cluster);
    put64(stream, 24, data_length);
    std::vector<ExfatEntry> set{file, stream};
    // A name entry holds 15 units and the last is padded with zeros: a name of 16 units takes two,
    // which with the stream entry makes a secondary count of 3.
    for (std::size_t at = 0; at < name.size(); at += 15) {
        ExfatEntry part{};
        part[0] = 0xC1;
        for (std::size_t u = 0; u < 15 && at + u < name.size(); ++u)
            put16(part, 2 + 2 * u, name[at + u]);
        set.push_back(part);
    }
    set.insert(set.end(), extra.begin(), extra.end());
    // Set once the extra entries are in and before the reseal, since the checksum covers this
    // byte.
    set[0][1] = static_cast<std::uint8_t>(set.size() - 1);
    reseal_exfat_set(set);
    return set;
}

std::vector<ExfatEntry> exfat_directory_set(const ExfatImage& image, std::u16string_view name, const ExfatDirectory& dir,
                                            const std::vector<ExfatEntry>& extra)
{
    // A directory's length is that of its whole clusters, however few entries it holds.
    return exfat_file_set(name, exfat_attr_dir, dir.chain.front(), dir.chain.size() * exfat_cluster_bytes(image),
                          dir.no_fat_chain, extra);
}

std::vector<ExfatEntry> exfat_data_set(std::u16string_view name, const ExfatFileData& data, const std::vector<ExfatEntry>& extra)
{
    // Without clusters the first cluster is 0, which names none.
    return exfat_file_set(name, exfat_attr_archive, data.chain.empty() ? 0 : data.chain.front(), data.length,
                          data.no_fat_chain, extra);
}

ExfatEntry exfat_vendor_extension(std::uint8_t guid_byte)
{
    ExfatEntry e{};
    e[0] = 0xE0;
    std::fill_n(e.begin() + 2, 16, guid_byte);
    e[18] = 0x5A;  // vendor-defined bytes
    return e;
}

ExfatEntry exfat_vendor_allocation(std::uint8_t guid_byte, std::uint32_t first_cluster, std::uint64_t data_length)
{
    ExfatEntry e{};
    e[0] = 0xE1;
    e[1] = 0x01;
    std::fill_n(e.begin() + 2, 16, guid_byte);
    // The cluster and the length sit at the same offsets as in a stream entry.
    put32(e, 20, first_cluster);
    put64(e, 24, data_length);
    return e;
}

std::vector<ExfatEntry> exfat_guid_set(std::uint8_t guid_byte)
{
    std::vector<ExfatEntry> set(1);
    set[0][0] = 0xA0;
    std::fill_n(set[0].begin() + 6, 16, guid_byte);
    reseal_exfat_set(set);
    return set;
}

// Clearing the top bit of the type marks an entry as not in use: 0x85 becomes 0x05, 0xC1 becomes
// 0x41. The stored checksum remains that of the set while it was in use. The caller's own vector
// is unchanged.
std::vector<ExfatEntry> exfat_deleted(std::vector<ExfatEntry> entries)
{
    for (ExfatEntry& e : entries)
        e[0] &= 0x7F;
    return entries;
}

std::vector<ExfatEntry> exfat_joined(std::vector<std::vector<ExfatEntry>> sets)
{
    std::vector<ExfatEntry> all;
    for (const auto& set : sets)
        all.insert(all.end(), set.begin(), set.end());
    return all;
}

std::vector<ExfatEntry> exfat_empty_file(std::u16string_view name)
{
    return exfat_file_set(name, exfat_attr_archive, 0, 0, false);
}

std::vector<ExfatEntry> exfat_gone_file(std::u16string_view name)
{
    return exfat_deleted(exfat_empty_file(name));
}

// The set must hold at least its first entry, where the checksum is stored.
void reseal_exfat_set(std::vector<ExfatEntry>& set)
{
    put16(set[0], 2, exfat_set_checksum_of(set));
}

ExfatImage read_exfat_image(std::vector<std::uint8_t> bytes)
{
    const char name[] = "EXFAT   ";
    if (bytes.size() < 512 || !std::equal(name, name + 8, bytes.begin() + 3))
        throw std::invalid_argument("not an exFAT boot sector");
    ExfatImage image;
    image.geometry.bytes_per_sector_shift = bytes[108];
    image.geometry.sectors_per_cluster_shift = bytes[109];
    image.geometry.cluster_count = get32(bytes, 92);
    image.geometry.fat_offset = get32(bytes, 80);
    image.geometry.volume_flags = static_cast<std::uint16_t>(bytes[106] | bytes[107] << 8);
    image.volume_length = get32(bytes, 72) | std::uint64_t{get32(bytes, 76)} << 32;
    image.fat_length = get32(bytes, 84);
    image.cluster_heap_offset = get32(bytes, 88);
    // The bytes must be in place before the root's chain is followed, as exfat_chain_from reads
    // the FAT from the image.
    image.bytes = std::move(bytes);
    image.root = exfat_chain_from(image, get32(image.bytes, 96));
    image.geometry.root_clusters = static_cast<std::uint32_t>(image.root.size());
    // Which clusters are free is not worked out, so the counter starts past the heap and
    // take_clusters throws rather than hand out one in use.
    image.next_free_cluster = image.geometry.cluster_count + 2;
    return image;
}

// Free entries (0) and the end mark both fall outside the heap's range and stop the walk. A chain
// that loops back on itself stops after as many clusters as the heap has.
Chain exfat_chain_from(const ExfatImage& image, std::uint32_t first, std::size_t limit)
{
    Chain chain;
    std::uint32_t cluster = first;
    while (cluster >= 2 && cluster - 2 < image.geometry.cluster_count && chain.size() < limit &&
           chain.size() < image.geometry.cluster_count) {
        chain.push_back(cluster);
        cluster = exfat_fat_entry(image, cluster);
    }
    return chain;
}

// A chained stream may give fewer clusters than its length needs if the FAT ends it early. A
// contiguous one is counted up from the first without a range check; exfat_cluster_offset throws
// later for a cluster outside the heap. A length of 0 gives an empty chain.
Chain exfat_stream_clusters(const ExfatImage& image, std::uint32_t first, std::uint64_t length, bool no_fat_chain)
{
    std::size_t clusters = static_cast<std::size_t>((length + exfat_cluster_bytes(image) - 1) / exfat_cluster_bytes(image));
    if (!no_fat_chain)
        return exfat_chain_from(image, first, clusters);
    Chain chain;
    for (std::size_t i = 0; i < clusters; ++i)
        chain.push_back(static_cast<std::uint32_t>(first + i));
    return chain;
}

// The counterpart of exfat_directory_bytes: a test can take the bytes, change them and put them
// back over the same clusters.
void put_exfat_directory_bytes(ExfatImage& image, const Chain& clusters, std::span<const std::uint8_t> bytes)
{
    write_bytes_into_chain(image, clusters, bytes);
}

void save_exfat_image(const ExfatImage& image, const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    if (!out)
        ADD_FAILURE() << "could not write " << path;
}

void expect_fsck_exfat_clean(const std::string& path)
{
    // With -n fsck.exfat repairs nothing, so the volume is judged as it was saved.
    RunOptions run;
    run.args = {"-n", path};
    RunResult result = run_program(tool_path("fsck.exfat", "exfatprogs"), run);
    EXPECT_EQ(result.status, 0) << describe(result);
}

}  // namespace testing_support
