// tessel's repack in process, on the disk stand-in.
#include "in_process_run.h"

#include "tessel/plan/tree_check.h"
#include "tessel/run/tessel.h"
#include "tessel/volume/media.h"
#include "tessel/write/sector_io.h"

#include "support/console_capture.h"
#include "tessel/write/repack.h"

#include <algorithm>

namespace in_process {

using namespace testing_support;

namespace {

Slot named(const std::string& name)
{
    return file_slot(name, attr_archive);
}

}  // namespace

FatImage tree_with_gaps()
{
    // A cluster holds 32 slots. In ONE the two dot entries, X4, DEEP and A1 to A28 fill cluster 2,
    // leaving A29 and CROSS in cluster 3; closing the gap of X4 brings A29 over the boundary.
    // Changing the number of names here changes which writes the tests expect.
    FatImage image = make_fat_image();
    set_root_slots(image, {named("P"), deleted_slot("X1"), dir_slot("ONE", 2), deleted_slot("X2"),
                           named("Q"), dir_slot("TWO", 5), deleted_slot("X3"), named("R")});
    std::vector<Slot> one{deleted_slot("X4"), dir_slot("DEEP", 4)};
    for (int i = 1; i <= 29; ++i)
        one.push_back(named(std::string("A").append(std::to_string(i))));
    one.push_back(named("CROSS"));
    make_directory(image, {2, 3}, 0, one);
    make_directory(image, {4}, 2, {deleted_slot("X5"), deleted_slot("X6"), named("B")});
    make_directory(image, {5}, 0, {named("C"), deleted_slot("X7"), named("D")});
    return image;
}

std::unique_ptr<tessel::TesselRun> prepare_run(const testing_support::FatImage& image, bool any_fat)
{
    // The disk is one object shared by all runs, so a fresh one drops the faults and transfers of
    // the run before. Faults must therefore be set after this call, and only one prepared run can
    // be in use at a time.
    disk_stand_in::disk() = disk_stand_in::RecordingDisk{};
    disk_stand_in::disk().image = image.bytes;
    disk_stand_in::disk().sector_size = image.geometry.bytes_per_sector;

    auto run = std::make_unique<tessel::TesselRun>();
    run->any_fat = any_fat;
    run->changed_sectors_only = any_fat;
    // The layout as the media report takes it, without its screen; then the run's own reads.
    run->layout = tessel::layout_from_boot_sector(std::span(image.bytes).first(image.geometry.bytes_per_sector),
                                                  any_fat);
    tessel::read_fat(*run);
    tessel::read_root(*run);
    // What a test looks at starts with the check of the tree.
    disk_stand_in::disk().transfers.clear();
    return run;
}

void check_then_repack(tessel::TesselRun& run, bool list_sectors, bool keep_check_transfers)
{
    tessel::TreePlan plan;
    tessel::check_tree(run, plan, {}, list_sectors);
    if (!keep_check_transfers)
        disk_stand_in::disk().transfers.clear();
    // The plan is a local of this function, so run.plan must not be followed once the call has
    // returned.
    run.plan = &plan;
    tessel::repack_root(run);
}

std::unique_ptr<tessel::TesselRun> prepare_exfat_run(const testing_support::ExfatImage& image)
{
    disk_stand_in::disk() = disk_stand_in::RecordingDisk{};
    disk_stand_in::disk().image = image.bytes;
    disk_stand_in::disk().sector_size = exfat_sector_bytes(image);
    auto run = std::make_unique<tessel::TesselRun>();
    run->any_fat = true;
    run->changed_sectors_only = true;
    run->dir_buffer.assign(4096, 0);
    testing_support::begin_console_capture();
    // Sector 0 goes into the run's own buffer first, as the steps after it get only the run and
    // not the image. The console capture is ended without keeping its text.
    tessel::transfer_sectors(*run, tessel::Direction::read, run->dir_buffer, 0, 1);
    tessel::describe_media(*run);
    tessel::check_drive_supported(*run);
    tessel::read_fat(*run);
    tessel::read_root(*run);
    testing_support::end_console_capture();
    disk_stand_in::disk().transfers.clear();
    return run;
}

Outcome repack(const testing_support::FatImage& image, unsigned failing_write, std::uint8_t failure_code)
{
    return run_on(image, [](tessel::TesselRun& run) { check_then_repack(run); }, failing_write, failure_code);
}

Outcome checked_repack(const testing_support::FatImage& image, const Faults& faults)
{
    // The faults are set inside the body because run_prepared puts its own failing_write, 0 by
    // default, on the disk just before calling it; set any earlier, that one would be lost. The
    // failure code stays at run_prepared's default of 10.
    return run_prepared(prepare_run(image, faults.any_fat), [&faults](tessel::TesselRun& run) {
        disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
        d.stopping_write = faults.stopping_write;
        d.stopping_sectors = faults.stopping_sectors;
        d.signalling_write = faults.signalling_write;
        d.signal_number = faults.signal_number;
        d.failing_write = faults.failing_write;
        d.failing_bytes = faults.failing_bytes;
        d.failing_from = faults.failing_from;
        d.failing_flush = faults.failing_flush;
        // An empty path means no undo file, and then no sectors are listed; the pointer is
        // dereferenced below, so it must not be null.
        run.undo_path = faults.undo_path;
        run.changed_sectors_only = faults.changed_sectors_only || faults.any_fat;
        // Sectors are listed for an undo file, as the run lists them when one is asked for.
        check_then_repack(run, *faults.undo_path != '\0', true);
    });
}

// The order is kept, so write number k, counted from 1, is element k - 1.
std::vector<disk_stand_in::Transfer> writes_of(const std::vector<disk_stand_in::Transfer>& transfers)
{
    std::vector<disk_stand_in::Transfer> writes;
    for (const disk_stand_in::Transfer& t : transfers)
        if (t.write)
            writes.push_back(t);
    return writes;
}

std::string transfer_text(const std::vector<disk_stand_in::Transfer>& transfers)
{
    std::string text;
    for (const disk_stand_in::Transfer& t : transfers) {
        // The space goes before every entry but the first, so no transfers give an empty string.
        if (!text.empty())
            text += ' ';
        text += t.write ? 'W' : 'R';
        text += std::to_string(t.first_sector);
        text += 'x';
        text += std::to_string(t.sector_count);
    }
    return text;
}

// The image is taken by value, so the caller's stays unchanged. The copy does not grow it: offset
// plus the region's size must fit within its bytes.
testing_support::FatImage with_region(testing_support::FatImage image, std::size_t offset,
                                      const std::vector<std::uint8_t>& region)
{
    std::copy(region.begin(), region.end(), image.bytes.begin() + static_cast<long>(offset));
    return image;
}

std::string slot_names(const std::vector<std::uint8_t>& region)
{
    std::string names;
    for (std::size_t at = 0; at + 32 <= region.size(); at += 32) {
        std::string name;
        if (region[at] == 0xE5) {
            name = "-";
        } else if (region[at] != 0) {
            name.assign(region.begin() + static_cast<long>(at), region.begin() + static_cast<long>(at) + 11);
            // For a name of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the whole name is erased.
            name.erase(name.find_last_not_of(' ') + 1);
        }
        // P, a deleted slot, ONE and two never-used slots build "P,-,ONE,,,", which the trimming
        // below cuts to "P,-,ONE". A never-used slot between names keeps its place, as in "A,,B".
        names += name + ",";
    }
    // Trailing never-used slots say nothing.
    names.erase(names.find_last_not_of(',') + 1);
    return names;
}

}  // namespace in_process
