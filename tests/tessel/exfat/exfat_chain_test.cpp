// exFAT directory chains: the root's and a subdirectory's clusters, chained or contiguous, and
// each way a chain can be wrong.
#include "tessel/volume/exfat_chain.h"

#include "support/exfat_image.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using tessel::ExfatChainFault;

// A volume of 512-byte clusters: a fragmented root, a chained directory grown around a file,
// and a contiguous one.
struct ChainVolume {
    ExfatImage image;
    ExfatDirectory chained;
    ExfatDirectory contiguous;
    ExfatFileData between;

    // The order of these calls makes the gaps: the file takes its cluster before the directory
    // grows by two more, so the directory's clusters do not follow one another and its links have
    // to be read.
    ChainVolume()
    {
        ExfatGeometry g;
        g.sectors_per_cluster_shift = 0;
        g.cluster_count = 2048;
        image = make_exfat_image(g);
        chained = make_exfat_directory(image, 1, false);
        between = put_exfat_file_data(image, "between", false);
        extend_exfat_chain(image, chained.chain, 2);
        extend_exfat_chain(image, image.root, 1);
        contiguous = make_exfat_directory(image, 3, true);
    }

    tessel::ExfatLayout layout() const { return tessel::read_exfat_layout(std::span(image.bytes).first(512)); }
    std::span<const std::uint8_t> fat() const
    {
        return std::span(image.bytes).subspan(image.geometry.fat_offset * 512, image.fat_length * 512);
    }
    // A copy, which later calls of set_exfat_bitmap do not reach, so it has to be taken after the
    // image is damaged.
    std::vector<std::uint8_t> bitmap() const
    {
        std::vector<std::uint8_t> bytes = exfat_directory_bytes(image, image.bitmap);
        // The bitmap's cluster is longer than the map itself: 2048 clusters need (2048 + 7) / 8 =
        // 256 bytes of the 512. The cut leaves one bit for each cluster of the heap, the first bit
        // standing for cluster 2.
        bytes.resize((image.geometry.cluster_count + 7) / 8);
        return bytes;
    }
    tessel::ExfatStream stream(const ExfatDirectory& dir) const
    {
        return {dir.chain.front(), dir.chain.size() * 512, dir.chain.size() * 512, dir.no_fat_chain};
    }
};

void set_link(ExfatImage& image, std::uint32_t cluster, std::uint32_t value)
{
    // FAT entries are four bytes, little-endian, indexed by cluster number: cluster 5 lies 20
    // bytes into the FAT, and 0xFFFFFFF7 is stored as F7 FF FF FF. The bitmap and the stream stay
    // as they were, so a case can damage a link alone.
    std::size_t at = image.geometry.fat_offset * exfat_sector_bytes(image) + std::size_t{cluster} * 4;
    for (int i = 0; i < 4; ++i)
        image.bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ExfatChains, TheBuildersClusters)
{
    ChainVolume v;
    // What the FAT says of a contiguous directory's clusters means nothing.
    for (std::uint32_t c : v.contiguous.chain)
        set_link(v.image, c, 0x0BADF00D);
    // These two guard the fixture: the first keeps index 1 within the chain, the second makes sure
    // the chain really jumps, since a walk that just counted up would pass on an unbroken one.
    ASSERT_GT(v.chained.chain.size(), 1u);
    ASSERT_NE(v.chained.chain[1], v.chained.chain[0] + 1);
    std::vector<std::uint8_t> bitmap = v.bitmap();
    tessel::ExfatChain root = tessel::exfat_root_chain(v.layout(), v.fat(), bitmap);
    EXPECT_EQ(root.fault, ExfatChainFault::none);
    EXPECT_EQ(root.clusters, v.image.root);
    // The contiguous directory's links now hold 0x0BADF00D, far past a heap of 2048 clusters, so a
    // walk that followed them could not give the expected clusters.
    for (const ExfatDirectory* dir : {&v.chained, &v.contiguous}) {
        tessel::ExfatChain chain = tessel::exfat_directory_chain(v.layout(), v.fat(), bitmap, v.stream(*dir));
        EXPECT_EQ(chain.fault, ExfatChainFault::none);
        EXPECT_EQ(chain.clusters, dir->chain);
    }
}

// One way to break a chain. `damage` changes a fresh volume or the stream made for it, and the
// walk must then give `fault` and the cluster that `at` returns. `at` is a function because
// cluster numbers are known only once a volume is built.
struct ChainCase {
    const char* name;
    bool contiguous;  // which directory, else the chained one; the root where `root`
    bool root;
    void (*damage)(ChainVolume&, tessel::ExfatStream&);
    ExfatChainFault fault;
    // The cluster named, from the builder's record.
    std::uint32_t (*at)(const ChainVolume&, const tessel::ExfatStream&);
};

std::uint32_t first_of_stream(const ChainVolume&, const tessel::ExfatStream& s)
{
    return s.first_cluster;
}

// The index is a template argument so that chained<2> is itself a function of the type `at` wants.
// It is not checked: this directory has clusters 0 to 2.
template <int k>
std::uint32_t chained(const ChainVolume& v, const tessel::ExfatStream&)
{
    return v.chained.chain[k];
}

template <int k>
std::uint32_t contiguous(const ChainVolume& v, const tessel::ExfatStream&)
{
    return v.contiguous.chain[k];
}

template <int k>
std::uint32_t root(const ChainVolume& v, const tessel::ExfatStream&)
{
    return v.image.root[k];
}

// Which cluster is named depends on the fault. A link outside the heap names its target: clusters
// count from 2, so with 2048 of them 2049 is the last and 2050 the first outside. A bad mark names
// the cluster whose link holds it, a loop the cluster it comes back to. With 1536 - 512 = 1024
// bytes it is the second cluster, where the length ends but the chain goes on; with 2048 bytes the
// third, where the chain ends too early. Lengths wrong in themselves (zero, 1504, over 256 MiB)
// name the first cluster.
const ChainCase chain_cases[] = {
    {"LinkPastTheHeap", false, false,
     [](ChainVolume& v, tessel::ExfatStream&) { set_link(v.image, v.chained.chain[0], v.image.geometry.cluster_count + 2); },
     ExfatChainFault::outside_heap, [](const ChainVolume& v, const tessel::ExfatStream&) { return v.image.geometry.cluster_count + 2; }},
    {"LinkToReservedCluster", false, false, [](ChainVolume& v, tessel::ExfatStream&) { set_link(v.image, v.chained.chain[1], 1); },
     ExfatChainFault::outside_heap, [](const ChainVolume&, const tessel::ExfatStream&) { return 1u; }},
    {"FirstClusterZero", false, false, [](ChainVolume&, tessel::ExfatStream& s) { s.first_cluster = 0; },
     ExfatChainFault::outside_heap, first_of_stream},
    {"ClusterFreeInBitmap", false, false,
     [](ChainVolume& v, tessel::ExfatStream&) { set_exfat_bitmap(v.image, v.chained.chain[2], false); },
     ExfatChainFault::free_in_bitmap, chained<2>},
    {"LinkToBadCluster", false, false,
     [](ChainVolume& v, tessel::ExfatStream&) { set_link(v.image, v.chained.chain[1], 0xFFFFFFF7); },
     ExfatChainFault::bad_cluster, chained<1>},
    {"LoopToItsStart", false, false,
     [](ChainVolume& v, tessel::ExfatStream&) { set_link(v.image, v.chained.chain[2], v.chained.chain[0]); },
     ExfatChainFault::loop, chained<0>},
    {"LongerThanItsLength", false, false, [](ChainVolume&, tessel::ExfatStream& s) { s.data_length -= 512; },
     ExfatChainFault::length_mismatch, chained<1>},
    {"ShorterThanItsLength", false, false, [](ChainVolume&, tessel::ExfatStream& s) { s.data_length += 512; },
     ExfatChainFault::length_mismatch, chained<2>},
    {"LengthOfNoWholeCluster", false, false, [](ChainVolume&, tessel::ExfatStream& s) { s.data_length -= 32; },
     ExfatChainFault::length_mismatch, chained<0>},
    {"LengthZero", true, false, [](ChainVolume&, tessel::ExfatStream& s) { s.data_length = 0; },
     ExfatChainFault::length_mismatch, contiguous<0>},
    {"PastTheLargestDirectory", true, false,
     [](ChainVolume&, tessel::ExfatStream& s) { s.data_length = (std::uint64_t{256} << 20) + 512; },
     ExfatChainFault::too_long, contiguous<0>},
    {"RunPastTheHeap", true, false,
     [](ChainVolume& v, tessel::ExfatStream& s) {
         // The heap's last two clusters in use, and a third the heap does not have.
         s.first_cluster = v.image.geometry.cluster_count;
         // The run is 2048, 2049 and 2050. The first two need their bits set, or a free cluster
         // could be told before the walk gets to the heap's end.
         set_exfat_bitmap(v.image, s.first_cluster, true);
         set_exfat_bitmap(v.image, s.first_cluster + 1, true);
     },
     ExfatChainFault::outside_heap, [](const ChainVolume& v, const tessel::ExfatStream&) { return v.image.geometry.cluster_count + 2; }},
    {"RunOverAFreeCluster", true, false,
     [](ChainVolume& v, tessel::ExfatStream&) { set_exfat_bitmap(v.image, v.contiguous.chain[1], false); },
     ExfatChainFault::free_in_bitmap, contiguous<1>},
    {"RootLoop", false, true, [](ChainVolume& v, tessel::ExfatStream&) { set_link(v.image, v.image.root[1], v.image.root[0]); },
     ExfatChainFault::loop, root<0>},
    {"RootFirstClusterFree", false, true,
     [](ChainVolume& v, tessel::ExfatStream&) { set_exfat_bitmap(v.image, v.image.root[0], false); },
     ExfatChainFault::free_in_bitmap, root<0>},
};

TEST(ExfatChains, FaultsNamedAtTheirCluster)
{
    for (const ChainCase& c : chain_cases) {
        ChainVolume v;
        const ExfatDirectory& dir = c.contiguous ? v.contiguous : v.chained;
        tessel::ExfatStream stream = v.stream(dir);
        // Must come before the bitmap is copied, or a bit cleared in the image would not reach the
        // walk.
        c.damage(v, stream);
        std::vector<std::uint8_t> bitmap = v.bitmap();
        tessel::ExfatChain chain = c.root ? tessel::exfat_root_chain(v.layout(), v.fat(), bitmap)
                                          : tessel::exfat_directory_chain(v.layout(), v.fat(), bitmap, stream);
        EXPECT_EQ(chain.fault, c.fault) << c.name;
        EXPECT_EQ(chain.at, c.at(v, stream)) << c.name;
    }
}

TEST(ExfatChains, RootTooLongWithoutALoop)
{
    // 4 KB clusters: 65,536 make the largest directory, one more is past it.
    ExfatGeometry g;
    g.cluster_count = 65600;
    ExfatImage image = make_exfat_image(g);
    // Added to what the root already has, this makes at least 65,537 clusters. No link leads back,
    // so the size limit has to stop the walk: 65,536 clusters of 4096 bytes are 256 MiB.
    extend_exfat_chain(image, image.root, 65536);
    std::vector<std::uint8_t> bitmap = exfat_directory_bytes(image, image.bitmap);
    auto layout = tessel::read_exfat_layout(std::span(image.bytes).first(512));
    auto fat = std::span(image.bytes).subspan(g.fat_offset * 512, image.fat_length * 512);
    tessel::ExfatChain chain = tessel::exfat_root_chain(layout, fat, bitmap);
    EXPECT_EQ(chain.fault, ExfatChainFault::too_long);
    // The clusters accepted before the fault stay in the result; the one past the limit is not
    // added.
    EXPECT_EQ(chain.clusters.size(), 65536u);
}

}  // namespace
