// The end of a run by a signal. From the first directory write on, the signals that end a run
// wait; they are acted on only between two directory writes, so that every directory on the
// disk is either as it was or fully repacked.
#pragma once

#include "tessel/run_state.h"

namespace tessel {

// Before and after each directory is written: ends the run when a signal has arrived, or with
// status 1 when a write to the screen has failed, else holds them from here on. A signal's end
// flushes the disk first: once that succeeded, the terminal is restored and the run ends with
// its message and status 128 plus the signal's number; a failed flush is a write fault, status 1.
void before_directory_write(TesselRun& run);
void after_directory_write(TesselRun& run);

// The same end, where the signals are held for other work that must not be left half done (an
// undo file being written): nothing happens when no signal has arrived.
void end_if_signalled(TesselRun& run);

}  // namespace tessel
