// Runs tessel's repack in process on a built image, through the recording sector stand-in, as
// the program's flow leaves things before the repack: layout taken, FAT and root read.
#pragma once

#include "recording_sectors.h"
#include "support/fat_image.h"
#include "tessel/run_state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace repack_test {

struct Outcome {
    std::string out;  // console bytes
    int status = 0;   // 0 when the repack returned
    bool power_lost = false;  // the disk stopped the run
    std::vector<std::uint8_t> image;  // the volume afterwards
    std::vector<recording::Transfer> transfers;
};

tessel::DiskLayout layout_of(const testing_support::FatGeometry& g);

// A run with the image on the recording disk, the first FAT and the root read.
std::unique_ptr<tessel::TesselRun> prepare_run(const testing_support::FatImage& image);

// Runs `body` on a prepared run, catching the end of the run and capturing the console.
template <typename Body>
Outcome run_on(const testing_support::FatImage& image, Body body, unsigned failing_write = 0,
               std::uint8_t failure_code = 10);

Outcome repack(const testing_support::FatImage& image, unsigned failing_write = 0,
               std::uint8_t failure_code = 10);

// What the disk does to the run: stop it at a write after some of its sectors, or raise a
// signal during a write.
struct Faults {
    unsigned stopping_write = 0;
    std::size_t stopping_sectors = 0;
    unsigned signalling_write = 0;
    int signal_number = 0;
};

// The read-only pass and then the repack, as the run flow makes them.
Outcome checked_repack(const testing_support::FatImage& image, const Faults& faults = {});

// The transfers as a short text, e.g. "W5x7 R12x2": read or write, first sector, count.
std::string transfer_text(const std::vector<recording::Transfer>& transfers);

// The image with `region`'s bytes put back at `offset`: for comparing everything else.
testing_support::FatImage with_region(testing_support::FatImage image, std::size_t offset,
                                      const std::vector<std::uint8_t>& region);

// Names of a directory region's slots: the stored 11 characters trimmed, "-" for a deleted
// slot, "" for a never-used one; for readable failure messages beside byte comparisons.
std::string slot_names(const std::vector<std::uint8_t>& region);

// Begins and ends the console capture; the text written in between.
void begin_capture();
std::string end_capture();

}  // namespace repack_test

#include "dos/program.h"
#include "dos/signal_hold.h"

template <typename Body>
repack_test::Outcome repack_test::run_on(const testing_support::FatImage& image, Body body,
                                         unsigned failing_write, std::uint8_t failure_code)
{
    auto run = prepare_run(image);
    recording::disk().failing_write = failing_write;
    recording::disk().failure_code = failure_code;
    Outcome outcome;
    begin_capture();
    try {
        body(*run);
    } catch (const dos::ProgramExit& exit) {
        outcome.status = exit.status;
    } catch (const recording::PowerLoss&) {
        outcome.power_lost = true;
    }
    dos::release_signals();
    outcome.out = end_capture();
    outcome.image = recording::disk().image;
    outcome.transfers = recording::disk().transfers;
    return outcome;
}
