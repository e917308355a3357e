// The ledger of the clusters' holders, two bits a cluster.
#include "tessel/plan/cluster_ledger.h"

namespace tessel {

// Sizes two parallel bit vectors that together encode a cluster's holder; this must run before any
// lookup or record, as indexes are not checked: a last cluster of 100 needs count 101.
void start_ledger(ClusterLedger& ledger, std::size_t count)
{
    ledger.held.assign(count, false);
    ledger.by_written_directory.assign(count, false);
}

ClusterHolder holder_of(const ClusterLedger& ledger, std::uint32_t cluster)
{
    if (!ledger.held[cluster])
        return ClusterHolder::none;
    return ledger.by_written_directory[cluster] ? ClusterHolder::written_directory : ClusterHolder::other_chain;
}

void record_holder(ClusterLedger& ledger, std::uint32_t cluster, ClusterHolder holder)
{
    // Both bits are overwritten, so recording none frees the cluster.
    ledger.held[cluster] = holder != ClusterHolder::none;
    ledger.by_written_directory[cluster] = holder == ClusterHolder::written_directory;
}

}  // namespace tessel
