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

// A file name for an undo file in directory, after the volume's file and the time (UTC, to the
// microsecond).
std::string undo_file_name(const std::string& directory, const std::string& volume_file,
                           std::int64_t unix_microseconds);

// The undo file written as the check of the tree plans the writes, on the volume
// run.request.drive stands for: made at its first record (or at the end, when there is none),
// each record on disk as the walk comes to it, so that no directory's old contents wait in
// memory longer than the walk is in it; the header, which counts the records, written last.
// The file goes to path_asked or, when that is empty, into directory under a name of its own.
struct UndoStream {
    std::string path_asked;
    std::string directory;
    bool begun = false;
    std::string path;
    int handle = -1;
    UndoVolume volume;
    bool wide = false;         // the form with 32-bit sector numbers, once a record needs it
    std::int64_t end = 0;      // the file's length so far
    bool positioned = true;    // the handle's position is its end
    // What the file holds of each record but its old contents, and where those lie (-1: none).
    struct Kept {
        std::uint32_t sector = 0;
        std::vector<std::uint32_t> checksums;
        std::int64_t at = 0;
        std::int64_t old_at = -1;
    };
    std::vector<Kept> records;
};

// A record added, in the order the repack first writes its sector. The first one makes the file:
// a volume opened read-only is refused as write-protected first, and a path that exists, is the
// volume, or cannot be written is refused (message, status 1, with the system's reason). A
// write that fails refuses the run and removes the file. From the file's making on, the ending
// signals are held: one that arrives ends the run at the next record, or at the finish, with the
// file removed and nothing written.
void append_undo_record(TesselRun& run, UndoStream& undo, const UndoRecord& record);

// Before the first write: the closing mark and the header written, and the file made durable with
// its directory; run.undo_path names it.
void finish_undo_file(TesselRun& run, UndoStream& undo);

// A run that ends before its first write leaves no file begun.
void abandon_undo_file(UndoStream& undo);

}  // namespace tessel
