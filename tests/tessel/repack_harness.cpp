// The in-process harness for the repack tests.
#include "repack_harness.h"

#include "dos/console.h"
#include "dos/testing.h"
#include "tessel/repack.h"
#include "tessel/tree_check.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace repack_test {
namespace {

// Shared by begin_capture and end_capture and null outside a capture, so captures must come in
// pairs and cannot nest.
std::FILE* capture_file = nullptr;

}  // namespace

tessel::DiskLayout layout_of(const testing_support::FatGeometry& g)
{
    tessel::DiskLayout layout;
    layout.bytes_per_sector = g.bytes_per_sector;
    layout.sectors_per_cluster = g.sectors_per_cluster;
    layout.reserved_sectors = g.reserved_sectors;
    layout.fat_count = g.fat_count;
    layout.root_entries = g.root_entries;
    layout.total_sectors = g.total_sectors;
    layout.media_byte = g.media_byte;
    layout.sectors_per_fat = g.sectors_per_fat;
    layout.sectors_per_track = g.sectors_per_track;
    layout.heads = g.heads;
    layout.fat_start = g.reserved_sectors;
    // The root follows the reserved sectors and all FAT copies: one reserved sector and two FATs
    // of two sectors put it at sector 5.
    layout.dir_start = static_cast<std::uint16_t>(g.reserved_sectors + g.sectors_per_fat * g.fat_count);
    unsigned root_bytes = g.root_entries * 32u;
    // Rounds up to whole sectors. With 512-byte sectors, 16 entries give (512 + 511) / 512 = 1 and
    // 17 entries give (544 + 511) / 512 = 2.
    layout.dir_sectors = static_cast<std::uint16_t>((root_bytes + g.bytes_per_sector - 1) / g.bytes_per_sector);
    layout.data_start = static_cast<std::uint16_t>(layout.dir_start + layout.dir_sectors);
    return layout;
}

std::unique_ptr<tessel::TesselRun> prepare_run(const testing_support::FatImage& image)
{
    // Replacing the whole disk object drops the transfers and fault settings of an earlier run.
    // Faults must therefore be set after this call, as run_on and checked_repack do.
    recording::disk() = recording::RecordingDisk{};
    recording::disk().image = image.bytes;
    recording::disk().sector_size = image.geometry.bytes_per_sector;

    auto run = std::make_unique<tessel::TesselRun>();
    run->layout = layout_of(image.geometry);
    std::size_t fat_at = std::size_t{run->layout.fat_start} * image.geometry.bytes_per_sector;
    // A FAT larger than the buffer is cut to fit, whereas a root that does not fit is refused
    // below.
    std::size_t fat_size = std::min<std::size_t>(
        std::size_t{run->layout.sectors_per_fat} * image.geometry.bytes_per_sector, run->fat_buffer.size());
    std::copy_n(image.bytes.begin() + static_cast<long>(fat_at), fat_size, run->fat_buffer.begin());

    std::size_t root_at = testing_support::root_offset(image);
    std::size_t root_size = testing_support::root_size(image);
    if (root_size > run->dir_buffer.size())
        throw std::invalid_argument("root larger than dir_buffer");
    std::copy_n(image.bytes.begin() + static_cast<long>(root_at), root_size, run->dir_buffer.begin());
    // The request describes the root as if it had just been read, so the repack can start on the
    // buffer without reading it again. The span covers all of dir_buffer, not just the root's
    // bytes, and points into the run object, which must outlive it.
    run->request.buffer = std::span(run->dir_buffer);
    run->request.first_sector = run->layout.dir_start;
    run->request.sector_count = run->layout.dir_sectors;
    return run;
}

Outcome repack(const testing_support::FatImage& image, unsigned failing_write, std::uint8_t failure_code)
{
    return run_on(image, [](tessel::TesselRun& run) { tessel::repack_root(run); }, failing_write,
                  failure_code);
}

Outcome checked_repack(const testing_support::FatImage& image, const Faults& faults)
{
    // The faults go in here, inside the body, because prepare_run has replaced the disk by then.
    // They are in place before check_tree, but they count writes, and the same run object then
    // goes on to repack_root.
    return run_on(image, [&faults](tessel::TesselRun& run) {
        recording::RecordingDisk& d = recording::disk();
        d.stopping_write = faults.stopping_write;
        d.stopping_sectors = faults.stopping_sectors;
        d.signalling_write = faults.signalling_write;
        d.signal_number = faults.signal_number;
        tessel::TreePlan plan;
        tessel::check_tree(run, plan);
        tessel::repack_root(run);
    });
}

std::string transfer_text(const std::vector<recording::Transfer>& transfers)
{
    std::string text;
    for (const recording::Transfer& t : transfers) {
        // Puts a blank between transfers but none at the ends, so a single write of one sector at
        // 5 gives exactly "W5x1".
        if (!text.empty())
            text += ' ';
        text += t.write ? 'W' : 'R';
        text += std::to_string(t.first_sector);
        text += 'x';
        text += std::to_string(t.sector_count);
    }
    return text;
}

testing_support::FatImage with_region(testing_support::FatImage image, std::size_t offset,
                                      const std::vector<std::uint8_t>& region)
{
    // The image came by value, so the caller's copy keeps its bytes. The region must fit behind
    // the offset, as the copy does not check the size.
    std::copy(region.begin(), region.end(), image.bytes.begin() + static_cast<long>(offset));
    return image;
}

std::string slot_names(const std::vector<std::uint8_t>& region)
{
    std::string names;
    // Walks whole 32-byte slots and ignores a shorter remainder.
    for (std::size_t at = 0; at + 32 <= region.size(); at += 32) {
        std::string name;
        if (region[at] == 0xE5) {
            name = "-";
        } else if (region[at] != 0) {
            name.assign(region.begin() + static_cast<long>(at), region.begin() + static_cast<long>(at) + 11);
            // Only trailing blanks go; those between name and extension stay. For an all-blank
            // name the search gives npos, and adding 1 wraps to 0, so the whole name is erased.
            name.erase(name.find_last_not_of(' ') + 1);
        }
        // Each slot adds a comma, even one with an empty name, so a never-used slot in the middle
        // stays visible. P, a deleted slot, Q and two never-used slots build "P,-,Q,,," and end as
        // "P,-,Q".
        names += name + ",";
    }
    // Trailing never-used slots say nothing.
    names.erase(names.find_last_not_of(',') + 1);
    return names;
}

void begin_capture()
{
    // The console writes straight to the file's descriptor, so the temporary file must stay open
    // until end_capture.
    capture_file = std::tmpfile();
    dos::console_redirect_for_test(::fileno(capture_file));
}

std::string end_capture()
{
    // Flush before redirecting, or text still buffered would miss the capture file. Rewinding
    // afterwards moves the position back to the start, since the console's writes left it at the
    // end.
    dos::console_flush();
    dos::console_redirect_for_test(-1);
    std::string text;
    std::rewind(capture_file);
    char chunk[4096];
    std::size_t n;
    // Appending by count keeps zero bytes in the captured text.
    while ((n = std::fread(chunk, 1, sizeof chunk, capture_file)) > 0)
        text.append(chunk, n);
    // Closing also deletes the temporary file.
    std::fclose(capture_file);
    capture_file = nullptr;
    return text;
}

}  // namespace repack_test
