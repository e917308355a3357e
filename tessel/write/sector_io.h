// Sector access: the one transfer record, and the protocol every disk read and write follows
// (the request set, read_sectors or write_sectors called, report_disk_error run), in
// transfer_sectors.
#pragma once

#include <cstdint>
#include <span>

namespace tessel {

struct TesselRun;

// The one record every disk read and write goes through.
struct SectorRequest {
    std::uint16_t drive = 0;
    std::uint32_t first_sector = 0;
    std::uint32_t sector_count = 0;
    std::span<std::uint8_t> buffer;
    std::uint16_t error_word = 0;    // high byte driver status, low byte DOS error code
    std::uint16_t status_flags = 0;  // the carry flag (bit 0) set: the transfer failed
    std::uint32_t sectors_reached = 0;  // a write's sectors, from the first, that bytes reached
};

inline constexpr std::uint16_t carry_flag = 0x0001;

// The carry of a transfer's outcome: set when it failed. The other flag bits say nothing.
inline bool carry_set(const SectorRequest& request)
{
    return (request.status_flags & carry_flag) != 0;
}

inline void set_carry(SectorRequest& request, bool failed)
{
    request.status_flags = failed ? carry_flag : 0;
}

enum class Direction { read, write };

// After a transfer: returns quietly when it succeeded, else prints the disk error messages and
// ends the run with status 1.
void report_disk_error(TesselRun& run);

// The disk error messages for a failed request, without ending the run.
void print_disk_error(const SectorRequest& request);

// The run ended as a transfer failing with the DOS error code would end it: a flush that failed
// ends it with dos::disk_write_fault.
[[noreturn]] void end_with_disk_error(TesselRun& run, std::uint8_t code);

// The calling protocol every transfer follows: the request set, the transfer made and its
// outcome reported, a failure ending the run.
void transfer_sectors(TesselRun& run, Direction direction, std::span<std::uint8_t> buffer,
                      std::uint32_t first_sector, std::uint32_t sector_count);

// The same transfer with its outcome left in run.request for the caller: true when it succeeded.
bool try_transfer(TesselRun& run, Direction direction, std::span<std::uint8_t> buffer,
                  std::uint32_t first_sector, std::uint32_t sector_count);

}  // namespace tessel
