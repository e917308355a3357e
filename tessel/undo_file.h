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
    std::uint16_t identity_sectors = 0;  // sectors 0 up to this one, not included
    std::uint32_t identity_checksum = 0;
};

// A sector the run may write. Most sectors of a directory's clusters are written back as they
// were; for those the old contents are left out (old_contents empty) and new_checksums holds
// the checksum of the contents they keep, so that a file for a large volume stays small.
struct UndoRecord {
    std::uint16_t sector = 0;
    std::vector<std::uint8_t> old_contents;    // sector_size bytes, or none for a sector kept
    std::vector<std::uint32_t> new_checksums;  // every contents the run writes there, in order
};

struct UndoFile {
    UndoVolume volume;
    std::vector<UndoRecord> records;
};

// The header's part before the volume's path: enough to know how long the whole file can be.
inline constexpr std::size_t undo_header_start_size = 32;

// The longest a whole undo file can be whose header begins with these bytes, so that a longer
// one is known to be damaged before it is read; nothing when they begin no undo file.
std::optional<std::uint64_t> longest_undo_file(std::span<const std::uint8_t> header_start);

std::vector<std::uint8_t> encode_undo_file(const UndoFile& undo);

// Nothing when the bytes are not a whole, undamaged undo file.
std::optional<UndoFile> decode_undo_file(std::span<const std::uint8_t> bytes);

}  // namespace tessel
