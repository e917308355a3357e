// The end of a run by a signal. From the first directory write on, the signals that end a run
// wait; they are acted on only between two directory writes, so that every directory on the
// disk is either as it was or fully repacked.
#pragma once

namespace tessel {

// Before and after each directory is written: ends the run (terminal restored, message, status
// 128 plus the signal's number) when a signal has arrived, or with status 1 when a write to the
// screen has failed, else holds them from here on.
void before_directory_write();
void after_directory_write();

}  // namespace tessel
