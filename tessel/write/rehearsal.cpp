// The rehearsal of the repack on a copy in memory.
#include "tessel/write/rehearsal.h"

#include "tessel/undo/checksum.h"
#include "tessel/write/repack.h"
#include "tessel/write/sector_calls.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tessel {
namespace {

std::span<std::uint8_t> sector_in(std::span<std::uint8_t> buffer, std::size_t index, std::size_t size)
{
    return buffer.subspan(index * size, size);
}

// Sectors of the disk itself, with the rehearsal set aside for the one transfer. A failed read
// shows its message and ends the whole run.
void read_from_disk(TesselRun& run, std::span<std::uint8_t> buffer, std::uint32_t first_sector,
                    std::uint32_t sector_count)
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
    for (std::uint32_t i = 0; i < request.sector_count; ++i) {
        if (!rehearsal.record_of.contains(request.first_sector + i))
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
    for (std::uint32_t i = 0; i < run.request.sector_count; ++i) {
        std::uint32_t sector = run.request.first_sector + i;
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
    set_carry(run.request, false);
}

void rehearse_read(TesselRun& run, Rehearsal& rehearsal)
{
    read_from_disk(run, run.request.buffer, run.request.first_sector, run.request.sector_count);
    std::size_t size = rehearsal.sector_size;
    for (std::uint32_t i = 0; i < run.request.sector_count; ++i) {
        auto found = rehearsal.contents.find(run.request.first_sector + i);
        if (found != rehearsal.contents.end())
            std::ranges::copy(found->second, sector_in(run.request.buffer, i, size).begin());
    }
}

// Where part lies in buffer; past its end when it lies elsewhere.
std::size_t offset_in(std::span<const std::uint8_t> buffer, std::span<const std::uint8_t> part)
{
    auto at = std::less_equal<const std::uint8_t*>{};
    if (buffer.empty() || part.empty() || !at(buffer.data(), part.data()) || !at(part.data(), &buffer.back()))
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(part.data() - buffer.data());
}

// Puts the run back as the rehearsal found it, however the rehearsal ends.
struct RunKept {
    TesselRun& run;
    std::vector<std::uint8_t> dir_buffer;
    std::vector<std::uint8_t> dir_on_disk;
    SectorRequest request;
    std::size_t request_offset;  // of the request's buffer in dir_buffer
    std::vector<bool> entered_directories;

    explicit RunKept(TesselRun& kept_run)
        : run(kept_run),
          dir_buffer(kept_run.dir_buffer),
          dir_on_disk(std::move(kept_run.dir_on_disk)),
          request(kept_run.request),
          request_offset(offset_in(kept_run.dir_buffer, kept_run.request.buffer)),
          entered_directories(std::move(kept_run.entered_directories))
    {
        // The repack makes those two anew from dir_buffer and the layout: they are set aside, not
        // copied (the second is a bit a cluster). dir_buffer it changes, so that one is copied.
    }
    ~RunKept()
    {
        dos::console_mute(false);
        run.rehearsal = nullptr;
        run.dir_buffer = std::move(dir_buffer);
        run.dir_on_disk = std::move(dir_on_disk);
        // The buffer of a request on dir_buffer moved with it.
        run.request = request;
        if (request_offset <= run.dir_buffer.size() && request.buffer.size() <= run.dir_buffer.size() - request_offset)
            run.request.buffer = std::span(run.dir_buffer).subspan(request_offset, request.buffer.size());
        run.entered_directories = std::move(entered_directories);
    }
    RunKept(const RunKept&) = delete;
    RunKept& operator=(const RunKept&) = delete;
};

}  // namespace

void move_sectors(TesselRun& run, Direction direction)
{
    if (run.rehearsal == nullptr) {
        if (direction == Direction::read)
            read_sectors(run);
        else
            write_sectors(run);
        return;
    }
    Rehearsal& rehearsal = *run.rehearsal;
    // A buffer too small for the transfer fails as the sector layer would fail it.
    if (run.request.buffer.size() < std::size_t{run.request.sector_count} * rehearsal.sector_size) {
        run.request.error_word = dos::disk_bad_request_length;
        set_carry(run.request, true);
        return;
    }
    if (direction == Direction::read)
        rehearse_read(run, rehearsal);
    else
        rehearse_write(run, rehearsal);
}

bool flush_disk(TesselRun& run)
{
    return run.rehearsal != nullptr || flush_sectors(run);
}

bool writes_reach_disk(const TesselRun& run)
{
    return run.rehearsal == nullptr;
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
