// The sectors of a directory image that differ from what the disk holds: the only ones a run
// that writes changed sectors only sends, so that a directory it leaves as it was costs no write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessel {

// Sectors first to first + count - 1 of an image, numbered from 0.
struct SectorRun {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The runs of consecutive sectors of `now` whose bytes differ from `on_disk`, in ascending order.
// The two are the same length; a last sector shorter than sector_size counts as a sector.
std::vector<SectorRun> changed_runs(std::span<const std::uint8_t> on_disk, std::span<const std::uint8_t> now,
                                    std::size_t sector_size);

// The writes of one directory followed image by image, as the repack makes them. A sector not
// written yet holds on the disk what it held when read, so only those are compared, with the
// image as read.
struct SectorWrites {
    std::size_t sector_size = 0;  // 0: not followed, for a run that writes every sector
    std::span<const std::uint8_t> as_read;  // the image as read, held by the caller meanwhile
    std::vector<std::size_t> sectors;  // every sector written, in the order first written
    std::vector<bool> recorded;        // per sector of the image: in sectors already
};

SectorWrites start_writes(std::span<const std::uint8_t> image, std::size_t sector_size);

// One write of the directory: the sectors of image that differ from the last one written. The
// bytes before changed_from are the same as then (the image's size: nothing changed).
void record_write(SectorWrites& writes, std::span<const std::uint8_t> image, std::size_t changed_from = 0);

}  // namespace tessel
