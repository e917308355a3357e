// Absolute disk access: whole logical sectors of a volume that the drive table maps to an image
// file or a device, with the outcomes DOS gives. A volume is opened at its first use and kept
// until close_disks.
#pragma once

#include "dos/drives.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dos {

// DOS critical-error codes, as a transfer reports them.
inline constexpr std::uint8_t disk_write_protected = 0;
inline constexpr std::uint8_t disk_unknown_unit = 1;
inline constexpr std::uint8_t disk_not_ready = 2;
inline constexpr std::uint8_t disk_bad_request_length = 5;
inline constexpr std::uint8_t disk_sector_not_found = 8;
inline constexpr std::uint8_t disk_write_fault = 10;
inline constexpr std::uint8_t disk_read_fault = 11;

struct DiskOutcome {
    bool failed = false;
    std::uint16_t error_word = 0;  // high byte driver status (always 0 here), low byte DOS code
    // A write's sectors that bytes reached, from the first on, a sector reached in part counted:
    // all of them when it succeeded, those before the fault when it failed part-way.
    std::uint32_t sectors_reached = 0;
};

// Everything written so far reaches the image or device. False when it could not. (DOS 0Dh.)
bool reset_disks();

// The number of drive letters: the highest letter the drive table defines, at least 5 (E:).
int count_drives();

// What in the drive table's files could not be read, when something could not.
std::optional<DriveTableFault> drive_table_fault();

// Reads or writes sector_count sectors of the volume's own size at first_sector of drive
// (0 = A:). Nothing is read or written past the buffer. (Interrupts 25h and 26h.)
DiskOutcome absolute_read(unsigned drive, std::uint32_t first_sector, std::uint32_t sector_count,
                          std::span<std::uint8_t> buffer);
DiskOutcome absolute_write(unsigned drive, std::uint32_t first_sector, std::uint32_t sector_count,
                           std::span<const std::uint8_t> buffer);

// The drives behind the letters from now on: every volume opened is flushed and closed, as
// close_disks does, and what assign_drive_path put in a drive's place is forgotten. Without it the
// table is loaded from the configuration files when a call first needs it. False when something
// written could not be made to reach the image or device.
bool use_drive_table(const DriveTable& table);

// Puts the image file or device at path behind drive, as a whole volume from byte offset on, in
// place of what the drive table says. It is opened with the same safety as a drive's volume.
void assign_drive_path(unsigned drive, const std::string& path, std::uint64_t offset = 0);

// Volumes opened from now on are opened read-only and locked shared: for a run that writes nothing.
// A write to them fails as write-protected.
void open_disks_read_only();

// Why a volume cannot be used.
enum class OpenError {
    none,
    unknown_unit,   // the drive letter is not defined
    missing,        // no such file or device (system_error says more)
    not_a_volume,   // neither a regular file nor a block device
    in_use,         // mounted, backing a loop device, or opened exclusively elsewhere
    locked,         // another program holds its lock
    cannot_open,    // the open failed (system_error says why)
    outside,        // the offset or partition lies outside the file
    unreadable,     // the partition table or the sector size could not be read (system_error)
};

struct OpenOutcome {
    OpenError error = OpenError::none;
    int system_error = 0;  // errno of the failed call, where there is one
};

// Opens the drive's volume now instead of at its first transfer, and says why it cannot be used.
OpenOutcome open_disk(unsigned drive);

// The system's text for a system_error.
std::string system_error_text(int system_error);

// Where an opened drive's volume lies: the file or device (an absolute path, whatever its
// length) and the byte offset; and whether it was opened for reading only, so that writes to it
// fail as write-protected.
struct VolumeIdentity {
    std::string file;
    std::uint64_t offset = 0;
    bool read_only = false;
};
std::optional<VolumeIdentity> volume_identity(unsigned drive);

// Whether path names the very file or device behind the opened drive.
bool is_volume_file(unsigned drive, const std::string& path);

// The bytes of the drive's volume: the image from its offset, the partition or the device.
// Opens the volume when no transfer has yet; 0 when it cannot be used.
std::uint64_t volume_size(unsigned drive);

// At the end of a run: flushes, unlocks and closes every volume opened. False when something
// written could not be made to reach the image or device. Idempotent.
bool close_disks();

}  // namespace dos
