// A run that writes only the sectors it changes: on exact layouts, which sectors are written and
// in what order, that the tree check's plan and the undo file name exactly those, and that the
// volume ends as a run writing every sector leaves it. A write that fails, a stop and a signal
// keep their rules on the sectors really written.
#include "in_process_run.h"

#include "support/process.h"
#include "support/text_mode.h"
#include "tessel/plan/tree_check.h"
#include "tessel/texts.h"
#include "tessel/undo/undo_making.h"
#include "tessel/write/changed_sectors.h"
#include "tessel/write/repack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
using in_process::write_fault_put_back;
using in_process::writes_of;

// The 360 KB floppy: the root at sectors 5 to 11, 16 slots a sector; clusters of two sectors
// from sector 12, cluster c at 12 + 2 (c - 2).
Slot named(const std::string& name)
{
    return file_slot(name, attr_archive);
}

std::vector<Slot> files(const std::string& prefix, int from, int to)
{
    std::vector<Slot> slots;
    for (int i = from; i <= to; ++i)
        slots.push_back(named(prefix + std::to_string(i)));
    return slots;
}

std::vector<Slot> joined(std::initializer_list<std::vector<Slot>> parts)
{
    std::vector<Slot> slots;
    for (const std::vector<Slot>& part : parts)
        slots.insert(slots.end(), part.begin(), part.end());
    return slots;
}

// Every sector the writes reach, in the order first written.
std::vector<std::uint32_t> sectors_written(const std::vector<disk_stand_in::Transfer>& writes)
{
    std::vector<std::uint32_t> sectors;
    for (const disk_stand_in::Transfer& t : writes) {
        for (std::uint32_t s = t.first_sector; s < t.first_sector + t.sector_count; ++s)
            if (std::ranges::find(sectors, s) == sectors.end())
                sectors.push_back(s);
    }
    return sectors;
}

// Sectors of 4 bytes; the image of 14 bytes ends in a sector of 2.
TEST(ChangedRuns, AreTheRunsOfSectorsThatDifferAShortLastSectorIncluded)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> changed_bytes;
        std::vector<std::pair<std::size_t, std::size_t>> runs;  // first, count
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one byte", {5}, {{1, 1}}},
        {"first and last byte of one sector", {4, 7}, {{1, 1}}},
        {"two sectors side by side", {3, 4}, {{0, 2}}},
        {"two apart", {0, 8}, {{0, 1}, {2, 1}}},
        {"the short last sector", {13}, {{3, 1}}},
        {"every sector", {0, 4, 8, 12}, {{0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> on_disk(14, 0xE5);
        std::vector<std::uint8_t> now = on_disk;
        for (std::size_t at : c.changed_bytes)
            now[at] = 0;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (tessel::SectorRun run : tessel::changed_runs(on_disk, now, 4))
            runs.emplace_back(run.first, run.count);
        EXPECT_EQ(runs, c.runs);
    }
}

// The run flow's order: the tree check, the undo file made from its plan, the repack.
struct Recorded {
    in_process::Outcome outcome;
    std::vector<std::uint32_t> planned;
    std::vector<std::uint32_t> undo_sectors;
};

Recorded recorded_run(const FatImage& image)
{
    Recorded recorded;
    recorded.outcome = in_process::run_on(image, [&](tessel::TesselRun& run) {
        run.changed_sectors_only = true;
        tessel::TreePlan plan;
        tessel::check_tree(run, plan);
        for (const tessel::DirectoryPlan& directory : plan.directories)
            recorded.planned.insert(recorded.planned.end(), directory.sectors.begin(), directory.sectors.end());
        tessel::UndoFile undo = tessel::prepare_undo(run, "/images/volume.img", 0, plan.undo_records);
        for (const tessel::UndoRecord& record : undo.records)
            recorded.undo_sectors.push_back(record.sector);
        run.plan = &plan;
        tessel::repack_root(run);
    });
    return recorded;
}

struct Layout {
    const char* name;
    std::vector<Slot> root;
    std::vector<Slot> sub;  // SUB's slots from slot 3, on clusters 2 and 5, when it is in the root
    const char* writes;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

std::vector<Slot> with_sub(std::vector<Slot> slots)
{
    slots.push_back(dir_slot("SUB", 2));
    return slots;
}

FatImage build(const Layout& layout)
{
    FatImage image = make_fat_image();
    set_root_slots(image, layout.root);
    if (!layout.sub.empty())
        make_directory(image, {2, 5}, 0, layout.sub);
    return image;
}

class ChangedSectors : public testing::TestWithParam<Layout> {};

TEST_P(ChangedSectors, AreTheOnlyOnesWrittenPlannedAndRecorded)
{
    const Layout& layout = GetParam();
    FatImage image = build(layout);
    Recorded recorded = recorded_run(image);
    const in_process::Outcome& outcome = recorded.outcome;
    ASSERT_EQ(outcome.status, 0) << visible(outcome.out);

    std::vector<disk_stand_in::Transfer> writes = writes_of(outcome.transfers);
    EXPECT_EQ(in_process::transfer_text(writes), layout.writes);
    EXPECT_EQ(recorded.planned, sectors_written(writes));
    EXPECT_EQ(recorded.undo_sectors, sectors_written(writes));
    in_process::Outcome every_sector = in_process::checked_repack(image);
    EXPECT_EQ(outcome.out, every_sector.out);
    EXPECT_EQ(first_difference(outcome.image, every_sector.image), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChangedSectors,
    testing::Values(
        Layout{"AlreadyCompact", with_sub(files("F", 1, 20)), files("G", 1, 40), ""},
        Layout{"EmptyRoot", {}, {}, ""},
        Layout{"DeletedOnlyAtTheEnd", joined({files("F", 1, 5), {deleted_slot("X")}}), {}, ""},
        // Slot 18 is in the root's second sector: only that one changes.
        Layout{"GapInTheLastSector", joined({files("F", 1, 17), {deleted_slot("X")}, files("F", 18, 20)}), {},
               "W6x1"},
        Layout{"GapInTheFirstSector", joined({files("F", 1, 1), {deleted_slot("X")}, files("F", 2, 20)}), {},
               "W5x2"},
        // The first sector holds no gap and keeps its slots; the third is never-used after.
        Layout{"GapsInTwoSectors",
               joined({files("F", 1, 17), {deleted_slot("X")}, files("F", 18, 33), {deleted_slot("Y")},
                       files("F", 34, 40)}),
               {}, "W6x2"},
        // SUB's slot 30 lies in sector 13, the second of cluster 2; entries after it spill into
        // cluster 5 at sector 18, and sectors 12 and 19 keep theirs.
        Layout{"GapAcrossAClusterEdge", with_sub(files("F", 1, 3)),
               joined({files("G", 1, 27), {deleted_slot("X")}, files("G", 28, 40)}), "W13x1 W18x1"},
        // The root is written before the descent into SUB, compacted up to it, and again after.
        Layout{"RootWrittenBeforeAndAfterADescent",
               joined({files("F", 1, 1), {deleted_slot("X")}, {dir_slot("SUB", 2)}, files("F", 2, 16),
                       {deleted_slot("Y")}, files("F", 17, 17)}),
               files("G", 1, 2), "W5x2 W6x1"}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// A parent written at each descent sends what changed since its last write: at A both root
// sectors (X1 closed moves every slot behind it), at B nothing (no gap closed since), at C only
// sector 6 (X2 closed there); at the end nothing more. The plan and the undo file name the same.
TEST(ChangedSectorsAtDescents, AreThoseChangedSinceTheParentsLastWrite)
{
    FatImage image = make_fat_image();
    set_root_slots(image, joined({files("F", 1, 1), {deleted_slot("X1"), dir_slot("A", 2)}, files("F", 2, 17),
                                  {dir_slot("B", 3), deleted_slot("X2")}, files("F", 18, 18), {dir_slot("C", 4)},
                                  files("F", 19, 19)}));
    for (std::uint32_t cluster : {2u, 3u, 4u})
        make_directory(image, {cluster}, 0, {});

    Recorded recorded = recorded_run(image);
    ASSERT_EQ(recorded.outcome.status, 0) << visible(recorded.outcome.out);
    std::vector<disk_stand_in::Transfer> writes = writes_of(recorded.outcome.transfers);
    EXPECT_EQ(in_process::transfer_text(writes), "W5x2 W6x1");
    EXPECT_EQ(recorded.planned, sectors_written(writes));
    EXPECT_EQ(recorded.undo_sectors, sectors_written(writes));
    in_process::Outcome any_fat = in_process::checked_repack(image, {.any_fat = true});
    EXPECT_EQ(in_process::transfer_text(writes_of(any_fat.transfers)), "W5x2 W6x1");
    EXPECT_EQ(first_difference(any_fat.image, recorded.outcome.image), -1);
    EXPECT_EQ(first_difference(in_process::checked_repack(image).image, recorded.outcome.image), -1);
}

// Runs of consecutive writes, with no read between them, are the writes of one directory.
std::vector<std::size_t> directory_of_writes(const std::vector<disk_stand_in::Transfer>& transfers)
{
    std::vector<std::size_t> directory;
    std::size_t current = 0;
    bool writing = false;
    for (const disk_stand_in::Transfer& t : transfers) {
        if (t.write && !writing)
            ++current;
        writing = t.write;
        if (t.write)
            directory.push_back(current);
    }
    return directory;
}

// The root written before the descent into SUB and after it; SUB's gaps in sector 13, the second
// of cluster 2, with entries after them in cluster 5 at sector 18; DEEP below SUB compact.
FatImage gapped_tree()
{
    FatImage image = make_fat_image();
    set_root_slots(image, joined({files("F", 1, 1), {deleted_slot("X1"), dir_slot("SUB", 2)}, files("F", 2, 16),
                                  {deleted_slot("X2")}, files("F", 17, 18)}));
    make_directory(image, {2, 5}, 0,
                   joined({{dir_slot("DEEP", 3)}, files("G", 1, 27), {deleted_slot("X3")}, files("G", 28, 33),
                           {deleted_slot("X4")}, files("G", 34, 34)}));
    make_directory(image, {3}, 2, files("H", 1, 3));
    return image;
}

in_process::Faults changed_only(in_process::Faults faults, bool any_fat = false)
{
    faults.changed_sectors_only = true;
    faults.any_fat = any_fat;
    return faults;
}

// A failed write puts back the writes of its directory made so far, and only those: byte for
// byte the disk as it was when the directory's writes began; with --any-fat too, where a parent
// written again after a descent is the image kept in memory, not one read anew.
TEST(ChangedSectorsFailedWrite, LeavesTheDiskAsItWasBeforeTheDirectoryWhereverItFails)
{
    for (bool any_fat : {false, true}) {
        SCOPED_TRACE(any_fat ? "--any-fat" : "default");
        FatImage image = gapped_tree();
        in_process::Outcome whole = in_process::checked_repack(image, changed_only({}, any_fat));
        std::vector<disk_stand_in::Transfer> writes = writes_of(whole.transfers);
        // A parent kept through a descent is not read again: the default run's reads part the
        // directories, its writes being the same.
        std::vector<std::size_t> directory =
            directory_of_writes(in_process::checked_repack(image, changed_only({})).transfers);
        EXPECT_EQ(in_process::transfer_text(writes), "W5x2 W13x1 W18x1 W6x1");
        std::size_t sector = image.geometry.bytes_per_sector;

        for (unsigned k = 1; k <= writes.size(); ++k) {
            unsigned first = k;
            while (first > 1 && directory[first - 2] == directory[k - 1])
                --first;
            std::size_t whole_write = std::size_t{writes[k - 1].sector_count} * sector;
            for (std::size_t bytes : {std::size_t{0}, sector / 2, sector, whole_write}) {
                SCOPED_TRACE("write " + std::to_string(k) + " fails after " + std::to_string(bytes) + " bytes");
                in_process::Outcome outcome = in_process::checked_repack(
                    image, changed_only({.failing_write = k, .failing_bytes = bytes}, any_fat));
                EXPECT_EQ(outcome.status, 1);
                EXPECT_TRUE(outcome.out.ends_with(write_fault_put_back)) << visible(outcome.out);
                std::vector<std::uint8_t> expected =
                    in_process::checked_repack(image, changed_only({.stopping_write = first}, any_fat)).image;
                EXPECT_EQ(first_difference(outcome.image, expected), -1);
            }
        }
    }
}

// SUB's second write fails: its first write is put back, the root's writes are not touched.
TEST(ChangedSectorsFailedWrite, PutsBackOnlyTheSectorsWritten)
{
    FatImage image = gapped_tree();
    in_process::Outcome outcome = in_process::checked_repack(image, changed_only({.failing_write = 3}));
    std::vector<disk_stand_in::Transfer> writes = writes_of(outcome.transfers);
    EXPECT_EQ(in_process::transfer_text(writes), "W5x2 W13x1 W18x1 W13x1");
}

// A signal during a directory's writes ends the run after the last of them, and none later.
TEST(ChangedSectorsSignalledRun, EndsAfterTheDirectoryBeingWritten)
{
    FatImage image = gapped_tree();
    in_process::Outcome whole = in_process::checked_repack(image, changed_only({}));
    std::vector<std::size_t> directory = directory_of_writes(whole.transfers);
    for (bool any_fat : {false, true}) {
        for (unsigned k = 1; k <= directory.size(); ++k) {
            SCOPED_TRACE(std::string(any_fat ? "--any-fat" : "default") + ", signal at write " + std::to_string(k));
            unsigned last = k;
            while (last < directory.size() && directory[last] == directory[k - 1])
                ++last;
            in_process::Outcome outcome = in_process::checked_repack(
                image, changed_only({.signalling_write = k, .signal_number = SIGTERM}, any_fat));
            EXPECT_EQ(outcome.status, 128 + SIGTERM);
            EXPECT_TRUE(outcome.out.ends_with(text_mode(tessel::interrupted))) << visible(outcome.out);
            EXPECT_EQ(writes_of(outcome.transfers).size(), last);
        }
    }
}

}  // namespace
