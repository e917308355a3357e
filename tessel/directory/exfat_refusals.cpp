// Each way an exFAT directory is refused, and its text.
#include "tessel/directory/exfat_refusals.h"

#include "tessel/texts.h"

namespace tessel {

// Maps each fault of an entry set or a cluster chain to the text that refuses the directory, with
// one switch for each enum and no state. A null result means there is nothing to refuse, so
// callers must test for it before they print.
const char* exfat_set_fault_format(ExfatSetFault fault)
{
    switch (fault) {
    case ExfatSetFault::none:
        return nullptr;
    case ExfatSetFault::past_directory:
        return exfat_set_past_end_format;
    case ExfatSetFault::secondary_not_in_use:
        return exfat_secondary_not_in_use_format;
    case ExfatSetFault::secondary_out_of_order:
        return exfat_secondary_out_of_order_format;
    case ExfatSetFault::name_length:
        return exfat_name_length_format;
    case ExfatSetFault::secondary_count:
        return exfat_secondary_count_format;
    case ExfatSetFault::checksum:
        return exfat_set_checksum_format;
    case ExfatSetFault::lone_secondary:
        return exfat_lone_secondary_format;
    case ExfatSetFault::unknown_critical:
        return exfat_unknown_critical_format;
    }
    // Reached only by a value without a case above. A fault added to the enum needs its own case,
    // or it ends here and looks like no fault.
    return nullptr;
}

const char* exfat_chain_fault_format(ExfatChainFault fault)
{
    switch (fault) {
    case ExfatChainFault::none:
        return nullptr;
    case ExfatChainFault::outside_heap:
        return exfat_outside_heap_format;
    case ExfatChainFault::free_in_bitmap:
        return exfat_free_cluster_format;
    case ExfatChainFault::bad_cluster:
        return exfat_bad_cluster_format;
    case ExfatChainFault::loop:
        return exfat_chain_loop_format;
    case ExfatChainFault::length_mismatch:
        return exfat_chain_length_format;
    case ExfatChainFault::too_long:
        return exfat_too_large_format;
    }
    // As above, a new chain fault without a case would come back as null.
    return nullptr;
}

}  // namespace tessel
