// The repack follows the plan the check of the tree made: the undo file's records are what its
// writes turn out to be, and a directory that changed on the disk between the check and the
// repack is refused, nothing more written.
#include "in_process_run.h"

#include "support/process.h"
#include "support/tessel_screen_text.h"
#include "tessel/plan/tree_check.h"
#include "tessel/texts.h"
#include "tessel/undo/checksum.h"
#include "tessel/undo/undo_making.h"
#include "tessel/write/repack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace testing_support;

std::vector<std::uint8_t> sector_bytes(const std::vector<std::uint8_t>& bytes, std::size_t sector, std::size_t size)
{
    auto at = bytes.begin() + static_cast<long>(sector * size);
    return std::vector<std::uint8_t>(at, at + static_cast<long>(size));
}

// The records an undo file must hold for these writes of a run on `before`: a sector each, in
// the order first written, with every contents written there once, and its old contents unless
// all it was written with is what it held.
std::vector<tessel::UndoRecord> records_of(const std::vector<disk_stand_in::Transfer>& writes,
                                           const std::vector<std::uint8_t>& before, std::size_t size)
{
    std::vector<tessel::UndoRecord> records;
    std::map<std::uint32_t, std::size_t> index;
    for (const disk_stand_in::Transfer& t : writes) {
        for (std::uint32_t i = 0; i < t.sector_count; ++i) {
            std::uint32_t sector = t.first_sector + i;
            auto [at, first] = index.try_emplace(sector, records.size());
            if (first)
                records.push_back(tessel::UndoRecord{sector, sector_bytes(before, sector, size), {}});
            std::span<const std::uint8_t> data = std::span(t.data).subspan(i * size, size);
            std::vector<std::uint32_t>& checksums = records[at->second].new_checksums;
            if (std::ranges::find(checksums, tessel::crc32(data)) == checksums.end())
                checksums.push_back(tessel::crc32(data));
        }
    }
    for (tessel::UndoRecord& record : records)
        if (record.new_checksums == std::vector<std::uint32_t>{tessel::crc32(record.old_contents)})
            record.old_contents.clear();
    return records;
}

// A root with gaps whose second directory is larger than the run takes: the run writes the root
// and A, then refuses BIG.
FatImage tree_cut_by_a_large_directory()
{
    FatGeometry g = floppy_1440k();
    g.root_entries = 16;
    FatImage image = make_fat_image(g);
    set_root_slots(image, {file_slot("P"), deleted_slot("X1"), dir_slot("A", 2), deleted_slot("X2"),
                           dir_slot("BIG", 3), file_slot("Q")});
    make_directory(image, {2}, 0, {deleted_slot("X3"), file_slot("R")});
    Chain big;
    for (std::uint32_t c = 3; c < 3 + 33; ++c)
        big.push_back(c);
    make_directory(image, big, 0, {});
    return image;
}

struct RecordCase {
    const char* name;
    FatImage (*image)();
    bool any_fat;
};

void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class UndoRecordsOfThePlan : public testing::TestWithParam<RecordCase> {};

// The default run writes a parent whole before each descent, compacted so far, so that one
// sector is written with several contents; --any-fat writes the sectors that change only.
TEST_P(UndoRecordsOfThePlan, AreTheRecordsOfTheWritesTheRepackMakes)
{
    const RecordCase& c = GetParam();
    FatImage image = c.image();
    tessel::UndoFile undo;
    in_process::Outcome outcome = in_process::run_prepared(in_process::prepare_run(image, c.any_fat), [&](tessel::TesselRun& run) {
        tessel::TreePlan plan;
        tessel::check_tree(run, plan);
        undo = tessel::prepare_undo(run, "/images/volume.img", 0, plan.undo_records);
        run.plan = &plan;
        tessel::repack_root(run);
    });
    std::vector<disk_stand_in::Transfer> writes = in_process::writes_of(outcome.transfers);
    ASSERT_FALSE(writes.empty());
    tessel::UndoFile expected{undo.volume, records_of(writes, image.bytes, image.geometry.bytes_per_sector)};
    EXPECT_EQ(tessel::encode_undo_file(undo), tessel::encode_undo_file(expected));
}

INSTANTIATE_TEST_SUITE_P(Runs, UndoRecordsOfThePlan,
                         testing::Values(RecordCase{"DefaultRun", in_process::tree_with_gaps, false},
                                         RecordCase{"ChangedSectorsOnly", in_process::tree_with_gaps, true},
                                         RecordCase{"CutAtTheDirectoryTooLarge", tree_cut_by_a_large_directory, false}),
                         [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

struct ChangedCase {
    const char* name;
    std::uint32_t cluster;  // of tree_with_gaps' directory changed after the check
    const char* path;
    bool any_fat;
};

class DirectoryChangedSinceTheCheck : public testing::TestWithParam<ChangedCase> {};

TEST_P(DirectoryChangedSinceTheCheck, IsRefusedWhenReadAgainWithNothingMoreWritten)
{
    const ChangedCase& c = GetParam();
    FatImage image = in_process::tree_with_gaps();
    // The deleted slot after "." and ".." becomes a file's.
    std::size_t changed_at = cluster_offset(image, c.cluster) + 2 * 32;
    in_process::Outcome outcome = in_process::run_prepared(in_process::prepare_run(image, c.any_fat), [&](tessel::TesselRun& run) {
        tessel::TreePlan plan;
        tessel::check_tree(run, plan);
        disk_stand_in::disk().image[changed_at] = 'Z';
        run.plan = &plan;
        tessel::repack_root(run);
    });

    EXPECT_EQ(outcome.status, 1);
    std::string refusal = tessel_test::on_screen(tessel::directory_changed_format, c.path);
    EXPECT_TRUE(outcome.out.ends_with(refusal)) << visible(outcome.out);
    // The root was written before the descent; after the changed directory's read, nothing.
    auto sector = static_cast<std::uint32_t>(changed_at / image.geometry.bytes_per_sector);
    std::size_t last_read = outcome.transfers.size();
    for (std::size_t i = 0; i < outcome.transfers.size(); ++i) {
        const disk_stand_in::Transfer& t = outcome.transfers[i];
        if (!t.write && t.first_sector <= sector && sector < t.first_sector + t.sector_count)
            last_read = i;
    }
    ASSERT_LT(last_read, outcome.transfers.size());
    EXPECT_FALSE(in_process::writes_of(outcome.transfers).empty());
    for (std::size_t i = last_read; i < outcome.transfers.size(); ++i)
        EXPECT_FALSE(outcome.transfers[i].write) << in_process::transfer_text(outcome.transfers);
    EXPECT_EQ(outcome.image[changed_at], 'Z');
}

INSTANTIATE_TEST_SUITE_P(Directories, DirectoryChangedSinceTheCheck,
                         testing::Values(ChangedCase{"BelowTheRoot", 2, "\\ONE", false},
                                         ChangedCase{"TwoLevelsDown", 4, "\\ONE\\DEEP", false},
                                         ChangedCase{"ChangedSectorsOnly", 2, "\\ONE", true}),
                         [](const testing::TestParamInfo<ChangedCase>& info) { return info.param.name; });

}  // namespace
