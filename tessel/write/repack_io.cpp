// Moving a directory image between disk and dir_buffer through the one transfer record, and
// putting a directory back as the disk held it when a write to it fails part-way.
#include "tessel/write/repack_io.h"

#include "tessel/texts.h"
#include "tessel/write/changed_sectors.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/interruption.h"
#include "tessel/write/sector_calls.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/program.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace tessel {
namespace {

std::span<std::uint8_t> bytes_of(std::span<std::uint8_t> buffer, const DirectoryPiece& piece)
{
    return buffer.subspan(piece.offset, piece.length);
}

// dir_on_disk holds the image's last bytes as the disk holds them, from this byte of it on.
std::size_t disk_part_start(const TesselRun& run)
{
    return run.dir_buffer.size() - run.dir_on_disk.size();
}

// length bytes of the image from the byte at, as the disk holds them; at lies in the part kept.
std::span<std::uint8_t> on_disk_bytes(TesselRun& run, std::size_t at, std::size_t length)
{
    return std::span(run.dir_on_disk).subspan(at - disk_part_start(run), length);
}

// The transfers of a directory write, in the order of the pieces: each piece whole, or every run
// of its sectors that differ from what the disk holds, looked for from the byte changed_from on.
std::vector<DirectoryPiece> pieces_to_write(const TesselRun& run, const DirectoryPlace& place, std::size_t changed_from)
{
    std::vector<DirectoryPiece> writes;
    std::size_t size = run.layout.bytes_per_sector;
    // Before the part of the disk kept, the disk holds what dir_buffer does.
    std::size_t compared_from = std::max(changed_from, disk_part_start(run));
    for (std::uint32_t i = 0; i < piece_count(place); ++i) {
        DirectoryPiece piece = piece_of(run.layout, place, i);
        if (!run.changed_sectors_only) {
            writes.push_back(piece);
            continue;
        }
        std::size_t length = std::size_t{piece.sector_count} * size;
        if (piece.offset + length <= compared_from)
            continue;
        std::size_t skipped = piece.offset >= compared_from ? 0 : (compared_from - piece.offset) / size;
        std::size_t from = piece.offset + skipped * size;
        std::span<const std::uint8_t> on_disk =
            std::span(run.dir_on_disk).subspan(from - disk_part_start(run), length - skipped * size);
        std::span<const std::uint8_t> now = std::span(run.dir_buffer).subspan(from, length - skipped * size);
        for (SectorRun changed : changed_runs(on_disk, now, size))
            writes.push_back(DirectoryPiece{from + changed.first * size, changed.count * size,
                                            static_cast<std::uint32_t>(piece.first_sector + skipped + changed.first),
                                            static_cast<std::uint32_t>(changed.count)});
    }
    return writes;
}

// Writes back the first sector_count sectors of a transfer as the disk held them.
bool put_back(TesselRun& run, const DirectoryPiece& piece, std::uint32_t sector_count)
{
    return try_transfer(run, Direction::write, on_disk_bytes(run, piece.offset, piece.length), piece.first_sector,
                        sector_count);
}

// Transfers 0 to failed - 1 were written whole, and the failed one reached its first `reached`
// sectors: those are written back, the last first, and flushed. True when all of it was.
bool put_directory_back(TesselRun& run, std::span<const DirectoryPiece> writes, std::size_t failed,
                        std::uint32_t reached)
{
    const DirectoryPiece& piece = writes[failed];
    if (reached > 0 && !put_back(run, piece, std::min(reached, piece.sector_count)))
        return false;
    for (std::size_t i = failed; i > 0; --i) {
        if (!put_back(run, writes[i - 1], writes[i - 1].sector_count))
            return false;
    }
    return flush_sectors(run);
}

// The end of a run whose transfer `failed` failed: the directory put back, then the disk error
// and what the disk was left as.
[[noreturn]] void end_with_failed_write(TesselRun& run, std::span<const DirectoryPiece> writes, std::size_t failed)
{
    SectorRequest failed_request = run.request;
    bool put_back_whole = put_directory_back(run, writes, failed, failed_request.sectors_reached);
    print_disk_error(failed_request);
    if (put_back_whole)
        dos::console_write(write_undone);
    else if (run.undo_path.empty())
        dos::console_write(write_not_undone);
    else
        dos::console_printf(write_not_undone_format, run.undo_path.c_str());
    dos::exit_program(1);
}

}  // namespace

void keep_directory_as_on_disk(TesselRun& run)
{
    run.dir_on_disk = run.dir_buffer;
}

void take_disk_part(TesselRun& run, std::size_t from)
{
    std::size_t sector = run.layout.bytes_per_sector;
    std::size_t start = std::min(from / sector * sector, run.dir_buffer.size());
    run.dir_on_disk.assign(run.dir_buffer.begin() + static_cast<std::ptrdiff_t>(start), run.dir_buffer.end());
}

void disk_holds_directory(TesselRun& run)
{
    run.dir_on_disk.clear();
}

void write_directory(TesselRun& run, const DirectoryPlace& place, std::size_t changed_from)
{
    std::vector<DirectoryPiece> writes = pieces_to_write(run, place, changed_from);
    // A directory with nothing to write still stops here for a held signal, as one that is
    // written does.
    before_directory_write(run);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const DirectoryPiece& piece = writes[i];
        if (!try_transfer(run, Direction::write, bytes_of(run.dir_buffer, piece), piece.first_sector,
                          piece.sector_count))
            end_with_failed_write(run, writes, i);
    }
    after_directory_write(run);
    // The rest of dir_on_disk is what the disk holds already.
    for (const DirectoryPiece& piece : writes)
        std::ranges::copy(bytes_of(run.dir_buffer, piece), on_disk_bytes(run, piece.offset, piece.length).begin());
}

void read_directory(TesselRun& run, const DirectoryPlace& place)
{
    read_directory_image(run, place, run.dir_buffer, piece_count(place));
    keep_directory_as_on_disk(run);
}

}  // namespace tessel
