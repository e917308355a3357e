// The repack run once on a copy in memory, before the real run: it tells every sector the run
// will write, that sector's old contents and every contents the run writes there, which the
// undo file must hold before the first real write. The repack is deterministic, so the real run
// writes the same. Every sector call of a run goes through here, so that nothing above knows
// whether the run is rehearsed.
#pragma once

#include "tessel/run_state.h"
#include "tessel/undo/undo_file.h"
#include "tessel/write/sector_io.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tessel {

struct Rehearsal {
    std::size_t sector_size = 0;
    std::map<std::uint32_t, std::vector<std::uint8_t>> contents;  // sectors as the copy has them
    std::vector<UndoRecord> written;                              // in the order first written
    std::map<std::uint32_t, std::size_t> record_of;               // sector -> index in written
    bool disk_failed = false;  // a read of the disk itself failed: the records are incomplete
};

// Carries out run.request: on the disk (sector_calls.h), or while a rehearsal is on, from the
// copy: reads come from the disk with the sectors written so far laid over them, writes reach
// only the copy.
void move_sectors(TesselRun& run, Direction direction);

// Everything written so far made to reach the disk: false when it could not. A rehearsal has
// nothing to flush.
bool flush_disk(TesselRun& run);

// False while a rehearsal is on: nothing the run writes reaches the disk.
bool writes_reach_disk(const TesselRun& run);

// With the root image in dir_buffer, as repack_root takes it: runs the repack on the copy with
// the console muted, and leaves the run as it found it. A refusal of the repack's own is cut
// there, as the real run will be. A failed read of the disk ends the run there and then, with its
// message: the real run need not fail at the same place, and the records would miss what it
// writes after it.
std::vector<UndoRecord> rehearse_repack(TesselRun& run);

}  // namespace tessel
