// The rehearsal of the repack on a copy in memory.
#include "tessel/rehearsal.h"

#include "tessel/checksum.h"
#include "tessel/repack.h"
#include "tessel/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"

#include <algorithm>
#include <memory>

namespace tessel {
namespace {

std::span<std::uint8_t> sector_in(std::span<std::uint8_t> buffer, std::size_t index, std::size_t size)
{
    return buffer.subspan(index * size, size);
}

// Sectors of the disk itself, with the rehearsal set aside for the one transfer. A failed read
// shows its message and ends the whole run.
void read_from_disk(TesselRun& run, std::span<std::uint8_t> buffer, std::uint16_t first_sector,
                    std::uint16_t sector_count)
{
    Rehearsal* rehearsal = run.rehearsal;
    run.rehearsal = nullptr;
    rehearsal->disk_failed = true;
    dos::console_mute(false);
    transfer_sectors(run, Direction::read, buffer, first_sector, sector_count);
    dos::console_mute(true);
    rehearsal->disk_failed = false;
    run.rehearsal = rehearsal;
}

// The sectors of the request as the disk holds them, with the request kept.
std::vector<std::uint8_t> disk_contents(TesselRun& run, std::size_t size)
{
    SectorRequest kept = run.request;
    std::vector<std::uint8_t> contents(std::size_t{kept.sector_count} * size);
    read_from_disk(run, contents, kept.first_sector, kept.sector_count);
    run.request = kept;
    return contents;
}

bool all_recorded(const Rehearsal& rehearsal, const SectorRequest& request)
{
    for (std::uint16_t i = 0; i < request.sector_count; ++i) {
        if (!rehearsal.record_of.contains(static_cast<std::uint16_t>(request.first_sector + i)))
            return false;
    }
    return true;
}

void rehearse_write(TesselRun& run, Rehearsal& rehearsal)
{
    std::size_t size = rehearsal.sector_size;
    // The old contents of a write's sectors are taken in one read, the first time it is made.
    std::vector<std::uint8_t> old;
    if (!all_recorded(rehearsal, run.request))
        old = disk_contents(run, size);
    for (std::uint16_t i = 0; i < run.request.sector_count; ++i) {
        auto sector = static_cast<std::uint16_t>(run.request.first_sector + i);
        auto data = sector_in(run.request.buffer, i, size);
        auto [at, first] = rehearsal.record_of.try_emplace(sector, rehearsal.written.size());
        if (first) {
            auto old_sector = sector_in(old, i, size);
            rehearsal.written.push_back(UndoRecord{sector, {old_sector.begin(), old_sector.end()}, {}});
        }
        std::vector<std::uint32_t>& checksums = rehearsal.written[at->second].new_checksums;
        std::uint32_t checksum = crc32(data);
        if (std::find(checksums.begin(), checksums.end(), checksum) == checksums.end())
            checksums.push_back(checksum);
        rehearsal.contents[sector].assign(data.begin(), data.end());
    }
    run.request.error_word = 0;
    run.request.status_flags = 0;
}

void rehearse_read(TesselRun& run, Rehearsal& rehearsal)
{
    read_from_disk(run, run.request.buffer, run.request.first_sector, run.request.sector_count);
    std::size_t size = rehearsal.sector_size;
    for (std::uint16_t i = 0; i < run.request.sector_count; ++i) {
        auto found = rehearsal.contents.find(static_cast<std::uint16_t>(run.request.first_sector + i));
        if (found != rehearsal.contents.end())
            std::ranges::copy(found->second, sector_in(run.request.buffer, i, size).begin());
    }
}

// Puts the run back as the rehearsal found it, however the rehearsal ends.
struct RunKept {
    TesselRun& run;
    std::unique_ptr<std::array<std::uint8_t, dir_buffer_size>> dir_buffer;
    SectorRequest request;
    std::bitset<4096> entered_directories;

    explicit RunKept(TesselRun& kept_run)
        : run(kept_run),
          dir_buffer(std::make_unique<std::array<std::uint8_t, dir_buffer_size>>(kept_run.dir_buffer)),
          request(kept_run.request),
          entered_directories(kept_run.entered_directories)
    {
    }
    ~RunKept()
    {
        dos::console_mute(false);
        run.rehearsal = nullptr;
        run.dir_buffer = *dir_buffer;
        run.request = request;
        run.entered_directories = entered_directories;
    }
    RunKept(const RunKept&) = delete;
    RunKept& operator=(const RunKept&) = delete;
};

}  // namespace

void rehearse_transfer(TesselRun& run, Direction direction)
{
    Rehearsal& rehearsal = *run.rehearsal;
    // A buffer too small for the transfer fails as the sector layer would fail it.
    if (run.request.buffer.size() < std::size_t{run.request.sector_count} * rehearsal.sector_size) {
        run.request.error_word = dos::disk_bad_request_length;
        run.request.status_flags = 1;
        return;
    }
    if (direction == Direction::read)
        rehearse_read(run, rehearsal);
    else
        rehearse_write(run, rehearsal);
}

std::vector<UndoRecord> rehearse_repack(TesselRun& run)
{
    Rehearsal rehearsal;
    rehearsal.sector_size = run.layout.bytes_per_sector;
    {
        RunKept kept(run);
        dos::console_flush();
        dos::console_mute(true);
        run.rehearsal = &rehearsal;
        try {
            repack_root(run);
        } catch (const dos::ProgramExit&) {
            if (rehearsal.disk_failed)
                throw;
            // A refusal: the real run ends at the same place, and shows why.
        }
    }
    return std::move(rehearsal.written);
}

}  // namespace tessel
