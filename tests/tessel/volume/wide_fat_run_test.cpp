// tessel --any-fat as a process on the builder's FAT16 and FAT32 layouts: a FAT32 root over
// several clusters compacted, the largest directory taken and one entry more refused, a long-name
// set moved whole across a cluster edge, the active FAT followed, every mark of each width read
// as it should be, a damaged chain refused with nothing written.
#include "wide_fat_layouts.h"

#include "support/tessel_screen_text.h"
#include "support/tool_volume.h"
#include "tessel/limits.h"
#include "tessel/texts.h"
#include "tessel/write/dir_geometry.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using testing_support::RunResult;
using testing_support::VolumeWorkspace;
using testing_support::visible;
using tessel_test::BuiltVolume;
using tessel_test::on_screen;

// The built volume saved as drive a: of a workspace.
void save_as_drive(VolumeWorkspace& w, const BuiltVolume& v)
{
    testing_support::save_image(v.image, w.image);
    w.letter = "a";
    w.size = v.image.bytes.size();
    w.space.drive_table("drive a: file=\"" + w.image + "\"\n");
}

RunResult any_fat_run(const VolumeWorkspace& w)
{
    return run_program(testing_support::program_path("tessel"), w.options({"--any-fat", w.letter}));
}

class RepackedLayout : public testing::TestWithParam<tessel_test::SoundLayout> {};

TEST_P(RepackedLayout, IsCompactedWithEveryNameAndFileKept)
{
    VolumeWorkspace w;
    save_as_drive(w, tessel_test::build(GetParam()));
    testing_support::VolumeBefore before = testing_support::volume_before(w);
    ASSERT_GT(testing_support::directories_with_gaps(before.image, 0), 0u);

    RunResult run = any_fat_run(w);

    EXPECT_EQ(run.status, 0) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::root_complete))) << visible(run.out);
    testing_support::expect_repacked(w, before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RepackedLayout, testing::ValuesIn(tessel_test::sound_layouts),
                         [](const testing::TestParamInfo<tessel_test::SoundLayout>& info) { return info.param.name; });

// The set of three long-name slots and its short entry, slots 15 to 18 across the edge, stand
// at 6 to 9 after the three files in front, in their order, the checksum still theirs.
TEST(LongNameAcrossClusterEdge, MovesWhole)
{
    for (auto geometry : {tessel_test::small_fat16(), tessel_test::small_fat32()}) {
        SCOPED_TRACE(geometry.fat_bits);
        VolumeWorkspace w;
        BuiltVolume v = tessel_test::long_name_across_cluster_edge(geometry);
        save_as_drive(w, v);
        testing_support::Chain chain{tessel_test::edge_directory_cluster, tessel_test::edge_directory_cluster + 1};
        std::vector<std::uint8_t> region = testing_support::directory_bytes(v.image, chain);

        RunResult run = any_fat_run(w);

        EXPECT_EQ(run.status, 0) << visible(run.out);
        testing_support::FatImage after = testing_support::read_fat_image(testing_support::load_file_bytes(w.image));
        std::vector<std::uint8_t> moved = testing_support::directory_bytes(after, chain);
        for (std::uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(testing_support::slot_of(moved, 6 + k), testing_support::slot_of(region, 15 + k)) << "slot " << 6 + k;
        EXPECT_EQ(testing_support::slot_of(moved, 10), testing_support::slot_of(region, 19));
    }
}

TEST(DirectoryPastTheLimit, IsRefusedWithNothingWritten)
{
    VolumeWorkspace w;
    save_as_drive(w, tessel_test::directory_of(65537));
    std::string before = testing_support::read_file(w.image);

    RunResult run = any_fat_run(w);

    EXPECT_EQ(run.status, 1) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::too_many_entries))) << visible(run.out);
    EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
}

// The walks recurse a few frames a level: a chain as deep as they take is repacked at every
// level, in the sanitizers' build too, and one level more is refused before anything is written,
// naming the directory past the limit; below a hidden directory too, which the check looks into
// and the repack does not enter.
TEST(DirectoryChain, IsRepackedAsDeepAsTheWalkGoesAndRefusedPastIt)
{
    struct Case {
        const char* name;
        std::uint32_t depth;
        std::uint8_t top_attr;
        int status;
    };
    constexpr std::uint8_t hidden = testing_support::attr_dir | 0x02;
    const Case cases[] = {{"AtTheLimit", tessel::most_directory_depth, testing_support::attr_dir, 0},
                          {"OneLevelPast", tessel::most_directory_depth + 1, testing_support::attr_dir, 1},
                          {"OneLevelPastBelowAHiddenDirectory", tessel::most_directory_depth + 1, hidden, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeWorkspace w;
        save_as_drive(w, tessel_test::directory_chain(c.depth, c.top_attr));
        std::string before = testing_support::read_file(w.image);
        // The deepest holds no entry.
        ASSERT_EQ(testing_support::directories_with_gaps(before, 0), c.depth);

        RunResult run = any_fat_run(w);

        EXPECT_EQ(run.status, c.status) << visible(run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 300)));
        if (c.status == 0) {
            EXPECT_TRUE(run.out.ends_with(on_screen(tessel::root_complete)));
            EXPECT_EQ(testing_support::directories_with_gaps(testing_support::read_file(w.image), 0), 0u);
            testing_support::expect_fsck_clean(w);
            continue;
        }
        std::string past;
        for (std::uint32_t k = 0; k < c.depth; ++k)
            past += "\\D";
        // Longer than on_screen's buffer: the format filled in here.
        std::string refusal = tessel::tree_too_deep_format;
        refusal.replace(refusal.find("%s"), 2, past);
        EXPECT_TRUE(run.out.ends_with(on_screen(refusal)));
        EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
    }
}

// C stands after BIG in the root: the walk stops at BIG, and C is not called missing.
TEST(DirectoryPastTheLimit, StopsTheSearchForADirectoryBehindIt)
{
    VolumeWorkspace w;
    BuiltVolume v = tessel_test::directory_of(65537);
    std::uint32_t per_cluster = static_cast<std::uint32_t>(testing_support::cluster_size(v.image) / 32);
    std::uint32_t after = tessel_test::big_directory_cluster + (65537 + per_cluster - 1) / per_cluster;
    testing_support::set_root_slots(v.image, {testing_support::dir_slot("BIG", tessel_test::big_directory_cluster),
                                              testing_support::dir_slot("C", after)});
    testing_support::make_directory(v.image, {after}, 0, {});
    save_as_drive(w, v);
    std::string before = testing_support::read_file(w.image);

    RunResult run = run_program(testing_support::program_path("tessel"), w.options({"--any-fat", "--only", "/C", w.letter}));

    EXPECT_EQ(run.status, 1) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::tree_not_found_past_format, "\\C", "\\BIG"))) << visible(run.out);
    EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
}

// A subdirectory of the root whose ".." names the root's first cluster, not 0: refused, and
// fsck.fat mends it as the message says, the run going through after that.
TEST(DotDotNamingTheRootCluster, IsRefusedAndLeftToFsck)
{
    for (std::uint32_t root_cluster : {2u, 7u}) {
        SCOPED_TRACE(root_cluster);
        VolumeWorkspace w;
        testing_support::FatGeometry g = tessel_test::small_fat32();
        g.root_cluster = root_cluster;
        testing_support::FatImage image = testing_support::make_fat_image(g);
        testing_support::set_root_slots(image, {testing_support::deleted_slot("OLD"), testing_support::dir_slot("SUB", 3)});
        testing_support::make_directory(image, {3}, root_cluster,
                                        {testing_support::deleted_slot("X"), testing_support::file_slot("F.TXT")});
        save_as_drive(w, BuiltVolume{image, {}});
        std::string before = testing_support::read_file(w.image);

        RunResult run = any_fat_run(w);

        EXPECT_EQ(run.status, 1) << visible(run.out);
        EXPECT_TRUE(run.out.ends_with(on_screen(tessel::tree_dot_dot_root_format, "\\SUB"))) << visible(run.out);
        EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
        w.tool_run("fsck.fat", {"-a", w.image});
        testing_support::expect_fsck_clean(w);
        RunResult mended = any_fat_run(w);
        EXPECT_EQ(mended.status, 0) << visible(mended.out);
    }
}

// A boot sector whose FAT reaches a terabyte past the end of the volume: the FAT's read fails at
// the volume's end, as a FAT a sector too long does, before memory of its claimed size is taken.
TEST(FatPastTheEnd, EndsAsItsReadFailsWithoutTakingItsSize)
{
    testing_support::FatGeometry g = tessel_test::small_fat32();
    g.fat_count = 1;
    BuiltVolume v{testing_support::make_fat_image(g), {}};
    std::vector<std::uint8_t>& boot = v.image.bytes;
    boot[13] = 64;  // sectors a cluster, so that the clusters the FAT claims are FAT32's
    for (std::size_t i = 0; i < 4; ++i) {
        boot[32 + i] = 0xFF;                                    // total sectors: 2^32 - 1
        boot[36 + i] = static_cast<std::uint8_t>(0x7FFFFFFF >> (8 * i));  // sectors a FAT
    }
    VolumeWorkspace w;
    save_as_drive(w, v);
    std::string before = testing_support::read_file(w.image);

    RunResult run = any_fat_run(w);

    char error_line[64];
    std::snprintf(error_line, sizeof error_line, tessel::other_error_format, 8);
    EXPECT_EQ(run.status, 1) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(on_screen(std::string(tessel::disk_error_heading) + error_line)))
        << visible(run.out);
    EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
}

// Other systems read the first FAT where tessel follows the active one. Where the two link a
// directory's clusters alike (an end mark of another form ends a chain alike), the run goes
// through on the active FAT and the FATs are never written.
TEST(ActiveFat, IsTheOneTheRunFollowsWhereTheFirstAgreesOnTheDirectories)
{
    VolumeWorkspace w;
    BuiltVolume v = tessel_test::active_second_fat();
    std::uint32_t sub = tessel_test::active_sub_cluster;
    testing_support::set_fat_entry_in_copy(v.image, 0, sub, sub + 1);
    testing_support::set_fat_entry_in_copy(v.image, 0, sub + 1, testing_support::fat_mark(v.image, 0xFF8));
    testing_support::set_fat_entry_in_copy(v.image, 0, sub + 2, 0);  // LAST.TXT's, a file's chain
    save_as_drive(w, v);
    std::string listed = testing_support::listing(w);

    RunResult run = any_fat_run(w);

    EXPECT_EQ(run.status, 0) << visible(run.out);
    testing_support::FatImage after = testing_support::read_fat_image(testing_support::load_file_bytes(w.image));
    std::size_t system_area = testing_support::root_offset(v.image);
    EXPECT_TRUE(std::equal(v.image.bytes.begin(), v.image.bytes.begin() + static_cast<long>(system_area),
                           after.bytes.begin()))
        << "the boot sectors or the FATs changed";
    std::string sub_bytes = testing_support::region_bytes(
        testing_support::read_file(w.image),
        testing_support::directories(testing_support::read_file(w.image), 0).at(1));
    EXPECT_EQ(testing_support::first_stray_slot(sub_bytes, 3), -1);
    EXPECT_EQ(testing_support::listing(w), listed);
    RunResult file = w.tool_run("mtype", {"a:/SUB/LAST.TXT"});
    EXPECT_EQ(file.out, "last file");
}

// What a tool that knows no long names leaves when it deletes a long-named file: the short
// entry marked, its long-name slots as they were.
std::vector<testing_support::Slot> deleted_short_entry_only(const std::string& long_name, const std::string& short_name)
{
    testing_support::Slot entry = testing_support::deleted_slot(short_name);
    std::vector<testing_support::Slot> slots = testing_support::long_name_slots(long_name, entry);
    slots.push_back(entry);
    return slots;
}

// The old TWIN.TXT deleted so in the root, a new one behind it: the set's checksum is the new
// one's too. The same in SUB in front of a subdirectory.
BuiltVolume orphaned_long_names(const testing_support::FatGeometry& geometry)
{
    using namespace testing_support;
    BuiltVolume v{make_fat_image(geometry), {}};
    std::vector<Slot> root{file_slot("A.TXT")};
    for (const Slot& slot : deleted_short_entry_only("The old twin's long name.txt", "TWIN.TXT"))
        root.push_back(slot);
    root.push_back(file_slot("TWIN.TXT"));
    root.push_back(dir_slot("SUB", 3));
    set_root_slots(v.image, root);
    std::vector<Slot> sub = deleted_short_entry_only("An old dir", "INNER");
    sub.push_back(dir_slot("INNER", 4));
    make_directory(v.image, {3}, 0, sub);
    make_directory(v.image, {4}, 3, {file_slot("B.TXT")});
    return v;
}

// The live long-name slots before a directory's first never-used slot.
unsigned live_long_name_slots(const std::string& region)
{
    unsigned count = 0;
    for (std::size_t at = 0; at + 32 <= region.size() && region[at] != 0; at += 32)
        count += static_cast<unsigned char>(region[at]) != 0xE5 && region[at + 11] == 0x0F;
    return count;
}

// Long-name slots that belong to no entry are closed over as deleted ones, not given to the
// entry the gap closing brings behind them: no entry has a long name after the run (mtools
// listed TWIN.TXT by the orphan's name before it, and lists it so still), and fsck.fat finds
// nothing left to mend.
TEST(OrphanedLongNames, AreClosedOverAndGivenToNoEntry)
{
    for (auto geometry : {tessel_test::small_fat16(), tessel_test::small_fat32()}) {
        SCOPED_TRACE(geometry.fat_bits);
        VolumeWorkspace w;
        save_as_drive(w, orphaned_long_names(geometry));
        EXPECT_NE(w.tool_run("fsck.fat", {"-n", w.image}).status, 0) << "the orphans are not reported";
        testing_support::VolumeBefore before = testing_support::volume_before(w);

        RunResult check = run_program(testing_support::program_path("tessel"), w.options({"--any-fat", "--check", w.letter}));
        RunResult run = any_fat_run(w);

        EXPECT_TRUE(check.out.ends_with(on_screen(tessel::check_heading) +
                                        "\\ : 4 deleted slots before live entries\r\n"
                                        "\\ : long-name slots that belong to no entry: 3\r\n"
                                        "\\SUB : 2 deleted slots before live entries\r\n"
                                        "\\SUB : long-name slots that belong to no entry: 1\r\n"
                                        "2 of 3 directories would be repacked\r\n"))
            << visible(check.out);
        EXPECT_EQ(run.status, 0) << visible(run.out);
        testing_support::expect_repacked(w, before);
        std::string after = testing_support::read_file(w.image);
        for (const testing_support::DirectoryRegion& d : testing_support::directories(after, 0))
            EXPECT_EQ(live_long_name_slots(testing_support::region_bytes(after, d)), 0u);
    }
}

// Where the first FAT links a directory the run reads otherwise, its readers would see another
// directory after the run: refused before anything is written, naming the directory.
TEST(ActiveFat, ThatTheFirstDisagreesWithOnADirectoryIsRefusedWithNothingWritten)
{
    struct Case {
        const char* name;
        std::uint32_t cluster;  // whose entry the first FAT holds otherwise
        std::uint32_t value;
        const char* directory;
    };
    std::uint32_t sub = tessel_test::active_sub_cluster;
    const Case cases[] = {
        {"SubdirectoryALoopInTheFirst", sub, sub, "\\SUB"},
        {"SubdirectoryEndedEarlierInTheFirst", sub, 0x0FFFFFFF, "\\SUB"},
        {"RootLongerInTheFirst", 2, sub + 3, "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeWorkspace w;
        BuiltVolume v = tessel_test::active_second_fat();
        testing_support::set_fat_entry_in_copy(v.image, 0, sub, sub + 1);
        testing_support::set_fat_entry_in_copy(v.image, 0, c.cluster, c.value);
        save_as_drive(w, v);
        std::string before = testing_support::read_file(w.image);

        for (const char* option : {"--any-fat", "--check"}) {
            std::vector<std::string> args{"--any-fat", w.letter};
            if (std::string(option) == "--check")
                args.insert(args.begin(), option);
            RunResult run = run_program(testing_support::program_path("tessel"), w.options(args));
            EXPECT_EQ(run.status, 1) << visible(run.out);
            EXPECT_TRUE(run.out.ends_with(on_screen(tessel::tree_fats_differ_format, c.directory))) << visible(run.out);
            EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
        }
    }
}

struct DamageCase {
    const char* name;
    testing_support::FatGeometry geometry;
    std::uint32_t (*value)(const testing_support::FatImage&);  // in place of SUB's link
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedChain : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedChain, IsRefusedWithNothingWritten)
{
    const DamageCase& c = GetParam();
    VolumeWorkspace w;
    BuiltVolume v = tessel_test::damaged_chain(c.geometry, 0);
    testing_support::set_fat_entry(v.image, tessel_test::damaged_link, c.value(v.image));
    save_as_drive(w, v);
    std::string before = testing_support::read_file(w.image);

    RunResult run = any_fat_run(w);

    EXPECT_EQ(run.status, 1) << visible(run.out);
    EXPECT_NE(run.out.find(on_screen(tessel::tree_damaged_chain_format, "\\SUB")), std::string::npos)
        << visible(run.out);
    EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
}

using testing_support::FatImage;
std::uint32_t bad_mark(const FatImage& image) { return testing_support::fat_mark(image, 0xFF7); }
std::uint32_t first_reserved(const FatImage& image) { return testing_support::fat_mark(image, 0xFF0); }
std::uint32_t last_reserved(const FatImage& image) { return testing_support::fat_mark(image, 0xFF6); }
std::uint32_t cluster_1(const FatImage&) { return 1; }
std::uint32_t free_entry(const FatImage&) { return 0; }
std::uint32_t past_the_last(const FatImage& image) { return testing_support::cluster_count(image) + 2; }

INSTANTIATE_TEST_SUITE_P(
    Marks, DamagedChain,
    testing::Values(DamageCase{"Fat16BadMark", tessel_test::small_fat16(), bad_mark},
                    DamageCase{"Fat16FirstReservedValue", tessel_test::small_fat16(), first_reserved},
                    DamageCase{"Fat16LastReservedValue", tessel_test::small_fat16(), last_reserved},
                    DamageCase{"Fat16ReservedCluster1", tessel_test::small_fat16(), cluster_1},
                    DamageCase{"Fat16FreeEntry", tessel_test::small_fat16(), free_entry},
                    DamageCase{"Fat16PastTheLastCluster", tessel_test::small_fat16(), past_the_last},
                    DamageCase{"Fat32BadMark", tessel_test::small_fat32(), bad_mark},
                    DamageCase{"Fat32FirstReservedValue", tessel_test::small_fat32(), first_reserved},
                    DamageCase{"Fat32LastReservedValue", tessel_test::small_fat32(), last_reserved},
                    DamageCase{"Fat32ReservedCluster1", tessel_test::small_fat32(), cluster_1},
                    DamageCase{"Fat32FreeEntry", tessel_test::small_fat32(), free_entry},
                    DamageCase{"Fat32PastTheLastCluster", tessel_test::small_fat32(), past_the_last}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
