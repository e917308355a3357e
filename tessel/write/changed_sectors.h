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

// The writes of one directory followed image by image, as the repack makes them: which sectors
// each write sends (every one, or those that differ from what the disk holds by then) and what
// it sends there, for the plan and the undo file.
struct SectorWrites {
    std::size_t sector_size = 0;  // 0: not followed
    bool every_sector = false;    // each write sends every sector of the directory
    // The image as read, held by the caller meanwhile: the whole of the directory's sectors, of
    // which the image written may be only the slots' part.
    std::span<const std::uint8_t> as_read;
    std::vector<std::uint8_t> on_disk;      // the image as the disk holds it after the writes so far
    std::vector<std::size_t> sectors;       // every sector written, in the order first written
    // Per entry of sectors: the write, counted from 0, that first sends it, and the checksums of
    // every contents written there, in the order first written.
    std::vector<std::uint32_t> first_write;
    std::vector<std::vector<std::uint32_t>> checksums;
    std::vector<std::size_t> index_of;  // per sector of the image: its entry in sectors, or none
    std::uint32_t write_count = 0;
};

// A directory's writes followed from the image as read; every_sector for a run that writes
// every sector each time.
SectorWrites start_writes(std::span<const std::uint8_t> image, std::size_t sector_size, bool every_sector);

// One write of the directory. The bytes before changed_from are the same as the disk holds (the
// image's size: nothing changed).
void record_write(SectorWrites& writes, std::span<const std::uint8_t> image, std::size_t changed_from = 0);

}  // namespace tessel
