// The exFAT boot region: which boot sectors are exFAT's, the fields read from one, what the
// checks refuse, the region's checksum and the volume flags.
#include "tessel/volume/exfat_boot.h"

#include "support/exfat_image.h"
#include "support/fat_image.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using tessel::ExfatLayout;
using tessel::ExfatLayoutFault;

void put_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::span<const std::uint8_t> boot_sector(const ExfatImage& image)
{
    return std::span(image.bytes).first(exfat_sector_bytes(image));
}

TEST(ExfatBootSector, FieldsAreTheBuildersOwn)
{
    for (std::uint8_t sector_shift : {9, 12}) {
        ExfatGeometry g;
        g.bytes_per_sector_shift = sector_shift;
        g.sectors_per_cluster_shift = 1;
        g.root_clusters = 2;
        g.volume_flags = tessel::exfat_flag_volume_dirty;
        ExfatImage image = make_exfat_image(g);
        ASSERT_TRUE(tessel::is_exfat_boot_sector(boot_sector(image)));
        ExfatLayout layout = tessel::read_exfat_layout(boot_sector(image));
        EXPECT_EQ(tessel::check_exfat_layout(layout), ExfatLayoutFault::none);
        EXPECT_EQ(layout.VolumeLength, image.volume_length);
        EXPECT_EQ(layout.FatOffset, g.fat_offset);
        EXPECT_EQ(layout.FatLength, image.fat_length);
        EXPECT_EQ(layout.ClusterHeapOffset, image.cluster_heap_offset);
        EXPECT_EQ(layout.ClusterCount, g.cluster_count);
        EXPECT_EQ(layout.FirstClusterOfRootDirectory, image.root.front());
        EXPECT_EQ(layout.VolumeFlags, g.volume_flags);
        EXPECT_EQ(layout.BytesPerSectorShift, sector_shift);
        EXPECT_EQ(layout.NumberOfFats, 1);
        EXPECT_EQ(tessel::exfat_bytes_per_cluster(layout), exfat_cluster_bytes(image));
        for (std::uint32_t cluster : image.root)
            EXPECT_EQ(tessel::exfat_cluster_sector(layout, cluster) * exfat_sector_bytes(image),
                      exfat_cluster_offset(image, cluster));
    }
}

TEST(ExfatBootSector, ClusterSectorsPastThirtyTwoBits)
{
    ExfatLayout layout;
    layout.ClusterHeapOffset = 0x1000;
    layout.SectorsPerClusterShift = 16;
    EXPECT_EQ(tessel::exfat_cluster_sector(layout, 0x100000), 0xFFFFE1000u);
}

struct Recognition {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    bool exfat;
};

TEST(ExfatBootSector, RecognisedByNameOverZeros)
{
    const Recognition cases[] = {
        {"AsBuilt", 0, 0xEB, true},
        {"NameChanged", 3 + 4, 'X', false},
        {"NameLowerCase", 3, 'e', false},
        {"FatBytesPerSectorInTheZeros", 11, 0x02, false},
        {"LastZeroSet", 63, 0x01, false},
        {"PastTheZerosChanged", 64, 0x01, true},
    };
    for (const Recognition& c : cases) {
        ExfatImage image = make_exfat_image();
        image.bytes[c.at] = c.value;
        EXPECT_EQ(tessel::is_exfat_boot_sector(boot_sector(image)), c.exfat) << c.name;
    }
    FatImage fat = make_fat_image(sized_geometry(32, 70000));
    EXPECT_FALSE(tessel::is_exfat_boot_sector(std::span(fat.bytes).first(512)));
    ExfatImage image = make_exfat_image();
    EXPECT_FALSE(tessel::is_exfat_boot_sector(boot_sector(image).first(63)));
}

struct FieldCase {
    const char* name;
    std::size_t at;
    unsigned width;
    // The value from the builder's image: its own fields, so a case breaks one rule only.
    std::uint64_t (*value)(const ExfatImage&);
    ExfatLayoutFault fault;
};

const FieldCase field_cases[] = {
    {"BootSignatureMissing", 510, 2, [](const ExfatImage&) -> std::uint64_t { return 0; }, ExfatLayoutFault::boot_signature},
    {"RevisionTwo", 104, 2, [](const ExfatImage&) -> std::uint64_t { return 0x0200; }, ExfatLayoutFault::revision},
    {"RevisionOneTen", 104, 2, [](const ExfatImage&) -> std::uint64_t { return 0x010A; }, ExfatLayoutFault::none},
    {"SectorOf256", 108, 1, [](const ExfatImage&) -> std::uint64_t { return 8; }, ExfatLayoutFault::sector_shift},
    {"SectorOf8192", 108, 1, [](const ExfatImage&) -> std::uint64_t { return 13; }, ExfatLayoutFault::sector_shift},
    {"ClusterOf32MB", 109, 1, [](const ExfatImage&) -> std::uint64_t { return 16; }, ExfatLayoutFault::cluster_count},
    {"ClusterOf64MB", 109, 1, [](const ExfatImage&) -> std::uint64_t { return 17; }, ExfatLayoutFault::cluster_shift},
    {"NoFat", 110, 1, [](const ExfatImage&) -> std::uint64_t { return 0; }, ExfatLayoutFault::fat_count},
    {"ThreeFats", 110, 1, [](const ExfatImage&) -> std::uint64_t { return 3; }, ExfatLayoutFault::fat_count},
    {"TwoFatsOverlapTheHeap", 110, 1, [](const ExfatImage&) -> std::uint64_t { return 2; },
     ExfatLayoutFault::cluster_heap_offset},
    {"UnderOneMegabyte", 72, 8, [](const ExfatImage&) -> std::uint64_t { return 2047; }, ExfatLayoutFault::volume_length},
    {"VolumeOver2To32Sectors", 72, 8, [](const ExfatImage&) -> std::uint64_t { return std::uint64_t{1} << 33; },
     ExfatLayoutFault::none},
    {"FatInTheBackupBootRegion", 80, 4, [](const ExfatImage&) -> std::uint64_t { return 23; }, ExfatLayoutFault::fat_offset},
    {"FatOneSectorShort", 84, 4, [](const ExfatImage& i) -> std::uint64_t { return i.fat_length - 1; },
     ExfatLayoutFault::fat_length},
    {"HeapInsideTheFat", 88, 4, [](const ExfatImage& i) -> std::uint64_t { return i.cluster_heap_offset - 1; },
     ExfatLayoutFault::cluster_heap_offset},
    {"NoCluster", 92, 4, [](const ExfatImage&) -> std::uint64_t { return 0; }, ExfatLayoutFault::cluster_count},
    {"HeapPastTheVolume", 92, 4, [](const ExfatImage& i) -> std::uint64_t { return i.geometry.cluster_count + 1; },
     ExfatLayoutFault::cluster_count},
    {"VolumeEndsBeforeTheHeap", 72, 8, [](const ExfatImage& i) -> std::uint64_t { return i.volume_length - 1; },
     ExfatLayoutFault::cluster_count},
    {"RootClusterOne", 96, 4, [](const ExfatImage&) -> std::uint64_t { return 1; }, ExfatLayoutFault::root_cluster},
    {"RootPastTheHeap", 96, 4, [](const ExfatImage& i) -> std::uint64_t { return i.geometry.cluster_count + 2; },
     ExfatLayoutFault::root_cluster},
    {"RootOnTheLastCluster", 96, 4, [](const ExfatImage& i) -> std::uint64_t { return i.geometry.cluster_count + 1; },
     ExfatLayoutFault::none},
};

TEST(ExfatBootSector, ChecksNameTheFieldAtFault)
{
    for (const FieldCase& c : field_cases) {
        ExfatImage image = make_exfat_image();
        put_le(image.bytes, c.at, c.value(image), c.width);
        EXPECT_EQ(tessel::check_exfat_layout(tessel::read_exfat_layout(boot_sector(image))), c.fault) << c.name;
    }
}

struct ChecksumCase {
    const char* name;
    std::size_t sector;
    std::size_t at;  // within the sector
    bool matches;
};

TEST(ExfatBootChecksum, CoversElevenSectorsButTheFlagsAndUse)
{
    const ChecksumCase cases[] = {
        {"AsBuilt", 0, 0, true},
        {"SerialNumber", 0, 100, false},
        {"VolumeFlagsLow", 0, 106, true},
        {"VolumeFlagsHigh", 0, 107, true},
        {"PercentInUse", 0, 112, true},
        {"DriveSelect", 0, 111, false},
        {"ExtendedBootSector", 4, 0, false},
        {"OemParameters", 9, 200, false},
        {"ReservedSector", 10, 511, false},
        {"ChecksumWordWrong", 11, 508, false},
    };
    for (std::uint8_t shift : {9, 12}) {
        for (const ChecksumCase& c : cases) {
            ExfatGeometry g;
            g.bytes_per_sector_shift = shift;
            g.sectors_per_cluster_shift = 0;
            ExfatImage image = make_exfat_image(g);
            std::size_t bps = exfat_sector_bytes(image);
            if (std::string_view(c.name) != "AsBuilt")
                image.bytes[c.sector * bps + (c.at == 511 || c.at == 508 ? bps - 512 + c.at : c.at)] ^= 0x20;
            std::span<const std::uint8_t> region = std::span(image.bytes).first(12 * bps);
            EXPECT_EQ(tessel::exfat_boot_checksum_matches(region, static_cast<std::uint32_t>(bps)), c.matches)
                << c.name << " at " << bps << " bytes a sector";
            if (c.sector != 11) {
                EXPECT_EQ(tessel::exfat_boot_checksum(region, static_cast<std::uint32_t>(bps)) == image.boot_checksum,
                          c.matches)
                    << c.name;
            }
            std::span<const std::uint8_t> backup = std::span(image.bytes).subspan(12 * bps, 12 * bps);
            EXPECT_TRUE(tessel::exfat_boot_checksum_matches(backup, static_cast<std::uint32_t>(bps))) << c.name;
        }
    }
}

TEST(ExfatBootChecksum, ShortRegionDoesNotMatch)
{
    ExfatImage image = make_exfat_image();
    EXPECT_FALSE(tessel::exfat_boot_checksum_matches(std::span(image.bytes).first(12 * 512 - 4), 512));
}

struct FlagsCase {
    std::uint16_t flags;
    std::uint8_t fats;
    unsigned active;
    bool dirty;
    bool media_failure;
};

TEST(ExfatVolumeFlags, EachBitItsOwnMeaning)
{
    const FlagsCase cases[] = {
        {0x0000, 1, 0, false, false}, {0x0001, 2, 1, false, false}, {0x0001, 1, 0, false, false},
        {0x0002, 1, 0, true, false},  {0x0004, 1, 0, false, true},  {0x0007, 2, 1, true, true},
        {0xFFF8, 2, 0, false, false},
    };
    for (const FlagsCase& c : cases) {
        ExfatLayout layout;
        layout.VolumeFlags = c.flags;
        layout.NumberOfFats = c.fats;
        EXPECT_EQ(tessel::exfat_active_fat(layout), c.active) << std::hex << c.flags;
        EXPECT_EQ(tessel::exfat_volume_dirty(layout), c.dirty) << std::hex << c.flags;
        EXPECT_EQ(tessel::exfat_media_failure(layout), c.media_failure) << std::hex << c.flags;
    }
}

}  // namespace
