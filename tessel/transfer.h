// The one protocol of every sector transfer: the transfer record set, the transfer made, and a
// failure reported at once (which ends the run).
#pragma once

#include "tessel/run_state.h"

#include <cstdint>
#include <span>

namespace tessel {

enum class TransferDirection { read, write };

// sector_count sectors at first_sector into or out of buffer. While a rehearsal is on, the
// rehearsal serves the transfer and nothing is written.
void transfer_sectors(TesselRun& run, TransferDirection direction, std::span<std::uint8_t> buffer,
                      std::uint16_t first_sector, std::uint16_t sector_count);

}  // namespace tessel
