// Slots that hold no chain, as a process: a long-name slot, whose ninth character stands where a
// FAT32 short entry keeps the top of its first cluster, and a volume label. Neither may claim a
// cluster, so neither can make a sound tree look shared, nor hide a file's chain from the check.
#include "support/fat_image.h"
#include "support/tessel_screen_text.h"
#include "support/tool_volume.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

// FAT32 with clusters past 0x10000: the first a long-name slot can name, from a ninth character
// U+0001, on a volume small enough to build in memory.
constexpr std::uint32_t named_by_long_slot = 0x10000;

FatImage fat32_past_16_bits()
{
    return make_fat_image(sized_geometry(32, named_by_long_slot + 64));
}

// "ABCDEF~1.TXT" with a long name whose first slot holds U+0001 as its ninth character.
std::vector<Slot> long_named_file()
{
    Slot entry = file_slot("ABCDEF~1.TXT");
    std::vector<Slot> slots = long_name_slots("abcdefgh\x01ijkl.txt", entry);
    slots.push_back(entry);
    return slots;
}

std::vector<Slot> with(std::vector<Slot> slots, const std::vector<Slot>& more)
{
    slots.insert(slots.end(), more.begin(), more.end());
    return slots;
}

struct ChainlessCase {
    const char* name;
    FatImage (*build)();
    int status;
    std::string screen_end;
};

void PrintTo(const ChainlessCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainlessSlot : public testing::TestWithParam<ChainlessCase> {};

TEST_P(ChainlessSlot, ClaimsNoCluster)
{
    const ChainlessCase& c = GetParam();
    VolumeWorkspace w;
    FatImage image = c.build();
    save_image(image, w.image);
    w.letter = "a";
    w.space.drive_table("drive a: file=\"" + w.image + "\"\n");

    RunResult run = run_program(program_path("tessel"), w.options({"--any-fat", w.letter}));

    EXPECT_EQ(run.status, c.status) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(c.screen_end)) << visible(run.out);
    if (c.status != 0) {
        EXPECT_EQ(first_difference(load_file_bytes(w.image), image.bytes), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ChainlessSlot,
    testing::Values(
        ChainlessCase{"LongNameSlotOverTheClusterOfADirectory",
                      [] {
                          FatImage image = fat32_past_16_bits();
                          set_root_slots(image, with({deleted_slot("GONE"), dir_slot("SUB", named_by_long_slot)},
                                                     long_named_file()));
                          make_directory(image, {named_by_long_slot}, 0, {});
                          return image;
                      },
                      0, on_screen(tessel::root_complete)},
        // Claimed by the long-name slot first, F's first cluster would end F's chain there, and
        // its run into DIR would go unseen.
        ChainlessCase{"LongNameSlotOverAFileRunningIntoADirectory",
                      [] {
                          FatImage image = fat32_past_16_bits();
                          set_root_slots(image, with(long_named_file(),
                                                     {file_slot("F", attr_archive, named_by_long_slot, 1000),
                                                      dir_slot("DIR", named_by_long_slot + 1)}));
                          make_directory(image, {named_by_long_slot + 1}, 0, {});
                          set_chain(image, {named_by_long_slot, named_by_long_slot + 1});
                          return image;
                      },
                      1, on_screen(tessel::tree_shared_clusters_format, "\\DIR", "\\F")},
        ChainlessCase{"VolumeLabelNamingTheClusterOfADirectory",
                      [] {
                          FatImage image = fat32_past_16_bits();
                          set_root_slots(image, {file_slot("DISK", attr_label, 5), deleted_slot("GONE"),
                                                 dir_slot("SUB", 5)});
                          make_directory(image, {5}, 0, {});
                          return image;
                      },
                      0, on_screen(tessel::root_complete)}),
    [](const testing::TestParamInfo<ChainlessCase>& info) { return info.param.name; });

std::array<std::uint8_t, 512> sector_at(const std::string& path, std::uint64_t sector)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(sector * 512));
    std::array<std::uint8_t, 512> bytes{};
    file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    return bytes;
}

std::uint32_t le(const std::array<std::uint8_t, 512>& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

// What mkfs.fat and mtools make past 2,097,152 clusters: SUB at cluster 0x200000, where the
// first long-name slot of "abcdefgh ijkl.txt" points with its ninth character, a blank. The
// image is sparse: a gigabyte in size, a few megabytes on disk.
TEST(LongNameOverADirectory, OnAToolVolumeIsRepacked)
{
    VolumeWorkspace w;
    ASSERT_NO_FATAL_FAILURE(format(w, {.name = "Fat32OfTwoMillionClusters", .kilobytes = 1100000,
                                       .sectors_per_cluster = 1, .fat_bits = 32}));
    // mtools allocates after the FSInfo sector's hint of the last cluster taken.
    std::array<std::uint8_t, 512> boot = sector_at(w.image, 0);
    patch_bytes(w.image, std::uint64_t{le(boot, 48, 2)} * 512 + 492, {0xFF, 0xFF, 0x1F, 0x00});
    write_file(w.dir + "/gone.txt", "removed");
    write_file(w.dir + "/abcdefgh ijkl.txt", "long named");
    w.mtools("mmd", {w.on_drive("/SUB")});
    w.mtools("mcopy", {w.dir + "/gone.txt", w.dir + "/abcdefgh ijkl.txt", w.on_drive("/")});
    w.mtools("mdel", {w.on_drive("/gone.txt")});
    ASSERT_NO_FATAL_FAILURE(expect_fsck_clean(w));
    // The root at cluster 2, the first of the data area, with SUB in its first slot.
    std::uint64_t data_start = le(boot, 14, 2) + std::uint64_t{boot[16]} * le(boot, 36, 4);
    std::array<std::uint8_t, 512> root = sector_at(w.image, data_start);
    ASSERT_EQ(le(root, 20, 2) << 16 | le(root, 26, 2), 0x200000u);
    std::string listed = listing(w);
    ASSERT_NE(listed.find("abcdefgh ijkl.txt"), std::string::npos) << listed;

    RunResult run = run_program(program_path("tessel"), w.options({"--any-fat", w.letter}));

    EXPECT_EQ(run.status, 0) << visible(run.out);
    EXPECT_NE(run.out.find("Working on subdirectory SUB"), std::string::npos) << visible(run.out);
    expect_fsck_clean(w);
    EXPECT_EQ(listing(w), listed);
    EXPECT_EQ(w.tool_run("mtype", {w.on_drive("/abcdefgh ijkl.txt")}).out, "long named");
}

}  // namespace
