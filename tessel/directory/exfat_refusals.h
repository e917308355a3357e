// The texts of the check's refusals of an exFAT directory, chosen by what is wrong.
#pragma once

#include "tessel/directory/exfat_entries.h"
#include "tessel/volume/exfat_chain.h"

namespace tessel {

// The console_printf format (one %s: the directory's path) that refuses a directory for a
// fault of one of its entry sets, or of its chain; nullptr for none, which refuses nothing.
const char* exfat_set_fault_format(ExfatSetFault fault);
const char* exfat_chain_fault_format(ExfatChainFault fault);

}  // namespace tessel
