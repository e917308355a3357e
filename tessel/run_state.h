// The state of one tessel run: the drive's layout, the one transfer record and the two memory
// areas the disk's regions are read into. One struct, so a test can hold a run of its own.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

struct Rehearsal;

inline constexpr std::size_t dir_buffer_size = 32768;
inline constexpr std::size_t fat_buffer_size = 8192;

// The boot sector's fields and the region starts derived from them, in logical sectors.
struct DiskLayout {
    std::uint16_t bytes_per_sector = 0;
    std::uint16_t sectors_per_cluster = 0;
    std::uint16_t reserved_sectors = 0;
    std::uint16_t fat_count = 0;
    std::uint16_t root_entries = 0;
    std::uint16_t total_sectors = 0;
    std::uint16_t media_byte = 0;
    std::uint16_t sectors_per_fat = 0;
    std::uint16_t sectors_per_track = 0;
    std::uint16_t heads = 0;
    std::uint16_t hidden_sectors = 0;
    std::uint16_t fat_start = 0;
    std::uint16_t dir_start = 0;
    std::uint16_t dir_sectors = 0;
    std::uint16_t data_start = 0;
};

// The one record every disk read and write goes through.
struct SectorRequest {
    std::uint16_t drive = 0;
    std::uint16_t first_sector = 0;
    std::uint16_t sector_count = 0;
    std::span<std::uint8_t> buffer;
    std::uint16_t error_word = 0;    // high byte driver status, low byte DOS error code
    std::uint16_t status_flags = 0;  // bit 0 set: the transfer failed
};

struct TesselRun {
    DiskLayout layout;
    SectorRequest request;
    std::array<std::uint8_t, dir_buffer_size> dir_buffer{};
    std::array<std::uint8_t, fat_buffer_size> fat_buffer{};
    // First clusters of the subdirectories entered so far: on a damaged volume two entries can
    // name one directory, and entering it again from each would take exponential time.
    std::bitset<4096> entered_directories;
    // Set while the repack is rehearsed on a copy in memory, before an undo file is written.
    Rehearsal* rehearsal = nullptr;
};

}  // namespace tessel
