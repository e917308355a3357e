// exFAT directory chains followed and checked.
#include "tessel/volume/exfat_chain.h"

#include <algorithm>
#include <utility>

namespace tessel {

namespace {

// Walks cluster chains in two ways. Directories and tables go through follow, which lists every
// cluster and stops at a bound; file data goes through follow_data, which keeps extents and finds
// loops as it goes, since a stream's length may far exceed the heap. Both return what they
// gathered before the trouble together with the fault, so a caller has to look at the fault before
// taking the list as complete. Cluster sizes and heap limits come from the layout unchecked, so it
// must have passed check_exfat_layout first.
ExfatChain failed(ExfatChain chain, ExfatChainFault fault, std::uint32_t at)
{
    chain.fault = fault;
    chain.at = at;
    return chain;
}

ExfatChainFault check_cluster(const ExfatLayout& layout, std::span<const std::uint8_t> bitmap, std::uint32_t cluster)
{
    // The heap test comes first because the bitmap index is the cluster number less 2, which would
    // wrap for clusters 0 and 1.
    if (!exfat_cluster_in_heap(layout, cluster))
        return ExfatChainFault::outside_heap;
    if (!exfat_cluster_in_use(bitmap, cluster))
        return ExfatChainFault::free_in_bitmap;
    return ExfatChainFault::none;
}

// Takes its own copy, as sorting would destroy the chain order the caller still needs.
bool has_repeat(std::vector<std::uint32_t> clusters)
{
    std::sort(clusters.begin(), clusters.end());
    return std::adjacent_find(clusters.begin(), clusters.end()) != clusters.end();
}

// The FAT's links from `first` for at most `most` clusters, or to the end mark where
// `most` only bounds the walk; each cluster checked against the bitmap where it is known.
ExfatChain follow(const ExfatLayout& layout, std::span<const std::uint8_t> fat, std::span<const std::uint8_t> bitmap,
                  bool bitmap_known, std::uint32_t first, std::uint64_t most)
{
    ExfatChain chain;
    std::uint32_t cluster = first;
    while (true) {
        ExfatChainFault fault = bitmap_known ? check_cluster(layout, bitmap, cluster)
                                : exfat_cluster_in_heap(layout, cluster) ? ExfatChainFault::none
                                                                         : ExfatChainFault::outside_heap;
        if (fault != ExfatChainFault::none)
            return failed(chain, fault, cluster);
        chain.clusters.push_back(cluster);
        std::uint32_t next = exfat_fat_entry(fat, cluster);
        // The end mark is looked at before the bound, so a chain of exactly `most` clusters ends
        // without a fault.
        if (next == exfat_end_of_chain)
            return chain;
        if (next == exfat_bad_cluster)
            return failed(chain, ExfatChainFault::bad_cluster, cluster);
        // A loop is looked for only here, at the bound, which is what ends the walk round one. The
        // next link joins the list for the test: with `most` 3, the chain 5, 6, 7 and back to 5
        // shows its repeat only then. Once a chain repeats, every later cluster has been met
        // before, so `next` is a right one to report. Without a repeat it is taken off again,
        // leaving `most` clusters.
        if (chain.clusters.size() >= most) {
            chain.clusters.push_back(next);
            if (has_repeat(chain.clusters))
                return failed(chain, ExfatChainFault::loop, next);
            chain.clusters.pop_back();
            return failed(chain, ExfatChainFault::too_long, cluster);
        }
        cluster = next;
    }
}

std::uint64_t largest_directory_clusters(const ExfatLayout& layout)
{
    // Never 0 for a checked layout: clusters of 32 MB still give 8, and clusters of 4,096 bytes
    // give 65,536.
    return exfat_largest_directory_bytes / exfat_bytes_per_cluster(layout);
}

ExfatData data_failed(ExfatData data, ExfatChainFault fault, std::uint32_t at)
{
    data.fault = fault;
    data.at = at;
    return data;
}

void add_cluster(std::vector<ExfatExtent>& extents, std::uint32_t cluster)
{
    // Only a cluster directly after the last extent lengthens it: 5, 6, 9 become {5, 2} and {9,
    // 1}, while 7, 6 stay two extents. The sum is 64-bit so that it cannot wrap round to a low
    // cluster.
    if (!extents.empty() && std::uint64_t{extents.back().first} + extents.back().count == cluster)
        ++extents.back().count;
    else
        extents.push_back({cluster, 1});
}

// Cuts the list to its first n clusters in chain order: {5, 3}, {20, 4} with n = 5 becomes {5, 3},
// {20, 2}. A list holding fewer than n is left as it is.
void keep_first_clusters(std::vector<ExfatExtent>& extents, std::uint64_t n)
{
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        if (kept + extents[i].count >= n) {
            extents[i].count = static_cast<std::uint32_t>(n - kept);
            extents.resize(extents[i].count != 0 ? i + 1 : i);
            return;
        }
        kept += extents[i].count;
    }
}

// Of a chain known to come back, with the given period, to a cluster it met: how many clusters
// it holds before it meets one again, and (repeated) that one.
std::uint64_t clusters_before_repeat(std::span<const std::uint8_t> fat, std::uint32_t first, std::uint64_t period,
                                     std::uint32_t& repeated)
{
    std::uint32_t behind = first;
    std::uint32_t ahead = first;
    // With `ahead` one period in front, the two first meet where the loop begins. For 3, 4, 5, 6
    // and back to 4 the period is 3: `ahead` starts at 6, one step brings both to 4, and the
    // result is 1 + 3 = 4 clusters with 4 repeated.
    for (std::uint64_t i = 0; i < period; ++i)
        ahead = exfat_fat_entry(fat, ahead);
    std::uint64_t lead_in = 0;
    for (; behind != ahead; ++lead_in) {
        behind = exfat_fat_entry(fat, behind);
        ahead = exfat_fat_entry(fat, ahead);
    }
    repeated = behind;
    return lead_in + period;
}

// A file's FAT chain. A loop is found with no memory of the clusters met (Brent's way: each
// link is compared with one cluster kept, which moves ahead at every power of two steps), so
// that a DataLength far past the heap's size costs no more than the heap's clusters.
ExfatData follow_data(const ExfatLayout& layout, std::span<const std::uint8_t> fat, std::uint32_t first,
                      std::uint64_t count)
{
    ExfatData data;
    std::uint32_t cluster = first;
    std::uint32_t kept = first;
    std::uint64_t power = 1;
    std::uint64_t steps = 0;
    for (std::uint64_t taken = 1;; ++taken) {
        if (!exfat_cluster_in_heap(layout, cluster))
            return data_failed(data, ExfatChainFault::outside_heap, cluster);
        add_cluster(data.extents, cluster);
        std::uint32_t next = exfat_fat_entry(fat, cluster);
        // The only way out without a fault: the end mark on exactly the last cluster the length
        // calls for.
        if (next == exfat_end_of_chain)
            return taken == count ? data : data_failed(data, ExfatChainFault::length_mismatch, cluster);
        if (next == exfat_bad_cluster)
            return data_failed(data, ExfatChainFault::bad_cluster, cluster);
        if (taken == count)
            return data_failed(data, ExfatChainFault::length_mismatch, cluster);
        ++steps;
        // `steps` counts the links since `kept` was set, so on the first return to it that is the
        // loop's period. For 3, 4, 5, 6 and back to 4, `kept` is 3, then 4, then 6, and is met
        // again after 3 steps. By then 4 and 5 have been added twice, so the extents are cut back
        // to hold each cluster once.
        if (next == kept) {
            std::uint32_t repeated = 0;
            keep_first_clusters(data.extents, clusters_before_repeat(fat, first, steps, repeated));
            return data_failed(data, ExfatChainFault::loop, repeated);
        }
        // Moved only after the comparison, and with twice the room each time, so that `kept` ends
        // up inside the loop with enough steps to go round it.
        if (steps == power) {
            kept = next;
            power *= 2;
            steps = 0;
        }
        cluster = next;
    }
}

}  // namespace

std::uint32_t exfat_fat_entry(std::span<const std::uint8_t> fat, std::uint32_t cluster)
{
    std::size_t at = std::size_t{cluster} * 4;
    // A chain that leaves the FAT's bytes ends there instead of reading past them; callers that
    // know the count then see it as too short.
    return at + 4 <= fat.size() ? get_le32(fat, at) : exfat_end_of_chain;
}

bool exfat_cluster_in_use(std::span<const std::uint8_t> bitmap, std::uint32_t cluster)
{
    // Cluster 2 is bit 0 of the first byte, lowest bit first: cluster 11 is bit 9, so bit 1 of
    // byte 1. A cluster past the bitmap's end counts as free.
    std::size_t bit = cluster - exfat_first_data_cluster;
    return bit / 8 < bitmap.size() && (bitmap[bit / 8] >> bit % 8 & 1) != 0;
}

ExfatChain exfat_root_chain_in_fat(const ExfatLayout& layout, std::span<const std::uint8_t> fat)
{
    // The root has no stream to give its length, so the largest directory is the bound.
    return follow(layout, fat, {}, false, layout.FirstClusterOfRootDirectory, largest_directory_clusters(layout));
}

ExfatChain exfat_chain_in_bitmap(ExfatChain chain, std::span<const std::uint8_t> bitmap)
{
    // An earlier fault is passed on untouched, so what the FAT showed takes precedence over the
    // bitmap.
    if (chain.fault != ExfatChainFault::none)
        return chain;
    for (std::uint32_t cluster : chain.clusters)
        if (!exfat_cluster_in_use(bitmap, cluster))
            return failed(std::move(chain), ExfatChainFault::free_in_bitmap, cluster);
    return chain;
}

ExfatChain exfat_root_chain(const ExfatLayout& layout, std::span<const std::uint8_t> fat, std::span<const std::uint8_t> bitmap)
{
    return exfat_chain_in_bitmap(exfat_root_chain_in_fat(layout, fat), bitmap);
}

ExfatChain exfat_table_chain(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                             std::uint32_t first_cluster, std::uint64_t data_length)
{
    std::uint64_t cluster_bytes = exfat_bytes_per_cluster(layout);
    // Rounded up, as a table need not fill its last cluster: 5,000 bytes in clusters of 4,096 take
    // 2.
    std::uint64_t count = (data_length + cluster_bytes - 1) / cluster_bytes;
    // A length the heap cannot hold is refused before a chain that long is walked.
    if (count == 0 || count > layout.ClusterCount)
        return failed({}, ExfatChainFault::length_mismatch, first_cluster);
    ExfatChain chain = follow(layout, fat, {}, false, first_cluster, count);
    // The bound here was the table's own length, so passing it means a wrong length, not an
    // oversized directory.
    if (chain.fault == ExfatChainFault::too_long)
        chain.fault = ExfatChainFault::length_mismatch;
    else if (chain.fault == ExfatChainFault::none && chain.clusters.size() != count)
        return failed(chain, ExfatChainFault::length_mismatch, chain.clusters.back());
    return chain;
}

ExfatChain exfat_directory_chain(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                                 std::span<const std::uint8_t> bitmap, const ExfatStream& stream)
{
    std::uint64_t cluster_bytes = exfat_bytes_per_cluster(layout);
    // Tested first, as this also bounds the count, and so the list built below.
    if (stream.data_length > exfat_largest_directory_bytes)
        return failed({}, ExfatChainFault::too_long, stream.first_cluster);
    // Unlike a table or a file, a directory has to fill whole clusters and cannot be empty.
    if (stream.data_length == 0 || stream.data_length % cluster_bytes != 0)
        return failed({}, ExfatChainFault::length_mismatch, stream.first_cluster);
    std::uint64_t count = stream.data_length / cluster_bytes;
    if (!stream.no_fat_chain) {
        // The bitmap is asked during the walk, so the first fault in chain order is reported,
        // whichever kind it is.
        ExfatChain chain = follow(layout, fat, bitmap, true, stream.first_cluster, count);
        if (chain.fault == ExfatChainFault::too_long)
            chain.fault = ExfatChainFault::length_mismatch;  // longer than DataLength says
        else if (chain.fault == ExfatChainFault::none && chain.clusters.size() != count)
            return failed(chain, ExfatChainFault::length_mismatch, chain.clusters.back());
        return chain;
    }
    // One run of clusters; what the FAT says of them means nothing.
    ExfatChain chain;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Added in 64 bits, so that a run near the top of the number range cannot wrap round to
        // clusters at the heap's start.
        std::uint64_t cluster = std::uint64_t{stream.first_cluster} + i;
        if (cluster > UINT32_MAX)
            return failed(chain, ExfatChainFault::outside_heap, stream.first_cluster);
        if (ExfatChainFault fault = check_cluster(layout, bitmap, static_cast<std::uint32_t>(cluster));
            fault != ExfatChainFault::none)
            return failed(chain, fault, static_cast<std::uint32_t>(cluster));
        chain.clusters.push_back(static_cast<std::uint32_t>(cluster));
    }
    return chain;
}

ExfatData exfat_data_clusters(const ExfatLayout& layout, std::span<const std::uint8_t> fat, const ExfatStream& stream)
{
    std::uint64_t cluster_bytes = exfat_bytes_per_cluster(layout);
    // The remainder is tested apart, since rounding up by addition could wrap for a length near
    // 2^64: 8,193 bytes in clusters of 4,096 give 2 + 1 = 3.
    std::uint64_t count = stream.data_length / cluster_bytes + (stream.data_length % cluster_bytes != 0 ? 1 : 0);
    // An empty stream is sound only when it names no cluster, that is, when its first cluster is
    // 0.
    if (count == 0)
        return stream.first_cluster == 0 ? ExfatData{}
                                         : data_failed({}, ExfatChainFault::length_mismatch, stream.first_cluster);
    if (!stream.no_fat_chain)
        return follow_data(layout, fat, stream.first_cluster, count);
    // Needed before the subtraction below, which would wrap for a first cluster past the heap's
    // end.
    if (!exfat_cluster_in_heap(layout, stream.first_cluster))
        return data_failed({}, ExfatChainFault::outside_heap, stream.first_cluster);
    // One run, cut where the heap ends.
    std::uint64_t room = std::uint64_t{layout.ClusterCount} + exfat_first_data_cluster - stream.first_cluster;
    ExfatData data;
    // `room` is at most ClusterCount, so the smaller value fits 32 bits. With 100 clusters,
    // numbered 2 to 101, a run of 5 from 100 has room for 2: the extent is {100, 2} and the fault
    // names 102.
    data.extents.push_back({stream.first_cluster, static_cast<std::uint32_t>(std::min(count, room))});
    if (count > room)
        return data_failed(data, ExfatChainFault::outside_heap, static_cast<std::uint32_t>(stream.first_cluster + room));
    return data;
}

std::uint64_t exfat_extent_clusters(std::span<const ExfatExtent> extents)
{
    // The total is 64-bit, as several 32-bit counts may add up past 2^32; an empty list gives 0.
    std::uint64_t total = 0;
    for (const ExfatExtent& extent : extents)
        total += extent.count;
    return total;
}

}  // namespace tessel
