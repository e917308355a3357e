// Comparing a directory image with what the disk holds, sector by sector.
#include "tessel/write/changed_sectors.h"

#include "tessel/undo/checksum.h"

#include <algorithm>

namespace tessel {

// Walks both images in step and merges neighbouring differences. It takes sector_size to be above
// 0, since the loop advances by it, and on_disk to reach at least as far as now.
std::vector<SectorRun> changed_runs(std::span<const std::uint8_t> on_disk, std::span<const std::uint8_t> now,
                                    std::size_t sector_size)
{
    std::vector<SectorRun> runs;
    for (std::size_t at = 0, i = 0; at < now.size(); at += sector_size, ++i) {
        std::size_t length = std::min(sector_size, now.size() - at);
        if (std::ranges::equal(on_disk.subspan(at, length), now.subspan(at, length)))
            continue;
        // A differing sector right after the last run extends it: sectors 2, 3 and 5 give the runs
        // {2, 2} and {5, 1}.
        if (!runs.empty() && runs.back().first + runs.back().count == i)
            ++runs.back().count;
        else
            runs.push_back(SectorRun{i, 1});
    }
    return runs;
}

namespace {

constexpr std::size_t not_written = static_cast<std::size_t>(-1);

// Sector i is sent with the contents now.
void note_write(SectorWrites& writes, std::size_t i, std::span<const std::uint8_t> now)
{
    std::size_t& entry = writes.index_of[i];
    // sectors, first_write and checksums grow together here, so one entry number serves all three.
    // write_count is raised only at the end of record_write, so it is still this write's number
    // from 0.
    if (entry == not_written) {
        entry = writes.sectors.size();
        writes.sectors.push_back(i);
        writes.first_write.push_back(writes.write_count);
        writes.checksums.emplace_back();
    }
    std::vector<std::uint32_t>& checksums = writes.checksums[entry];
    std::uint32_t checksum = crc32(now);
    if (std::ranges::find(checksums, checksum) == checksums.end())
        checksums.push_back(checksum);
}

}  // namespace

SectorWrites start_writes(std::span<const std::uint8_t> image, std::size_t sector_size, bool every_sector)
{
    SectorWrites writes;
    writes.sector_size = sector_size;
    writes.every_sector = every_sector;
    writes.as_read = image;
    writes.on_disk.assign(image.begin(), image.end());
    // Rounded up for a partial last sector: 1,100 bytes in sectors of 512 need 3 entries.
    writes.index_of.assign((image.size() + sector_size - 1) / sector_size, not_written);
    return writes;
}

void record_write(SectorWrites& writes, std::span<const std::uint8_t> image, std::size_t changed_from)
{
    std::size_t size = writes.sector_size;
    // A default SectorWrites has size 0 and is not followed; the return also keeps the division
    // below from dividing by 0.
    if (size == 0)
        return;
    // Rounds down to the sector holding the first change: 1,300 with sectors of 512 starts at
    // sector 2, byte 1,024.
    std::size_t first = writes.every_sector ? 0 : changed_from / size;
    std::vector<std::uint8_t> sector(size);
    for (std::size_t i = first; i < writes.index_of.size(); ++i) {
        std::size_t at = i * size;
        std::span<std::uint8_t> on_disk = std::span(writes.on_disk).subspan(at, std::min(size, writes.on_disk.size() - at));
        // Past the image's slots the sector holds what was read there.
        std::ranges::copy(writes.as_read.subspan(at, on_disk.size()), sector.begin());
        if (at < image.size())
            std::ranges::copy(image.subspan(at, std::min(on_disk.size(), image.size() - at)), sector.begin());
        std::span<const std::uint8_t> now = std::span(sector).first(on_disk.size());
        if (!writes.every_sector && std::ranges::equal(on_disk, now))
            continue;
        note_write(writes, i, now);
        // The next write is compared with these contents, not with the image as first read.
        std::ranges::copy(now, on_disk.begin());
    }
    // Counted even when no sector differed, so that first_write keeps numbering the calls.
    ++writes.write_count;
}

}  // namespace tessel
