// A stand-in for tessel's sector layer in in-process tests: transfers go to an in-memory volume
// image, every transfer is recorded, and the k-th write can be made to fail (after some of its
// sectors landed), to stop the run part-way through its sectors, or to raise a signal; a flush
// can be made to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace disk_stand_in {

inline constexpr std::size_t outside_dir_buffer = static_cast<std::size_t>(-1);

struct Transfer {
    bool write = false;
    std::uint32_t first_sector = 0;
    std::uint32_t sector_count = 0;
    std::size_t buffer_offset = 0;     // offset in dir_buffer, or outside_dir_buffer
    std::vector<std::uint8_t> data;    // the bytes a write sent
    bool operator==(const Transfer&) const = default;
};

// Thrown by the write at which the disk is made to stop, as a power loss would stop the run.
struct PowerLoss {};

struct RecordingDisk {
    std::vector<std::uint8_t> image;
    std::size_t sector_size = 512;
    std::vector<Transfer> transfers;
    unsigned failing_write = 0;       // this write (counted from 1) fails; 0: none does
    std::uint8_t failure_code = 10;   // the DOS error code it fails with
    std::size_t failing_bytes = 0;    // the bytes it lands before it fails, as a short write would
    unsigned failing_from = 0;        // this write and every later one fail; 0: none do
    unsigned failing_flush = 0;       // this flush (counted from 1) fails; 0: none does
    unsigned flushes = 0;
    unsigned writes = 0;
    unsigned stopping_write = 0;        // this write lands only its first stopping_sectors, then PowerLoss
    std::size_t stopping_sectors = 0;
    unsigned signalling_write = 0;      // this write raises signal_number before it lands
    int signal_number = 0;
};

// The one disk every transfer of the test process reaches; reset it per test.
RecordingDisk& disk();

}  // namespace disk_stand_in
