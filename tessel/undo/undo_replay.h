// `tessel --undo FILE`: an undo file played back on the volume it was made on.
#pragma once

#include "tessel/run_state.h"
#include "tessel/undo/undo_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// On the volume run.request.drive stands for: checks that it is the one recorded and that every
// recorded sector holds its old contents or one the run wrote, then writes the old contents
// back. A check that fails refuses with nothing written, unless force is set. Ends the run
// (status 0 when written back, 1 on a refusal).
[[noreturn]] void apply_undo(TesselRun& run, const UndoFile& undo, bool force);

// `tessel --undo FILE`: the file read and checked whole (a damaged or cut file is refused),
// then applied to the volume the command line names or, without one, the volume recorded.
[[noreturn]] void replay_undo_file(TesselRun& run, const std::string& path,
                                   std::optional<std::string_view> volume_word, bool force);

}  // namespace tessel
