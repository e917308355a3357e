// An exFAT run in process, through the disk stand-in: the walk that checks and plans FAT
// directories takes exFAT's, the repack writes them through the same steps, and every refusal
// comes before the first write.
#include "in_process_run.h"

#include "support/process.h"
#include "support/tessel_screen_text.h"
#include "tessel/plan/dry_run.h"
#include "tessel/plan/tree_check.h"
#include "tessel/texts.h"
#include "tessel/write/repack.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

// A tree with deleted sets at every level: the root holds a deleted file, the directory
// "Dir A" (in the FAT) and the file "b.txt"; "Dir A" holds a deleted file, the directory "Sub"
// (one contiguous run, no FAT chain) and the file "c"; "Sub" one file after a deleted one.
struct Tree {
    ExfatImage image;
    ExfatDirectory dir_a;
    ExfatDirectory sub;
    ExfatFileData b;
    std::vector<ExfatEntry> root_sets;  // in use, in order, past the tables' entries
    std::vector<ExfatEntry> dir_a_sets;
    std::vector<ExfatEntry> sub_sets;
    std::size_t gone_entries = 0;  // of a deleted set
    std::size_t b_entry = 0;       // b.txt's File entry in the root
};

Tree gapped_tree()
{
    Tree t;
    t.image = make_exfat_image();
    t.dir_a = make_exfat_directory(t.image, 2, false);
    t.sub = make_exfat_directory(t.image, 1, true);
    t.b = put_exfat_file_data(t.image, "bee", false);
    ExfatFileData c = put_exfat_file_data(t.image, "sea", true);
    ExfatFileData d = put_exfat_file_data(t.image, "dee", false);
    std::vector<ExfatEntry> a_set = exfat_directory_set(t.image, u"Dir A", t.dir_a);
    std::vector<ExfatEntry> b_set = exfat_data_set(u"b.txt", t.b);
    std::vector<ExfatEntry> sub_set = exfat_directory_set(t.image, u"Sub", t.sub);
    std::vector<ExfatEntry> c_set = exfat_data_set(u"c", c, {exfat_vendor_extension(7)});
    std::vector<ExfatEntry> d_set = exfat_data_set(u"d", d);
    std::vector<ExfatEntry> gone = exfat_deleted(exfat_file_set(u"gone with a long name", exfat_attr_archive, 0, 0, false));
    set_exfat_entries(t.image, t.image.root, t.image.root_first_free_entry, exfat_joined({gone, a_set, gone, b_set}));
    set_exfat_entries(t.image, t.dir_a.chain, 0, exfat_joined({gone, sub_set, c_set}));
    set_exfat_entries(t.image, t.sub.chain, 0, exfat_joined({gone, gone, d_set}));
    t.root_sets = exfat_joined({a_set, b_set});
    t.dir_a_sets = exfat_joined({sub_set, c_set});
    t.sub_sets = d_set;
    t.gone_entries = gone.size();
    t.b_entry = t.image.root_first_free_entry + 2 * gone.size() + a_set.size();
    return t;
}

// What a compacted directory holds: its sets in use from entry `first` on, in order, zeros after.
std::vector<std::uint8_t> compacted(std::vector<std::uint8_t> bytes, std::size_t first, const std::vector<ExfatEntry>& sets)
{
    std::fill(bytes.begin() + static_cast<long>(first * 32), bytes.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < sets.size(); ++i)
        std::ranges::copy(sets[i], bytes.begin() + static_cast<long>((first + i) * 32));
    return bytes;
}

in_process::Outcome checked_run(const ExfatImage& image, const tessel::Selection& selection = {})
{
    return in_process::run_prepared(in_process::prepare_exfat_run(image), [&](tessel::TesselRun& run) {
        tessel::TreePlan plan;
        tessel::check_tree(run, plan, selection);
        run.plan = &plan;
        tessel::repack_root(run);
    });
}

TEST(ExfatWalk, CompactsEveryDirectoryWritingOnlyTheSectorsThatChange)
{
    Tree t = gapped_tree();
    in_process::Outcome outcome = checked_run(t.image);

    EXPECT_EQ(outcome.status, 0) << visible(outcome.out);
    EXPECT_EQ(visible(outcome.out), visible(on_screen(tessel::root_heading) + "    " +
                                            on_screen(tessel::working_on_format, "Dir A") + "         " +
                                            on_screen(tessel::working_on_format, "Sub") + "          " +
                                            on_screen(tessel::repacking_complete_format, "Sub") + "     " +
                                            on_screen(tessel::repacking_complete_format, "Dir A") +
                                            on_screen(tessel::root_complete)));
    ExfatImage expected = t.image;
    put_exfat_directory_bytes(expected, t.image.root,
                              compacted(exfat_directory_bytes(t.image, t.image.root), t.image.root_first_free_entry, t.root_sets));
    put_exfat_directory_bytes(expected, t.dir_a.chain, compacted(exfat_directory_bytes(t.image, t.dir_a.chain), 0, t.dir_a_sets));
    put_exfat_directory_bytes(expected, t.sub.chain, compacted(exfat_directory_bytes(t.image, t.sub.chain), 0, t.sub_sets));
    EXPECT_EQ(first_difference(outcome.image, expected.bytes), -1);
    // Each directory before its descents: the root's entries ran into its second sector, which
    // the compaction empties; Dir A's and Sub's all lie in their first.
    auto sector_at = [&](std::uint32_t cluster) {
        return static_cast<std::uint32_t>(exfat_cluster_offset(t.image, cluster) / exfat_sector_bytes(t.image));
    };
    EXPECT_EQ(in_process::transfer_text(in_process::writes_of(outcome.transfers)),
              "W" + std::to_string(sector_at(t.image.root[0])) + "x2 W" + std::to_string(sector_at(t.dir_a.chain[0])) +
                  "x1 W" + std::to_string(sector_at(t.sub.chain[0])) + "x1");

    in_process::Outcome again = checked_run(read_exfat_image(outcome.image));
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(in_process::writes_of(again.transfers).empty()) << in_process::transfer_text(again.transfers);
}

// --only names a directory as its exFAT name, case aside as the volume's up-case table says.
TEST(ExfatWalk, SelectionMatchesNamesThroughTheUpcaseTable)
{
    Tree t = gapped_tree();
    tessel::Selection only;
    only.only.push_back({"DIR a"});
    in_process::Outcome outcome = checked_run(t.image, only);

    EXPECT_EQ(outcome.status, 0) << visible(outcome.out);
    ExfatImage expected = t.image;
    put_exfat_directory_bytes(expected, t.dir_a.chain, compacted(exfat_directory_bytes(t.image, t.dir_a.chain), 0, t.dir_a_sets));
    EXPECT_EQ(first_difference(outcome.image, expected.bytes), -1);
}

// --check counts the entries not in use that each compaction moves sets over.
TEST(ExfatWalk, CheckCountsTheEntriesEachCompactionCloses)
{
    Tree t = gapped_tree();
    in_process::Outcome outcome = in_process::run_prepared(in_process::prepare_exfat_run(t.image), [](tessel::TesselRun& run) {
        tessel::TreePlan plan;
        tessel::check_tree(run, plan, {}, false);
        tessel::report_check(plan, run.any_fat);
    });

    EXPECT_EQ(outcome.status, tessel::status_would_repack);
    auto gaps = [&](const char* path, std::size_t count) {
        return on_screen(tessel::check_gaps_format, path, static_cast<unsigned>(count));
    };
    EXPECT_EQ(visible(outcome.out),
              visible(on_screen(tessel::check_heading) + gaps("\\", 2 * t.gone_entries) + gaps("\\Dir A", t.gone_entries) +
                      gaps("\\Dir A\\Sub", 2 * t.gone_entries) + on_screen(tessel::check_would_repack_format, 3u, 3u)));
    EXPECT_TRUE(in_process::writes_of(outcome.transfers).empty());
}

// A directory another program changes between the check and the repack is refused when the
// repack reads it again, the root written before the descent and nothing after.
TEST(ExfatWalk, DirectoryChangedSinceTheCheckIsRefused)
{
    Tree t = gapped_tree();
    std::size_t changed_at = exfat_cluster_offset(t.image, t.dir_a.chain[0]) + 8;  // the deleted set's first entry
    in_process::Outcome outcome = in_process::run_prepared(in_process::prepare_exfat_run(t.image), [&](tessel::TesselRun& run) {
        tessel::TreePlan plan;
        tessel::check_tree(run, plan);
        disk_stand_in::disk().image[changed_at] ^= 1;
        run.plan = &plan;
        tessel::repack_root(run);
    });

    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.ends_with(on_screen(tessel::directory_changed_format, "\\Dir A"))) << visible(outcome.out);
    std::vector<disk_stand_in::Transfer> writes = in_process::writes_of(outcome.transfers);
    ASSERT_EQ(writes.size(), 1u) << in_process::transfer_text(outcome.transfers);
    EXPECT_EQ(std::size_t{writes[0].first_sector} * exfat_sector_bytes(t.image), exfat_cluster_offset(t.image, t.image.root[0]));
}

std::size_t entry_offset(const ExfatImage& image, const Chain& chain, std::size_t k)
{
    return exfat_cluster_offset(image, chain.front()) + 32 * k;
}

struct RefusalCase {
    const char* name;
    void (*damage)(Tree&);
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExfatWalkRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ExfatWalkRefusal, ComesBeforeTheFirstWrite)
{
    const RefusalCase& c = GetParam();
    Tree t = gapped_tree();
    c.damage(t);
    in_process::Outcome outcome = checked_run(t.image);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out), visible(c.message));
    EXPECT_TRUE(in_process::writes_of(outcome.transfers).empty()) << in_process::transfer_text(outcome.transfers);
    EXPECT_EQ(first_difference(outcome.image, t.image.bytes), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ExfatWalkRefusal,
    testing::Values(
        // A byte of Sub's File entry that the set's checksum covers.
        RefusalCase{"SetChecksum",
                    [](Tree& t) { t.image.bytes[entry_offset(t.image, t.dir_a.chain, t.gone_entries) + 8] ^= 1; },
                    on_screen(tessel::exfat_set_checksum_format, "\\Dir A")},
        RefusalCase{"SubdirectoryClusterFreeInTheBitmap", [](Tree& t) { set_exfat_bitmap(t.image, t.sub.chain[0], false); },
                    on_screen(tessel::exfat_free_cluster_format, "\\Dir A\\Sub")},
        RefusalCase{"ChainShorterThanItsLength", [](Tree& t) { set_exfat_chain(t.image, {t.dir_a.chain[0]}); },
                    on_screen(tessel::exfat_chain_length_format, "\\Dir A")},
        // b.txt's data run over Dir A's second cluster.
        RefusalCase{"FileOverADirectory",
                    [](Tree& t) {
                        std::vector<ExfatEntry> b = exfat_file_set(u"b.txt", exfat_attr_archive, t.dir_a.chain[1], 3, true);
                        set_exfat_entries(t.image, t.image.root, t.b_entry, b);
                    },
                    on_screen(tessel::exfat_shared_clusters_format, "\\Dir A", "\\b.txt")},
        RefusalCase{"DirectoryOverTheUpcaseTable",
                    [](Tree& t) {
                        ExfatDirectory over{{t.image.upcase[0]}, false};
                        set_exfat_entries(t.image, t.dir_a.chain, t.gone_entries, exfat_directory_set(t.image, u"Sub", over));
                    },
                    on_screen(tessel::exfat_shared_clusters_format, "\\Dir A\\Sub", tessel::exfat_upcase_holder)},
        RefusalCase{"SubdirectoryNamingItsParent",
                    [](Tree& t) {
                        set_exfat_entries(t.image, t.sub.chain, 2 * t.gone_entries + t.sub_sets.size(),
                                          exfat_directory_set(t.image, u"up", t.dir_a));
                    },
                    on_screen(tessel::tree_directory_loop_format, "\\Dir A\\Sub\\up")}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
