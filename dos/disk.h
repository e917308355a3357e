// Absolute disk access, the stand-in for DOS 0Dh and interrupts 25h/26h: whole logical sectors of
// a volume that the drive table maps to an image file or a device, with DOS-style outcomes.
#pragma once

#include <cstdint>
#include <span>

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
};

// DOS 0Dh: everything written so far reaches the image or device. False when it could not.
bool reset_disks();

// The number of drive letters: the highest letter the drive table defines, at least 5 (E:).
int count_drives();

// Interrupt 25h/26h: sector_count sectors of the volume's own size at first_sector of drive
// (0 = A:). Nothing is read or written past the buffer.
DiskOutcome absolute_read(unsigned drive, std::uint16_t first_sector, std::uint16_t sector_count,
                          std::span<std::uint8_t> buffer);
DiskOutcome absolute_write(unsigned drive, std::uint16_t first_sector, std::uint16_t sector_count,
                           std::span<const std::uint8_t> buffer);

// The bytes of the drive's volume: the image from its offset, the partition or the device.
// Opens the volume when no transfer has yet; 0 when it cannot be used.
std::uint64_t volume_size(unsigned drive);

// At the end of a run: flushes, unlocks and closes every volume opened. False when something
// written could not be made to reach the image or device. Idempotent.
bool close_disks();

}  // namespace dos
