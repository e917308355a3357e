// A file's clusters for the ledger of owners: its FAT chain or its run, as far as DataLength
// needs, cut at the first fault with every cluster reached listed once.
#include "tessel/volume/exfat_chain.h"

#include <gtest/gtest.h>

#include <utility>

namespace tessel {
// Stands in tessel because GoogleTest looks for it in the type's own namespace. An extent {10, 3}
// prints as 10+3.
void PrintTo(const ExfatExtent& e, std::ostream* out)
{
    *out << e.first << "+" << e.count;
}
}  // namespace tessel

namespace {

using tessel::ExfatChainFault;
using tessel::ExfatExtent;

constexpr std::uint32_t end = 0xFFFFFFFF;
constexpr std::uint32_t bad = 0xFFFFFFF7;
constexpr std::uint64_t cluster = 512;

// 512-byte clusters 2 to 65.
tessel::ExfatLayout small_heap()
{
    tessel::ExfatLayout layout;
    layout.BytesPerSectorShift = 9;
    layout.SectorsPerClusterShift = 0;
    layout.ClusterCount = 64;
    layout.ClusterHeapOffset = 64;
    return layout;
}

// A chain's links: each cluster given to the next, the last to `last`.
std::vector<std::pair<std::uint32_t, std::uint32_t>> chain(std::initializer_list<std::uint32_t> clusters,
                                                           std::uint32_t last = end)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    // For {10, 11} with 66 as `last` this gives the links 10 to 11 and 11 to 66. An empty list
    // gives none.
    for (auto it = clusters.begin(); it != clusters.end(); ++it)
        links.emplace_back(*it, std::next(it) == clusters.end() ? last : *std::next(it));
    return links;
}

// Links and stream are given apart, so that a case can make them disagree. `extents` holds the
// clusters reached before the fault, and `at` the cluster named, 0 where there is no fault.
struct DataCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    tessel::ExfatStream stream;
    std::vector<ExfatExtent> extents;
    ExfatChainFault fault;
    std::uint32_t at;
};

tessel::ExfatStream chained(std::uint32_t first, std::uint64_t length)
{
    return {first, length, length, false};
}

tessel::ExfatStream run(std::uint32_t first, std::uint64_t length)
{
    return {first, length, length, true};
}

// The length is rounded up to clusters: 5 * 512 - 100 = 2460 bytes still need five, and 10, 11,
// 20, 21, 5 fold into three extents. Where the length ends first, as for 10, 11, 12 under 1024
// bytes, 12 is not listed and 11 is named. A loop names the cluster it comes back to: in
// LongLeadInAndLoop 56 links to 50, so 50 is named and not the start at 40. A run of five from 64
// keeps 64 and 65 and names 66.
const DataCase data_cases[] = {
    {"ChainInOneRun", chain({10, 11, 12}), chained(10, 3 * cluster), {{10, 3}}, ExfatChainFault::none, 0},
    {"FragmentedChainLastClusterPartlyFilled", chain({10, 11, 20, 21, 5}), chained(10, 5 * cluster - 100),
     {{10, 2}, {20, 2}, {5, 1}}, ExfatChainFault::none, 0},
    {"EmptyFile", {}, chained(0, 0), {}, ExfatChainFault::none, 0},
    {"LengthZeroNamingACluster", chain({10}), chained(10, 0), {}, ExfatChainFault::length_mismatch, 10},
    {"FirstClusterZero", {}, chained(0, cluster), {}, ExfatChainFault::outside_heap, 0},
    {"LinkPastTheHeap", chain({10, 11}, 66), chained(10, 3 * cluster), {{10, 2}}, ExfatChainFault::outside_heap, 66},
    {"LinkToABadMark", chain({10, 11}, bad), chained(10, 3 * cluster), {{10, 2}}, ExfatChainFault::bad_cluster, 11},
    {"ShorterThanItsLength", chain({10, 11}), chained(10, 3 * cluster), {{10, 2}}, ExfatChainFault::length_mismatch, 11},
    {"LongerThanItsLength", chain({10, 11, 12}), chained(10, 2 * cluster), {{10, 2}}, ExfatChainFault::length_mismatch, 11},
    {"LinkToItself", chain({10}, 10), chained(10, 9 * cluster), {{10, 1}}, ExfatChainFault::loop, 10},
    {"LoopToItsStart", chain({10, 11, 12}, 10), chained(10, 100 * cluster), {{10, 3}}, ExfatChainFault::loop, 10},
    {"LoopIntoItsMiddle", chain({10, 30, 31, 32, 33}, 31), chained(10, 100 * cluster), {{10, 1}, {30, 4}},
     ExfatChainFault::loop, 31},
    {"LongLeadInAndLoop", chain({40, 41, 42, 43, 44, 50, 51, 52, 53, 54, 55, 56}, 50), chained(40, 1000 * cluster),
     {{40, 5}, {50, 7}}, ExfatChainFault::loop, 50},
    // A length no heap holds: the loop, not the length, ends the walk.
    {"LoopUnderALengthPastTheHeap",
     chain({2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
            24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
            46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65}, 2),
     chained(2, std::uint64_t{1} << 62), {{2, 64}}, ExfatChainFault::loop, 2},
    // What the FAT says of a run's clusters means nothing.
    {"RunWhole", chain({40}, bad), run(40, 3 * cluster), {{40, 3}}, ExfatChainFault::none, 0},
    {"RunPastTheHeap", {}, run(64, 5 * cluster), {{64, 2}}, ExfatChainFault::outside_heap, 66},
    {"RunFromOutsideTheHeap", {}, run(1, cluster), {}, ExfatChainFault::outside_heap, 1},
};

TEST(ExfatDataClusters, FollowedToTheFirstFault)
{
    for (const DataCase& c : data_cases) {
        // One four-byte entry for each number from 0 to 65, zero where the case gives no link. A
        // link from cluster 66 or above would be written past the vector's end.
        std::vector<std::uint8_t> fat(66 * 4, 0);
        for (auto [from, to] : c.links)
            for (int i = 0; i < 4; ++i)
                fat[from * 4 + i] = static_cast<std::uint8_t>(to >> (8 * i));
        // No bitmap is passed, unlike for directories, so this walk cannot tell a cluster that is
        // marked free.
        tessel::ExfatData data = tessel::exfat_data_clusters(small_heap(), fat, c.stream);
        // Compared in the faulty cases too: what was reached before the fault must still be
        // listed, and a loop must not list a cluster twice.
        EXPECT_EQ(data.extents, c.extents) << c.name;
        EXPECT_EQ(data.fault, c.fault) << c.name;
        EXPECT_EQ(data.at, c.at) << c.name;
    }
}

}  // namespace
