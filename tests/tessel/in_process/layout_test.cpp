// Which layouts the repack can take, and the capacity text.
#include "tessel/volume/media.h"

#include <gtest/gtest.h>

namespace {

using tessel::DiskLayout;

// A 360 KB floppy as the boot sector gives it, with one field changed per case.
DiskLayout floppy(void (*change)(DiskLayout&))
{
    // A boot sector is built and parsed twice: the first parse gives the change a filled layout to
    // edit, the second works out the starts from the edited fields.
    std::array<std::uint8_t, 512> boot{};
    const std::uint8_t fields[] = {0x00, 0x02, 0x02, 0x01, 0x00, 0x02, 0x70, 0x00,
                                   0xD0, 0x02, 0xFD, 0x02, 0x00, 0x09, 0x00, 0x02, 0x00};
    // The fields begin at byte 11 of the sector, and the offsets patched below count from the
    // sector's start, not from this array.
    std::copy(std::begin(fields), std::end(fields), boot.begin() + 11);
    DiskLayout layout = tessel::layout_from_boot_sector(boot);
    // Only the seven fields written back below survive; a change to anything else in the layout,
    // such as data_start, is lost in the second parse.
    change(layout);
    // The derived starts again, as the boot sector would give them.
    std::array<std::uint8_t, 512> patched = boot;
    // Stores a 16-bit value low byte first, as the boot sector holds it: 1025 becomes 0x01 and
    // then 0x04.
    auto put = [&](std::size_t at, std::uint16_t v) {
        patched[at] = static_cast<std::uint8_t>(v);
        patched[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // Only the high byte is patched and byte 11 stays zero, so a case must use a multiple of 256:
    // 768 gives 3, 4096 gives 16.
    patched[12] = static_cast<std::uint8_t>(layout.bytes_per_sector / 256);
    patched[13] = static_cast<std::uint8_t>(layout.sectors_per_cluster);
    put(14, layout.reserved_sectors);
    patched[16] = static_cast<std::uint8_t>(layout.fat_count);
    put(17, layout.root_entries);
    put(19, layout.total_sectors);
    put(22, layout.sectors_per_fat);
    return tessel::layout_from_boot_sector(patched);
}

TEST(Layout, FloppyFieldsAndDerivedStarts)
{
    DiskLayout layout = floppy([](DiskLayout&) {});
    EXPECT_EQ(layout.bytes_per_sector, 512);
    EXPECT_EQ(layout.fat_start, 1);
    // One reserved sector, then two FAT copies of 2 sectors each: 1 + 2 x 2 = 5.
    EXPECT_EQ(layout.dir_start, 5);
    // A 512-byte sector holds 16 entries of 32 bytes, so 7 sectors are 112 root entries, and the
    // data starts at 5 + 7 = 12.
    EXPECT_EQ(layout.dir_sectors, 7);
    EXPECT_EQ(layout.data_start, 12);
    EXPECT_EQ(layout.media_byte, 0xFD);
}

// The change is a plain function pointer, so a case's lambda can capture nothing. The name becomes
// part of the test's name and must be unique, of letters and digits.
struct SupportCase {
    const char* name;
    void (*change)(DiskLayout&);
    bool supported;
};

class LayoutSupport : public testing::TestWithParam<SupportCase> {};

TEST_P(LayoutSupport, DecidesWhetherTheRepackCanTakeIt)
{
    EXPECT_EQ(tessel::layout_is_supported(floppy(GetParam().change)), GetParam().supported);
}

// Most cases come in pairs on either side of a limit. A FAT of 16 sectors is 8,192 bytes and is
// taken, one of 17 is not. Clusters are counted rounded down: 8,201 sectors less 32 leave 8,169,
// which is 4,084 clusters and a spare sector. With 681 clusters the FAT would need 683 entries and
// has 682. The case of 8,192-byte sectors cuts the FAT to one sector, so that the sector size
// alone is the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutSupport,
    testing::Values(
        SupportCase{"Floppy", [](DiskLayout&) {}, true},
        SupportCase{"Root1024", [](DiskLayout& l) { l.root_entries = 1024; }, true},
        SupportCase{"Root1025", [](DiskLayout& l) { l.root_entries = 1025; }, false},
        SupportCase{"Root1024In4096ByteSectors",
                    [](DiskLayout& l) { l.root_entries = 1024; l.bytes_per_sector = 4096; l.sectors_per_fat = 1; }, true},
        SupportCase{"SectorOf768Bytes", [](DiskLayout& l) { l.bytes_per_sector = 768; }, false},
        SupportCase{"SectorOf8192Bytes", [](DiskLayout& l) { l.bytes_per_sector = 8192; l.sectors_per_fat = 1; }, false},
        SupportCase{"ZeroBytesPerSector", [](DiskLayout& l) { l.bytes_per_sector = 0; }, false},
        SupportCase{"ZeroSectorsPerCluster", [](DiskLayout& l) { l.sectors_per_cluster = 0; }, false},
        SupportCase{"ZeroTotalSectors", [](DiskLayout& l) { l.total_sectors = 0; }, false},
        SupportCase{"FatFillsItsBuffer", [](DiskLayout& l) { l.sectors_per_fat = 16; l.total_sectors = 8000; }, true},
        SupportCase{"FatLargerThanItsBuffer", [](DiskLayout& l) { l.sectors_per_fat = 17; l.total_sectors = 8000; }, false},
        // 12 sectors of FAT hold 4,096 entries; data starts at 32; clusters of 2 sectors.
        SupportCase{"Clusters4084", [](DiskLayout& l) { l.sectors_per_fat = 12; l.total_sectors = 32 + 2 * 4084 + 1; }, true},
        SupportCase{"Clusters4085", [](DiskLayout& l) { l.sectors_per_fat = 12; l.total_sectors = 32 + 2 * 4085; }, false},
        // 2 sectors of FAT hold 682 entries, the first two of them no cluster's.
        SupportCase{"FatHoldsEveryCluster", [](DiskLayout& l) { l.total_sectors = 12 + 2 * 680 + 1; }, true},
        SupportCase{"FatHoldsOneClusterTooFew", [](DiskLayout& l) { l.total_sectors = 12 + 2 * 681; }, false},
        SupportCase{"DataStartAtTheEnd", [](DiskLayout& l) { l.total_sectors = 12; }, true},
        SupportCase{"RegionsPastTheEnd", [](DiskLayout& l) { l.total_sectors = 11; }, false},
        // 1 + 2 x 32,768 wraps to 1 in 16 bits; the regions still lie far past the end.
        SupportCase{"RegionStartsThatWrap", [](DiskLayout& l) { l.sectors_per_fat = 32768; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, PartialRootSectorCountsWhole)
{
    // 113 entries take 3,616 bytes, 32 more than 7 sectors hold, so an eighth sector is counted
    // and the data start moves from 12 to 13.
    DiskLayout layout = floppy([](DiskLayout& l) { l.root_entries = 113; });
    EXPECT_EQ(layout.dir_sectors, 8);
    EXPECT_EQ(layout.data_start, 13);
}

struct CapacityCase {
    std::uint64_t capacity;
    const char* text;
};

class CapacityText : public testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityText, IsASignColumnAndTwelveRightAlignedCharacters)
{
    EXPECT_EQ(tessel::format_capacity(GetParam().capacity), GetParam().text);
}

// Every expected text is 13 characters long, the first a blank where a sign would stand. The
// largest capacity is above 2,147,483,647, so it would come out negative if it passed through a
// signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(Capacities, CapacityText,
                         testing::Values(CapacityCase{0, "            0"}, CapacityCase{368640, "       368640"},
                                         CapacityCase{20480000, "     20480000"},
                                         CapacityCase{4278190080, "   4278190080"}),
                         [](const auto& info) { return "Of" + std::to_string(info.param.capacity); });

}  // namespace
