// What the walk takes from one exFAT directory: the entries that hold clusters, the
// subdirectories where the compaction leaves them, and the sectors of a directory's clusters.
#include "tessel/directory/exfat_directory.h"

#include "support/exfat_image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using tessel::ExfatChainFault;

using Entries = std::vector<ExfatEntry>;

// Builds small exFAT volumes in memory and checks what tessel takes from one directory of them.
// Two tests place entry sets in a directory, read its bytes back into sets, and compare the
// cluster holders or the compacted places of the subdirectories with values worked out by hand.
// The two others go from a cluster chain to the first sector of each cluster, with the layout, FAT
// and bitmap taken from the image or set by hand. A list of sets describes the bytes it was read
// from, so it has to be read again once those bytes are compacted.
tessel::ExfatLayout layout_of(const ExfatImage& image)
{
    return tessel::read_exfat_layout(std::span(image.bytes).first(512));
}

// The span looks into image.bytes without copying, so it must not outlive the image or a
// reallocation of that vector.
std::span<const std::uint8_t> fat_of(const ExfatImage& image)
{
    return std::span(image.bytes).subspan(image.geometry.fat_offset * exfat_sector_bytes(image),
                                          image.fat_length * exfat_sector_bytes(image));
}

// A copy, unlike fat_of: a bit changed in the image afterwards does not show in it, so a test
// takes the bitmap after its last allocation and again after damaging it.
std::vector<std::uint8_t> bitmap_of(const ExfatImage& image)
{
    std::vector<std::uint8_t> bytes = exfat_directory_bytes(image, image.bitmap);
    // One bit a cluster, rounded up to a byte: 512 clusters need 64 bytes, and what else the
    // bitmap's cluster holds is cut off.
    bytes.resize((image.geometry.cluster_count + 7) / 8);
    return bytes;
}

// Sets written one after another into a directory from `first` on; where each begins.
std::vector<std::size_t> put_sets(ExfatImage& image, const Chain& dir, std::size_t first, const std::vector<Entries>& sets)
{
    std::vector<std::size_t> starts;
    for (const Entries& set : sets) {
        starts.push_back(first);
        set_exfat_entries(image, dir, first, set);
        first += set.size();
    }
    // One start for each set passed in, deleted ones too, so these indexes differ from the numbers
    // of the sets that the reader returns.
    return starts;
}

// A flat copy of the compared parts of tessel::ExfatHolder, with the stream's fields beside the
// others, so that a whole list can be checked by one EXPECT_EQ. The stream's valid length is not
// among them.
struct Holder {
    std::uint32_t set;
    std::uint8_t type;
    std::u16string name;
    std::uint32_t first_cluster;
    std::uint64_t data_length;
    bool no_fat_chain;
    bool directory;
    std::size_t entry;
    bool operator==(const Holder&) const = default;
};

// GoogleTest prints a mismatch through this. The type is widened to unsigned because a uint8_t
// would print as a character, and std::dec follows because std::hex would stay on for the numbers
// after it. The name is left out, as a UTF-16 string has no stream output.
std::ostream& operator<<(std::ostream& out, const Holder& h)
{
    return out << "set " << h.set << " type " << std::hex << unsigned{h.type} << std::dec << " entry " << h.entry << " cluster "
               << h.first_cluster << " length " << h.data_length << (h.no_fat_chain ? " run" : "")
               << (h.directory ? " directory" : "");
}

TEST(ExfatClusterHolders, EveryEntryThatNamesClustersInOrder)
{
    ExfatImage image = make_exfat_image();
    ExfatFileData data = put_exfat_file_data(image, std::string(5000, 'a'), false);
    ExfatFileData gone = put_exfat_file_data(image, "gone", false);
    ExfatDirectory sub = make_exfat_directory(image, 2, true);
    ExfatFileData packed = put_exfat_file_data(image, "packed", true);
    // The indexes of `at` follow this list: at[2] is the deleted set, so Sub is at[3] here but set
    // 5 in the reader's count, where the deleted set has no number and the three root tables come
    // first.
    std::vector<std::size_t> at = put_sets(
        image, image.root, image.root_first_free_entry,
        {exfat_guid_set(7), exfat_data_set(u"a.txt", data), exfat_deleted(exfat_data_set(u"gone", gone)),
         exfat_directory_set(image, u"Sub", sub), exfat_file_set(u"empty", exfat_attr_archive, 0, 0, false),
         exfat_data_set(u"v", packed, {exfat_vendor_extension(1), exfat_vendor_allocation(2, 77, 4096)}),
         exfat_file_set(u"Broken", exfat_attr_dir, 0, 0, false)});
    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    tessel::ExfatDirectoryEntries entries = tessel::read_exfat_entries(root);
    ASSERT_EQ(entries.problem.fault, tessel::ExfatSetFault::none);

    std::vector<Holder> found;
    for (const tessel::ExfatHolder& h : tessel::exfat_cluster_holders(root, entries)) {
        found.push_back({h.set, h.type, h.name, h.stream.first_cluster, h.stream.data_length, h.stream.no_fat_chain,
                         h.directory, h.entry});
    }
    std::uint32_t bitmap_bytes = (image.geometry.cluster_count + 7) / 8;
    // Label (0) and GUID (3) are missing because they name no clusters, and the empty file (6)
    // because it has none. Broken is listed with cluster 0 all the same, since it is a directory.
    // `entry` is the entry that names the clusters, not the File entry: the stream stands at +1,
    // and the vendor allocation of v at +4, after File, stream, one name entry and the vendor
    // extension.
    const std::vector<Holder> expected = {
        // The sets: label, bitmap, up-case table, GUID, a.txt, Sub, empty, v, Broken.
        {1, 0x81, u"", image.bitmap.front(), bitmap_bytes, false, false, 1},
        {2, 0x82, u"", image.upcase.front(), image.upcase_bytes, false, false, 2},
        {4, 0xC0, u"a.txt", data.chain.front(), 5000, false, false, at[1] + 1},
        {5, 0xC0, u"Sub", sub.chain.front(), 2 * exfat_cluster_bytes(image), true, true, at[3] + 1},
        {7, 0xC0, u"v", packed.chain.front(), 6, true, false, at[5] + 1},
        {7, 0xE1, u"v", 77, 4096, false, false, at[5] + 4},
        {8, 0xC0, u"Broken", 0, 0, false, true, at[6] + 1},
    };
    EXPECT_EQ(found, expected);
}

TEST(ExfatCompactedSubdirectories, WhereTheCompactionPutsThem)
{
    ExfatGeometry g;
    g.sectors_per_cluster_shift = 0;  // 16 entries a cluster
    ExfatImage image = make_exfat_image(g);
    ExfatDirectory dir = make_exfat_directory(image, 2, false);
    ExfatDirectory one = make_exfat_directory(image, 1, false);
    ExfatDirectory two = make_exfat_directory(image, 3, true);
    ExfatFileData file = put_exfat_file_data(image, "x", false);
    // Deleted sets before each directory, one of them a deleted directory; Two (entries 15 to
    // 17) across the edge of the first cluster.
    put_sets(image, dir.chain, 0,
             {exfat_deleted(exfat_data_set(u"old", file)), exfat_directory_set(image, u"One", one),
              exfat_data_set(u"file", file), exfat_deleted(exfat_directory_set(image, u"Gone", two)),
              exfat_deleted(exfat_data_set(u"x", file)), exfat_directory_set(image, u"Two", two)});
    std::vector<std::uint8_t> bytes = exfat_directory_bytes(image, dir.chain);
    tessel::ExfatDirectoryEntries entries = tessel::read_exfat_entries(bytes);
    ASSERT_EQ(entries.problem.fault, tessel::ExfatSetFault::none);

    // Asked before anything is moved: the result tells where each set will stand. Without the
    // deleted sets, One takes entries 0 to 2, the file 3 to 5, and Two 6 to 8, hence the 0 and 6
    // below.
    std::vector<tessel::ExfatChildDirectory> children = tessel::exfat_compacted_subdirectories(bytes, entries);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].name, u"One");
    EXPECT_EQ(children[0].entry, 0u);
    EXPECT_EQ(children[0].stream.first_cluster, one.chain.front());
    EXPECT_EQ(children[1].name, u"Two");
    EXPECT_EQ(children[1].entry, 6u);
    EXPECT_EQ(children[1].stream.first_cluster, two.chain.front());
    EXPECT_TRUE(children[1].stream.no_fat_chain);

    // The compacted image holds them there, and gives the same list.
    ASSERT_TRUE(tessel::compact_exfat_entries(bytes, entries));
    // The compaction rewrote `bytes` in place, so the earlier `entries` no longer describe them.
    tessel::ExfatDirectoryEntries compacted = tessel::read_exfat_entries(bytes);
    for (const tessel::ExfatChildDirectory& child : children) {
        // An entry is 32 bytes, and 0x85 is a File entry in use; a deleted one would read 0x05.
        EXPECT_EQ(bytes[child.entry * 32], 0x85);
        auto set = std::ranges::find(compacted.sets, child.entry, &tessel::ExfatEntrySet::first);
        ASSERT_NE(set, compacted.sets.end());
        EXPECT_EQ(tessel::exfat_set_name(bytes, *set), child.name);
    }
    // In a directory with nothing deleted, each place found is the present one, so a second pass
    // must not shift the list.
    std::vector<tessel::ExfatChildDirectory> again = tessel::exfat_compacted_subdirectories(bytes, compacted);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].entry, children[0].entry);
    EXPECT_EQ(again[1].entry, children[1].entry);
}

// 4,096-byte sectors, two to a cluster: each cluster's first sector from the builder's heap.
TEST(ExfatDirectoryClusters, FirstSectorsInChainOrder)
{
    ExfatGeometry g;
    g.bytes_per_sector_shift = 12;
    g.sectors_per_cluster_shift = 1;
    g.cluster_count = 512;
    ExfatImage image = make_exfat_image(g);
    ExfatDirectory chained = make_exfat_directory(image, 1, false);
    put_exfat_file_data(image, "between", false);
    extend_exfat_chain(image, chained.chain, 2);
    extend_exfat_chain(image, image.root, 1);
    ExfatDirectory run = make_exfat_directory(image, 3, true);
    // The heap begins with cluster 2 and a cluster has two sectors here, so cluster 5 starts 6
    // sectors past the heap's offset.
    auto sectors_of = [&](const Chain& chain) {
        std::vector<std::uint32_t> sectors;
        for (std::uint32_t c : chain)
            sectors.push_back(image.cluster_heap_offset + (c - 2) * 2);
        return sectors;
    };
    // Holds the setup to its purpose: if the file had not come between, the chain would be
    // contiguous, and a walk that ignored the FAT could pass too.
    ASSERT_NE(chained.chain[1], chained.chain[0] + 1);
    std::vector<std::uint8_t> bitmap = bitmap_of(image);
    tessel::ExfatLayout layout = layout_of(image);

    // No stream is passed for the root: no directory entry gives its length, so the end of its
    // chain comes from the FAT.
    tessel::ExfatDirectoryClusters root = tessel::exfat_root_clusters(layout, fat_of(image), bitmap);
    EXPECT_EQ(root.chain.fault, ExfatChainFault::none);
    EXPECT_EQ(root.chain.clusters, image.root);
    EXPECT_EQ(root.cluster_sectors, sectors_of(image.root));
    for (const ExfatDirectory* dir : {&chained, &run}) {
        // 8192 is the cluster size, 4096 bytes times two sectors; a directory's valid length
        // equals its data length.
        tessel::ExfatStream stream{dir->chain.front(), dir->chain.size() * 8192, dir->chain.size() * 8192, dir->no_fat_chain};
        tessel::ExfatDirectoryClusters found = tessel::exfat_directory_clusters(layout, fat_of(image), bitmap, stream);
        EXPECT_EQ(found.chain.fault, ExfatChainFault::none);
        EXPECT_EQ(found.chain.clusters, dir->chain);
        EXPECT_EQ(found.cluster_sectors, sectors_of(dir->chain));
    }

    // A fault lists no sector.
    set_exfat_bitmap(image, chained.chain[2], false);
    tessel::ExfatStream stream{chained.chain.front(), 3 * 8192, 3 * 8192, false};
    // The bitmap is taken afresh to show the cleared bit. The fault is at the third cluster, yet
    // the two sound ones before it give no sectors either.
    tessel::ExfatDirectoryClusters damaged = tessel::exfat_directory_clusters(layout, fat_of(image), bitmap_of(image), stream);
    EXPECT_EQ(damaged.chain.fault, ExfatChainFault::free_in_bitmap);
    EXPECT_EQ(damaged.chain.at, chained.chain[2]);
    EXPECT_TRUE(damaged.cluster_sectors.empty());
}

TEST(ExfatDirectoryClusters, SectorPast32BitsRefused)
{
    // A heap at the top of 32-bit sectors, of 256-sector clusters: cluster 3 starts at 2^32.
    tessel::ExfatLayout layout;
    // Cluster 2 fills sectors 0xFFFFFF00 to 0xFFFFFFFF, the last that 32 bits can number. With
    // four clusters, 2 to 5, and their four bits set, cluster 3 is valid by count and bitmap, so
    // only its sector number can be the cause of the refusal.
    layout.BytesPerSectorShift = 9;
    layout.SectorsPerClusterShift = 8;
    layout.ClusterHeapOffset = 0xFFFFFF00;
    layout.ClusterCount = 4;
    std::vector<std::uint8_t> bitmap = {0x0F};
    auto one_cluster = std::uint64_t{512} << 8;
    // The FAT is empty because a stream with no_fat_chain set takes its clusters from the length:
    // 131,072 bytes make one cluster, and twice that adds cluster 3.
    tessel::ExfatDirectoryClusters low = tessel::exfat_directory_clusters(layout, {}, bitmap, {2, one_cluster, one_cluster, true});
    EXPECT_EQ(low.chain.fault, ExfatChainFault::none);
    EXPECT_EQ(low.cluster_sectors, std::vector<std::uint32_t>{0xFFFFFF00});
    tessel::ExfatDirectoryClusters past =
        tessel::exfat_directory_clusters(layout, {}, bitmap, {2, 2 * one_cluster, 2 * one_cluster, true});
    EXPECT_EQ(past.chain.fault, ExfatChainFault::outside_heap);
    EXPECT_EQ(past.chain.at, 3u);
    EXPECT_TRUE(past.cluster_sectors.empty());
}

}  // namespace
