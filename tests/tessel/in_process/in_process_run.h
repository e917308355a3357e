// Runs tessel's repack in process on a built image, through the disk stand-in, as the program's
// flow leaves things before the repack: layout taken from the boot sector, FAT and root read.
#pragma once

#include "support/tessel_disk_stand_in.h"
#include "support/exfat_image.h"
#include "support/fat_image.h"
#include "tessel/run_state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace in_process {

struct Outcome {
    std::string out;  // console bytes
    int status = 0;   // 0 when the repack returned
    bool power_lost = false;  // the disk stopped the run
    std::vector<std::uint8_t> image;  // the volume afterwards
    std::vector<disk_stand_in::Transfer> transfers;
};

// The tree the stopped-run and undo tests share: gaps at every level, a directory of two
// clusters (two sectors each) whose entries move across the cluster boundary, and a directory
// below a subdirectory, so the writes are of 1, 2 and 7 sectors.
testing_support::FatImage tree_with_gaps();

// A run with the image on the stand-in disk, its layout taken (as --any-fat takes it, with
// any_fat) and the FAT and the root read by the run's own reads; their transfers are not kept.
std::unique_ptr<tessel::TesselRun> prepare_run(const testing_support::FatImage& image, bool any_fat = false);

// The same on an exFAT image, its layout, FAT, root and tables read by the run's own steps (with
// --any-fat, which takes exFAT); their transfers and screen are not kept.
std::unique_ptr<tessel::TesselRun> prepare_exfat_run(const testing_support::ExfatImage& image);

// Runs `body` on a prepared run, catching the end of the run and capturing the console.
template <typename Body>
Outcome run_prepared(std::unique_ptr<tessel::TesselRun> run, Body body, unsigned failing_write = 0,
                     std::uint8_t failure_code = 10);

template <typename Body>
Outcome run_on(const testing_support::FatImage& image, Body body, unsigned failing_write = 0,
               std::uint8_t failure_code = 10)
{
    return run_prepared(prepare_run(image), body, failing_write, failure_code);
}

// The run's own steps after those reads: the check of the tree, then the repack on its plan;
// the transfers kept are the repack's, or the check's as well. list_sectors: the plan lists the
// sectors for an undo file.
void check_then_repack(tessel::TesselRun& run, bool list_sectors = true, bool keep_check_transfers = false);

Outcome repack(const testing_support::FatImage& image, unsigned failing_write = 0,
               std::uint8_t failure_code = 10);

// What the disk does to the run: stop it at a write after some of its sectors, raise a signal
// during a write, fail a write after some of its bytes (or every write from one on), or fail a
// flush; and how the run writes.
struct Faults {
    unsigned stopping_write = 0;
    std::size_t stopping_sectors = 0;
    unsigned signalling_write = 0;
    int signal_number = 0;
    unsigned failing_write = 0;
    std::size_t failing_bytes = 0;
    unsigned failing_from = 0;
    unsigned failing_flush = 0;
    const char* undo_path = "";  // the undo file the run is told it wrote
    bool changed_sectors_only = false;  // the run writes only the sectors it changes
    bool any_fat = false;               // the run takes --any-fat (and writes only changed sectors)
};

// The read-only pass and then the repack, as the run flow makes them, with the faults; the
// transfers kept are both's.
Outcome checked_repack(const testing_support::FatImage& image, const Faults& faults = {});

// The writes among the transfers.
std::vector<disk_stand_in::Transfer> writes_of(const std::vector<disk_stand_in::Transfer>& transfers);

// The end of a run whose write failed with error 10 and whose directory was put back.
inline const std::string write_fault_put_back =
    "\r\n Error detected during disk read/write \r\n\r\n\r\n Error type 10 check DOS manual \r\n\r\n"
    "\r\n The directory being written is as it was \r\n     The disk is consistent ";

// The transfers as a short text, e.g. "W5x7 R12x2": read or write, first sector, count.
std::string transfer_text(const std::vector<disk_stand_in::Transfer>& transfers);

// The image with `region`'s bytes put back at `offset`: for comparing everything else.
testing_support::FatImage with_region(testing_support::FatImage image, std::size_t offset,
                                      const std::vector<std::uint8_t>& region);

// Names of a directory region's slots: the stored 11 characters trimmed, "-" for a deleted
// slot, "" for a never-used one; for readable failure messages beside byte comparisons.
std::string slot_names(const std::vector<std::uint8_t>& region);

}  // namespace in_process

#include "dos/program.h"
#include "dos/signal_hold.h"
#include "support/console_capture.h"

template <typename Body>
in_process::Outcome in_process::run_prepared(std::unique_ptr<tessel::TesselRun> run, Body body,
                                             unsigned failing_write, std::uint8_t failure_code)
{
    disk_stand_in::disk().failing_write = failing_write;
    disk_stand_in::disk().failure_code = failure_code;
    Outcome outcome;
    testing_support::begin_console_capture();
    try {
        body(*run);
    } catch (const dos::ProgramExit& exit) {
        outcome.status = exit.status;
    } catch (const disk_stand_in::PowerLoss&) {
        outcome.power_lost = true;
    }
    dos::release_signals();
    outcome.out = testing_support::end_console_capture();
    outcome.image = disk_stand_in::disk().image;
    outcome.transfers = disk_stand_in::disk().transfers;
    return outcome;
}
