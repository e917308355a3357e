// The layout --any-fat takes from the boot sectors mkfs.fat makes: the FAT type by the count of
// clusters, which fsck.fat counts too, or by FAT32's own fields where they are in use, the
// sector size, FAT32's root cluster and active FAT.
#include "tessel/volume/fat_type.h"

#include "support/process.h"
#include "support/tools.h"
#include "support/workspace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using testing_support::run_program;
using testing_support::tool_path;
using testing_support::Workspace;

// The buffer starts as zeros, so a missing or short image gives zero bytes here and no error of
// its own. 4096 bytes cover the largest sector size among the cases; with 512-byte sectors the
// buffer also holds what follows the boot sector.
std::vector<std::uint8_t> boot_sector_of(const std::string& image)
{
    std::ifstream in(image, std::ios::binary);
    std::vector<std::uint8_t> boot(4096);
    in.read(reinterpret_cast<char*>(boot.data()), static_cast<std::streamsize>(boot.size()));
    return boot;
}

// The clusters fsck.fat counts: "N files, used/total clusters".
std::uint32_t fsck_cluster_count(const std::string& image)
{
    testing_support::RunOptions options;
    options.args = {"-n", image};
    testing_support::RunResult r = run_program(tool_path("fsck.fat", "dosfstools"), options);
    std::smatch found;
    std::regex clusters(R"(\d+/(\d+) clusters)");
    // The group takes the number after the slash: "1/2847 clusters" gives 2847. Output without
    // such a line gives 0, and fsck.fat's exit status is not looked at, so a run that fails shows
    // only as a count that differs from the layout's.
    if (!std::regex_search(r.out, found, clusters))
        return 0;
    return static_cast<std::uint32_t>(std::stoul(found[1]));
}

// One row of the table: options and kilobytes say how the image is made, fat_bits and sector_size
// what the layout must then say. The name also becomes part of the test's name, so it must be
// unique and hold letters and digits only.
struct MadeVolume {
    const char* name;
    std::vector<std::string> options;  // mkfs.fat's
    unsigned kilobytes;
    std::uint8_t fat_bits;
    std::uint16_t sector_size;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MadeVolume; without it a failing case is printed as raw bytes.
void PrintTo(const MadeVolume& v, std::ostream* os)
{
    *os << v.name;
}

class FatTypeOfMadeVolume : public testing::TestWithParam<MadeVolume> {};

TEST_P(FatTypeOfMadeVolume, IsTheTypeItWasMadeAsWithTheClustersFsckCounts)
{
    const MadeVolume& v = GetParam();
    Workspace w;
    std::string image = w.path("volume.img");
    testing_support::format_image(image, v.options, v.kilobytes);
    std::vector<std::uint8_t> boot = boot_sector_of(image);

    tessel::DiskLayout layout = tessel::any_fat_layout(boot);
    EXPECT_EQ(layout.fat_bits, v.fat_bits);
    EXPECT_EQ(layout.bytes_per_sector, v.sector_size);
    EXPECT_EQ(tessel::count_of_clusters(layout), fsck_cluster_count(image));
    EXPECT_TRUE(tessel::any_fat_layout_is_supported(layout));
    // The volume may be smaller than its image, never larger. Both products are taken in 64 bits:
    // the 2097152 KB row is 2^31 bytes already, and a 4 GB one would wrap to 0 in 32.
    EXPECT_LE(std::uint64_t{layout.total_sectors} * v.sector_size, std::uint64_t{v.kilobytes} * 1024);
    // FAT32 keeps its root in a cluster chain, which mkfs.fat starts at cluster 2; FAT12 and FAT16
    // have a fixed root region, for which the layout gives 0.
    EXPECT_EQ(layout.root_cluster, v.fat_bits == 32 ? 2u : 0u);
    EXPECT_EQ(layout.data_start, layout.dir_start + layout.dir_sectors);

    // The label string is never looked at.
    std::size_t label = v.fat_bits == 32 ? 82 : 54;
    // Exactly eight bytes are copied, without a terminating zero. The label lies at 54 on FAT12
    // and FAT16 and at 82 on FAT32, so a FAT32 row now claims to be FAT12 and must still come out
    // as 32.
    std::copy_n("FAT12   ", 8, boot.begin() + static_cast<long>(label));
    EXPECT_EQ(tessel::any_fat_layout(boot).fat_bits, v.fat_bits);
    // Without --any-fat, FAT16 and FAT32 are refused as ever.
    EXPECT_EQ(tessel::layout_is_supported(tessel::layout_from_boot_sector(boot)), v.fat_bits == 12);
}

// The 20000 KB row has 40000 sectors of 512 bytes, so fewer than 65525 clusters however they are
// grouped; 262144 KB in 4096-byte sectors is 65536, and the FATs take it below that limit too.
// Going by count alone would call both FAT16.
INSTANTIATE_TEST_SUITE_P(
    Volumes, FatTypeOfMadeVolume,
    testing::Values(MadeVolume{"Fat12Floppy", {"-F", "12"}, 1440, 12, 512},
                    MadeVolume{"Fat12FourKilobyteSectors", {"-F", "12", "-S", "4096"}, 8192, 12, 4096},
                    MadeVolume{"Fat16", {"-F", "16"}, 32768, 16, 512},
                    MadeVolume{"Fat16FourKilobyteSectors", {"-F", "16", "-S", "4096", "-s", "1"}, 131072, 16, 4096},
                    MadeVolume{"Fat16SixtyFourKilobyteClusters", {"-F", "16", "-s", "128"}, 1048576, 16, 512},
                    MadeVolume{"Fat32", {"-F", "32"}, 65536, 32, 512},
                    MadeVolume{"Fat32FourKilobyteSectors", {"-F", "32", "-S", "4096", "-s", "1"}, 524288, 32, 4096},
                    MadeVolume{"Fat32TwoGigabytes", {"-F", "32"}, 2097152, 32, 512},
                    // FAT32 by the boot sector's fields, below the type's least clusters.
                    MadeVolume{"Fat32Below32Megabytes", {"-F", "32"}, 20000, 32, 512},
                    MadeVolume{"Fat32FourKilobyteSectorsAt256Megabytes", {"-F", "32", "-S", "4096"}, 262144, 32, 4096}),
    [](const testing::TestParamInfo<MadeVolume>& info) { return info.param.name; });

// A 64 MB FAT32 volume's boot sector, for the cases below to change.
std::vector<std::uint8_t> fat32_boot()
{
    Workspace w;
    std::string image = w.path("volume.img");
    testing_support::format_image(image, {"-F", "32"}, 65536);
    return boot_sector_of(image);
}

// Stores the value low byte first, as FAT's fields are: 0x0081 becomes 81 00. Both at and at + 1
// must lie inside the buffer.
void put16(std::vector<std::uint8_t>& boot, std::size_t at, std::uint16_t value)
{
    boot[at] = static_cast<std::uint8_t>(value);
    boot[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Bit 7 of the extended flags turns mirroring off, and bits 0-3 then name the FAT in use; without
// bit 7 they say nothing.
TEST(FatTypeOfFat32, ReadsTheActiveFatOnlyWhenMirroringIsOff)
{
    std::vector<std::uint8_t> boot = fat32_boot();
    tessel::DiskLayout mirrored = tessel::any_fat_layout(boot);
    EXPECT_EQ(tessel::active_fat_start(mirrored), mirrored.reserved_sectors);

    // FAT number 1 is named but bit 7 is clear, so the start must not move from the first FAT,
    // right after the reserved sectors.
    put16(boot, 40, 0x0001);
    EXPECT_EQ(tessel::active_fat_start(tessel::any_fat_layout(boot)), mirrored.reserved_sectors);
    // With bit 7 set the number counts from 0, so 1 is the second FAT, one FAT's length further
    // on. Number 2 below would start where the data area does.
    put16(boot, 40, 0x0081);
    tessel::DiskLayout second = tessel::any_fat_layout(boot);
    EXPECT_EQ(tessel::active_fat_start(second), mirrored.reserved_sectors + mirrored.sectors_per_fat);
    EXPECT_TRUE(tessel::any_fat_layout_is_supported(second));
    put16(boot, 40, 0x0082);  // a third FAT, of two
    EXPECT_FALSE(tessel::any_fat_layout_is_supported(tessel::any_fat_layout(boot)));
}

// A plain function pointer, so the lambdas in the table can capture nothing.
struct BadBoot {
    const char* name;
    void (*change)(std::vector<std::uint8_t>&);
};

void PrintTo(const BadBoot& c, std::ostream* os)
{
    *os << c.name;
}

class FatTypeRefusal : public testing::TestWithParam<BadBoot> {};

TEST_P(FatTypeRefusal, IsNoVolumeAnyFatTakes)
{
    std::vector<std::uint8_t> boot = fat32_boot();
    // Without this check first, a boot sector refused for some other reason would let every row
    // pass.
    ASSERT_TRUE(tessel::any_fat_layout_is_supported(tessel::any_fat_layout(boot)));
    GetParam().change(boot);
    EXPECT_FALSE(tessel::any_fat_layout_is_supported(tessel::any_fat_layout(boot)));
}

// Each row spoils one thing. The root cluster past the last is 0x0FFFFF, or 1048575, where 64 MB
// has at most 131072 sectors. A FAT of 100 sectors holds 12800 four-byte entries. The total of
// 1000 needs both halves written, since the high half left in place would add at least 65536.
INSTANTIATE_TEST_SUITE_P(
    Boots, FatTypeRefusal,
    testing::Values(BadBoot{"SectorsOf256Bytes", [](std::vector<std::uint8_t>& b) { put16(b, 11, 256); }},
                    BadBoot{"SectorsOf8192Bytes", [](std::vector<std::uint8_t>& b) { put16(b, 11, 8192); }},
                    BadBoot{"SectorsOf768Bytes", [](std::vector<std::uint8_t>& b) { put16(b, 11, 768); }},
                    BadBoot{"ThreeSectorsACluster", [](std::vector<std::uint8_t>& b) { b[13] = 3; }},
                    BadBoot{"NoFat", [](std::vector<std::uint8_t>& b) { b[16] = 0; }},
                    BadBoot{"RootClusterZero", [](std::vector<std::uint8_t>& b) { put16(b, 44, 0); }},
                    BadBoot{"RootClusterPastTheLast", [](std::vector<std::uint8_t>& b) { put16(b, 44, 0xFFFF); b[46] = 0x0F; }},
                    BadBoot{"RootRegionOnFat32", [](std::vector<std::uint8_t>& b) { put16(b, 17, 512); }},
                    BadBoot{"FatTooSmallForTheClusters", [](std::vector<std::uint8_t>& b) { put16(b, 36, 100); }},
                    BadBoot{"RegionsPastTheEnd", [](std::vector<std::uint8_t>& b) { put16(b, 32, 1000); put16(b, 34, 0); }}),
    [](const testing::TestParamInfo<BadBoot>& info) { return info.param.name; });

}  // namespace
