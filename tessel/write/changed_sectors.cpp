// Comparing a directory image with what the disk holds, sector by sector.
#include "tessel/write/changed_sectors.h"

#include <algorithm>

namespace tessel {

std::vector<SectorRun> changed_runs(std::span<const std::uint8_t> on_disk, std::span<const std::uint8_t> now,
                                    std::size_t sector_size)
{
    std::vector<SectorRun> runs;
    for (std::size_t at = 0, i = 0; at < now.size(); at += sector_size, ++i) {
        std::size_t length = std::min(sector_size, now.size() - at);
        if (std::ranges::equal(on_disk.subspan(at, length), now.subspan(at, length)))
            continue;
        if (!runs.empty() && runs.back().first + runs.back().count == i)
            ++runs.back().count;
        else
            runs.push_back(SectorRun{i, 1});
    }
    return runs;
}

SectorWrites start_writes(std::span<const std::uint8_t> image, std::size_t sector_size)
{
    SectorWrites writes;
    writes.sector_size = sector_size;
    writes.as_read = image;
    writes.recorded.assign((image.size() + sector_size - 1) / sector_size, false);
    return writes;
}

void record_write(SectorWrites& writes, std::span<const std::uint8_t> image, std::size_t changed_from)
{
    std::size_t size = writes.sector_size;
    if (size == 0)
        return;
    for (std::size_t i = changed_from / size; i < writes.recorded.size(); ++i) {
        if (writes.recorded[i])
            continue;
        std::size_t at = i * size;
        std::size_t length = std::min(size, image.size() - at);
        if (std::ranges::equal(writes.as_read.subspan(at, length), image.subspan(at, length)))
            continue;
        writes.sectors.push_back(i);
        writes.recorded[i] = true;
    }
}

}  // namespace tessel
