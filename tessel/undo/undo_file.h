// The undo file: which volume a run changed, and for every sector the run may write its old
// contents and the checksums of the contents the run writes there. The file is checked whole
// before any of it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessel {

// What identifies the volume: where it lies, and a checksum of the sectors before its root
// directory (the boot sector, the reserved sectors and every FAT), which tessel never writes.
struct UndoVolume {
    std::string file;                   // the image or device
    std::uint64_t offset = 0;           // bytes from the start of the file to the volume
    std::uint32_t sector_size = 0;
    std::uint32_t identity_sectors = 0;  // sectors 0 up to this one, not included
    std::uint32_t identity_checksum = 0;
};

// A sector the run may write. Most sectors of a directory's clusters are written back as they
// were; for those the old contents are left out (old_contents empty) and new_checksums holds
// the checksum of the contents they keep, so that a file for a large volume stays small.
struct UndoRecord {
    std::uint32_t sector = 0;
    std::vector<std::uint8_t> old_contents;    // sector_size bytes, or none for a sector kept
    std::vector<std::uint32_t> new_checksums;  // every contents the run writes there, in order
};

struct UndoFile {
    UndoVolume volume;
    std::vector<UndoRecord> records;
};

std::vector<std::uint8_t> encode_undo_file(const UndoFile& undo);

// The file's parts, for a file written a record at a time: the header for record_count records,
// a record, the closing mark; wide: the form with 32-bit sector numbers, which a file takes only
// where the volume or a record needs it.
std::vector<std::uint8_t> encode_undo_header(const UndoVolume& volume, std::uint32_t record_count, bool wide);
std::vector<std::uint8_t> encode_undo_record(const UndoRecord& record, bool wide);
std::vector<std::uint8_t> encode_undo_closing(std::uint32_t record_count);
bool undo_volume_needs_wide(const UndoVolume& volume);
bool undo_record_needs_wide(const UndoRecord& record);

// The undo file taken in part by part as it is read (the header, each record, the closing
// mark), each part's checksum checked as soon as it is whole, so that a file is read no further
// than its sound parts reach.
struct UndoScan {
    UndoFile undo;              // the parts taken so far
    std::size_t taken = 0;      // bytes of the parts taken
    std::uint32_t record_count = 0;
    bool header_taken = false;
    bool wide = false;          // the file's form with 32-bit sector numbers
    bool wide_needed = false;   // a number taken so far needs that form
    bool complete = false;      // the closing mark is taken
};

// Takes every whole part of bytes, the file from its start as far as it has been read, beyond
// those taken. Gives how many more bytes the next part needs, 0 once the closing mark is taken,
// and nothing when a part is damaged.
std::optional<std::size_t> undo_scan_wanted(UndoScan& scan, std::span<const std::uint8_t> bytes);

// The longest a whole undo file can be whose header the scan has taken: a record for each sector
// it counts, each with old contents and a checksum for every time the sector's directory may be
// written. A longer file is damaged, and known so before it is read.
std::uint64_t longest_undo_file(const UndoScan& scan);

// Nothing when the bytes are not a whole, undamaged undo file.
std::optional<UndoFile> decode_undo_file(std::span<const std::uint8_t> bytes);

}  // namespace tessel
