// The stand-in for tessel's sector transfers: an in-memory volume with a transfer log.
#include "support/tessel_disk_stand_in.h"

#include "tessel/write/sector_calls.h"

#include <algorithm>
#include <csignal>

namespace disk_stand_in {

// Built on the first call and shared by all the transfer functions below, so the image, the log
// and the counters carry over from one request to the next.
RecordingDisk& disk()
{
    static RecordingDisk the_disk;
    return the_disk;
}

}  // namespace disk_stand_in

namespace tessel {
namespace {

constexpr std::uint8_t bad_request_length = 5;
constexpr std::uint8_t sector_not_found = 8;

// Only the start of the request's buffer is tested: one starting 512 bytes into dir_buffer gives
// 512.
std::size_t offset_in_dir_buffer(const TesselRun& run)
{
    const std::uint8_t* start = run.dir_buffer.data();
    const std::uint8_t* at = run.request.buffer.data();
    if (at < start || at >= start + run.dir_buffer.size())
        return disk_stand_in::outside_dir_buffer;
    return static_cast<std::size_t>(at - start);
}

void fail(TesselRun& run, std::uint8_t code)
{
    // The high bit is set over the code, so code 8 gives 0x8008.
    run.request.error_word = static_cast<std::uint16_t>(0x8000 | code);
    set_carry(run.request, true);
}

// Checks the transfer's size and place; gives the byte range, or fails the request.
bool transfer_range(TesselRun& run, std::size_t& offset, std::size_t& length)
{
    disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
    // With 512-byte sectors, 2 sectors from sector 3 give length 1024 and offset 1536. The image
    // must then hold at least 2560 bytes; a range ending exactly at its end passes.
    length = std::size_t{run.request.sector_count} * d.sector_size;
    offset = std::size_t{run.request.first_sector} * d.sector_size;
    if (length > run.request.buffer.size()) {
        fail(run, bad_request_length);
        return false;
    }
    if (offset + length > d.image.size()) {
        fail(run, sector_not_found);
        return false;
    }
    run.request.error_word = 0;
    set_carry(run.request, false);
    return true;
}

disk_stand_in::Transfer record(const TesselRun& run, bool write)
{
    return disk_stand_in::Transfer{write, run.request.first_sector, run.request.sector_count,
                               offset_in_dir_buffer(run), {}};
}

}  // namespace

void read_sectors(TesselRun& run)
{
    disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
    // Logged before the range check, so a rejected read is in the log too.
    d.transfers.push_back(record(run, false));
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!transfer_range(run, offset, length))
        return;
    std::copy_n(d.image.begin() + static_cast<long>(offset), length, run.request.buffer.begin());
}

void write_sectors(TesselRun& run)
{
    disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
    disk_stand_in::Transfer transfer = record(run, true);
    std::size_t offset = 0;
    std::size_t length = 0;
    bool valid = transfer_range(run, offset, length);
    if (valid)
        transfer.data.assign(run.request.buffer.begin(), run.request.buffer.begin() + static_cast<long>(length));
    // Logged before any of the outcomes below, so a write that fails or is cut short still shows
    // all the bytes it was given. A rejected one has no data.
    d.transfers.push_back(transfer);
    if (!valid)
        return;
    // Rejected requests are not counted, so the write numbers compared below are those of valid
    // writes.
    ++d.writes;
    // A handler runs here before the image changes; if it returns, the write goes on.
    if (d.writes == d.signalling_write)
        std::raise(d.signal_number);
    // failing_write picks a single write, failing_from that one and all later ones, with 0 turning
    // it off.
    if (d.writes == d.failing_write || (d.failing_from != 0 && d.writes >= d.failing_from)) {
        std::size_t landed = std::min(length, d.failing_bytes);
        std::copy_n(run.request.buffer.begin(), landed, d.image.begin() + static_cast<long>(offset));
        // Rounded up, so a partly written sector counts as reached: 700 bytes of 512-byte sectors
        // give 2.
        run.request.sectors_reached = static_cast<std::uint32_t>((landed + d.sector_size - 1) / d.sector_size);
        fail(run, d.failure_code);
        return;
    }
    // Unlike the failure above, only whole sectors land, and the exception leaves sectors_reached
    // untouched.
    if (d.writes == d.stopping_write) {
        std::size_t landed = std::min(length, d.stopping_sectors * d.sector_size);
        std::copy_n(run.request.buffer.begin(), landed, d.image.begin() + static_cast<long>(offset));
        throw disk_stand_in::PowerLoss{};
    }
    std::copy_n(run.request.buffer.begin(), length, d.image.begin() + static_cast<long>(offset));
    run.request.sectors_reached = run.request.sector_count;
}

bool flush_sectors(TesselRun&)
{
    disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
    // The failing flush is counted as well, so the next one succeeds.
    return ++d.flushes != d.failing_flush;
}

std::uint32_t count_volume_sectors(TesselRun&)
{
    disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
    return static_cast<std::uint32_t>(d.image.size() / d.sector_size);
}

}  // namespace tessel
