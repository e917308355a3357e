// The undo file made in a run and put on disk before the repack's first write; undo_replay.h
// plays it back.
#pragma once

#include "tessel/run_state.h"
#include "tessel/undo/undo_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel {

// Before the first write: the volume's identity read from the disk, with the records of the
// plan (one for every sector the repack writes, in the order it first writes them). file and
// offset say where the volume lies.
UndoFile prepare_undo(TesselRun& run, const std::string& file, std::uint64_t offset, std::vector<UndoRecord> records);

// The file at path made new and durable with its directory, or the run refused (message,
// status 1): path exists, is the volume behind drive, or cannot be written (with the system's
// reason; a file begun is removed).
void save_undo_file(const std::string& path, std::span<const std::uint8_t> bytes, unsigned drive);

// A file name for an undo file in directory, after the volume's file and the time (UTC, to the
// microsecond).
std::string undo_file_name(const std::string& directory, const std::string& volume_file,
                           std::int64_t unix_microseconds);

// Before the repack's first write, on the volume run.request.drive stands for: the undo file
// made and put on disk, at path or, when path is empty, in directory under a name of its own.
// A volume opened read-only is refused as write-protected first, and no file is made.
void record_undo(TesselRun& run, const std::string& path, const std::string& directory,
                 std::vector<UndoRecord> records);

}  // namespace tessel
