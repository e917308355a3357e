// Who holds each cluster of the volume, as the check of the tree follows the chains: no chain, the
// chain of an entry the repack leaves as it is, or a directory the repack writes. Two bits a
// cluster, so that a large volume's ledger stays small; who exactly holds one is found again only
// when two chains meet where that matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel {

enum class ClusterHolder : std::uint8_t { none, other_chain, written_directory };

struct ClusterLedger {
    std::vector<bool> held;
    std::vector<bool> by_written_directory;
};

// A ledger of clusters 0 up to count, not included, none of them held.
void start_ledger(ClusterLedger& ledger, std::size_t count);

ClusterHolder holder_of(const ClusterLedger& ledger, std::uint32_t cluster);
void record_holder(ClusterLedger& ledger, std::uint32_t cluster, ClusterHolder holder);

}  // namespace tessel
