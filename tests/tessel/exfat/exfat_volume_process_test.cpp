// tessel on exFAT volumes as a process: refused as any volume it does not take without
// --any-fat; with it, the media report of exFAT's own values on volumes mkfs.exfat made (sectors
// of 512 and 4096 bytes, several cluster sizes) and the builder's, a volume in an MBR partition,
// and the refusals of volumes damaged on purpose. A volume as made holds no gap, and a refused one
// gets no write: after every run here it is byte for byte as it was.
#include "tessel_process.h"

#include "support/exfat_image.h"
#include "support/exfat_volume.h"
#include "support/fat_image.h"
#include "support/tessel_screen_text.h"
#include "support/tools.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

// What the report shows, taken from the volume's fields as the tests' own reader finds them.
struct ExfatReport {
    std::uint32_t fat_offset, heap_offset;
    std::uint64_t volume_length;
    std::uint32_t sector_bytes, sectors_per_cluster, cluster_count, fat_length, fat_count, root_cluster;
    std::uint16_t flags;
};

ExfatReport report_of(const ExfatImage& image)
{
    const ExfatGeometry& g = image.geometry;
    return {g.fat_offset,
            image.cluster_heap_offset,
            image.volume_length,
            std::uint32_t{1} << g.bytes_per_sector_shift,
            std::uint32_t{1} << g.sectors_per_cluster_shift,
            g.cluster_count,
            image.fat_length,
            image.bytes[110],
            image.root.front(),
            g.volume_flags};
}

std::string capacity_text(std::uint64_t bytes)
{
    std::string digits = std::to_string(bytes);
    return std::string(13 - digits.size(), ' ') + digits;
}

std::string report_screen(const ExfatReport& r)
{
    std::string screen = "\x1b[2J\r\n  Media description and capacity\r\n\r\n"
                         "Boot area starts at sector   0\r\n"
                         "FAT tables begin at sector " + std::to_string(r.fat_offset) + "\r\n"
                         "Cluster heap begins at sector " + std::to_string(r.heap_offset) + "\r\n"
                         "Total sectors on the disk is " + std::to_string(r.volume_length) + "\r\n"
                         "Bytes per sector is " + std::to_string(r.sector_bytes) + "\r\n"
                         "Sectors per allocation unit is " + std::to_string(r.sectors_per_cluster) + "\r\n"
                         "Total bytes of storage are " + capacity_text(r.volume_length * r.sector_bytes) +
                         "\r\nFile system is exFAT"
                         "\r\nNumber of clusters is " + std::to_string(r.cluster_count) +
                         "\r\nBytes per cluster is " + std::to_string(r.sector_bytes * r.sectors_per_cluster) +
                         "\r\nSectors per FAT is " + std::to_string(r.fat_length) +
                         "\r\nNumber of FATs is " + std::to_string(r.fat_count) +
                         "\r\nRoot directory begins at cluster " + std::to_string(r.root_cluster) +
                         "\r\nFAT and allocation bitmap in use are number " +
                         std::to_string(r.fat_count == 2 && (r.flags & 1) ? 2 : 1);
    if (r.flags & 2)
        screen += "\r\nVolume is marked dirty";
    if (r.flags & 4)
        screen += "\r\nVolume is marked as having a media failure";
    return screen;
}

// The end of a run on a volume whose root is compact and holds no subdirectory.
const std::string repack_complete = on_screen(tessel::root_heading) + on_screen(tessel::root_complete);

void expect_unchanged(const std::string& path, const std::vector<std::uint8_t>& before)
{
    EXPECT_EQ(first_difference(load_file_bytes(path), before), -1) << path << " changed";
}

struct WithoutAnyFatCase {
    const char* name;
    void (*make)(const std::string& path);
};

class ExfatWithoutAnyFat : public testing::TestWithParam<WithoutAnyFatCase> {};

// Without --any-fat an exFAT volume is refused as every volume the default run does not take:
// its fields read as FAT's, which exFAT keeps zero, whatever its own sector size.
TEST_P(ExfatWithoutAnyFat, IsRefusedAsAVolumeOfNoKnownLayout)
{
    Workspace workspace;
    std::string image = workspace.path("card.img");
    GetParam().make(image);
    std::vector<std::uint8_t> before = load_file_bytes(image);
    auto result = tessel_test::run_tessel(workspace, {image});
    std::string expected = tessel_test::title_screen +
                           "\x1b[2J\r\n  Media description and capacity\r\n\r\n"
                           "Boot area starts at sector   0\r\n"
                           "FAT tables begin at sector 0\r\n"
                           "Directory begins at sector 0\r\n"
                           "Data area begins at sector 0\r\n"
                           "Total sectors on the disk is 0\r\n"
                           "Number of sectors per track is 0\r\n"
                           "Number of heads used to read/write is 0\r\n"
                           "Media byte descriptor is 0\r\n"
                           "Sectors per allocation unit is 0\r\n"
                           "Total bytes of storage are             0"
                           "\r\nThis program supports IBM floppy,10mb,20mb drives only";
    EXPECT_EQ(visible(result.out), visible(expected));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    expect_unchanged(image, before);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ExfatWithoutAnyFat,
                         testing::Values(WithoutAnyFatCase{"MadeByMkfs", [](const std::string& path) {
                                             format_exfat_image(path, 64, 4096);
                                         }},
                                         WithoutAnyFatCase{"SectorsOf4096", [](const std::string& path) {
                                             ExfatGeometry g;
                                             g.bytes_per_sector_shift = 12;
                                             g.sectors_per_cluster_shift = 0;
                                             save_exfat_image(make_exfat_image(g), path);
                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The builder's volume, whose fields are written out: the whole screen as a literal.
TEST(ExfatMediaReport, OfTheBuildersVolume)
{
    Workspace workspace;
    std::string path = workspace.path("built.img");
    ExfatImage image = make_exfat_image();
    save_exfat_image(image, path);
    ASSERT_EQ(image.root.front(), 4u) << "the builder's layout moved: the literal below is of the old one";
    auto result = tessel_test::run_tessel(workspace, {"--any-fat", path});
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen +
                                           "\x1b[2J\r\n  Media description and capacity\r\n\r\n"
                                           "Boot area starts at sector   0\r\n"
                                           "FAT tables begin at sector 24\r\n"
                                           "Cluster heap begins at sector 27\r\n"
                                           "Total sectors on the disk is 2075\r\n"
                                           "Bytes per sector is 512\r\n"
                                           "Sectors per allocation unit is 8\r\n"
                                           "Total bytes of storage are       1062400\r\n"
                                           "File system is exFAT\r\n"
                                           "Number of clusters is 256\r\n"
                                           "Bytes per cluster is 4096\r\n"
                                           "Sectors per FAT is 3\r\n"
                                           "Number of FATs is 1\r\n"
                                           "Root directory begins at cluster 4\r\n"
                                           "FAT and allocation bitmap in use are number 1\r\n"
                                           "\r\nAanlyzing & packing ROOT directory \r\n"
                                           "Root directory repack complete\r\n\r\n"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

struct ToolCase {
    const char* name;
    unsigned megabytes;
    unsigned cluster_bytes;
    unsigned sector_bytes;  // 4096: formatted on a loop device of 4096-byte sectors, and run on it
};

class ExfatToolVolume : public testing::TestWithParam<ToolCase> {};

// The run reads the FAT, the root, the bitmap and the up-case table, finds nothing wrong, and
// stops before the walk.
TEST_P(ExfatToolVolume, ShowsItsOwnValuesAndIsLeftAsItWas)
{
    const ToolCase& c = GetParam();
    Workspace workspace;
    std::string image = workspace.path("card.img");
    RunResult result;
    std::vector<std::uint8_t> before;
    if (c.sector_bytes == 512) {
        format_exfat_image(image, c.megabytes, c.cluster_bytes);
        before = load_file_bytes(image);
        result = tessel_test::run_tessel(workspace, {"--any-fat", image});
    } else {
        if (std::string why = exfat_mount_unavailable(); !why.empty())
            GTEST_SKIP() << why;
        // Made with 512-byte sectors for its size, then formatted again through the device.
        format_exfat_image(image, c.megabytes, c.cluster_bytes);
        LoopDevice loop(image, c.sector_bytes);
        ASSERT_FALSE(loop.device.empty()) << loop.error;
        format_exfat_device(loop.device, c.cluster_bytes);
        before = load_file_bytes(image);
        result = tessel_test::run_tessel(workspace, {"--any-fat", loop.device});
    }
    expect_unchanged(image, before);
    ExfatImage volume = read_exfat_image(before);
    ASSERT_EQ(std::uint32_t{1} << volume.geometry.bytes_per_sector_shift, c.sector_bytes);
    ASSERT_EQ(exfat_cluster_bytes(volume), c.cluster_bytes);
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + report_screen(report_of(volume)) + repack_complete));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expect_fsck_exfat_clean(image);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ExfatToolVolume,
                         testing::Values(ToolCase{"ClustersOf512", 16, 512, 512},
                                         ToolCase{"ClustersOf4K", 64, 4096, 512},
                                         ToolCase{"ClustersOf128K", 64, 131072, 512},
                                         ToolCase{"ClustersOf1M", 64, 1048576, 512},
                                         ToolCase{"SectorsOf4096ClustersOf4K", 64, 4096, 4096},
                                         ToolCase{"SectorsOf4096ClustersOf32K", 64, 32768, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::span<std::uint8_t> boot_sector(ExfatImage& image)
{
    return std::span(image.bytes).first(exfat_sector_bytes(image));
}

void put_le32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void set_link(ExfatImage& image, std::uint32_t cluster, std::uint32_t value)
{
    put_le32(image.bytes, image.geometry.fat_offset * exfat_sector_bytes(image) + std::size_t{cluster} * 4, value);
}

// The root's entries: 0 the label, 1 the allocation bitmap, 2 the up-case table.
std::size_t root_entry(const ExfatImage& image, std::size_t k)
{
    return exfat_cluster_offset(image, image.root.front()) + 32 * k;
}

// The image as tessel finds it: the builder's, a root of two clusters, then damaged.
struct RefusalCase {
    const char* name;
    void (*damage)(ExfatImage&);
    std::string message;  // what follows the report
    bool whole_screen;    // the report before it compared as well (a boot sector whose sizes are sound)
};

std::string damaged_boot(std::string_view reason)
{
    return on_screen(tessel::exfat_damaged_boot_format, std::string(reason).c_str());
}

std::string root_chain(const char* format)
{
    return on_screen(format, "\\");
}

std::string table_chain(const char* format, const char* holder, std::uint32_t cluster)
{
    return on_screen(format, holder, unsigned{cluster});
}

// The clusters the builder placed, for the messages: bitmap 2, up-case 3, root 4 and 5.
constexpr std::uint32_t bitmap_cluster = 2, upcase_cluster = 3, root_first = 4, root_second = 5;

const std::string disk_error_8 = "\r\n Error detected during disk read/write \r\n\r\n\r\n Error type 8 check DOS manual \r\n\r\n";

const RefusalCase refusal_cases[] = {
    {"NoBootSignature", [](ExfatImage& i) { boot_sector(i)[510] = 0; }, damaged_boot(tessel::exfat_no_boot_signature), true},
    {"RevisionTwo", [](ExfatImage& i) { boot_sector(i)[105] = 2; }, damaged_boot(tessel::exfat_bad_revision), true},
    {"SectorsOf8192", [](ExfatImage& i) { boot_sector(i)[108] = 13; }, damaged_boot(tessel::exfat_bad_sector_size), false},
    {"ClustersOf64MB", [](ExfatImage& i) { boot_sector(i)[109] = 17; }, damaged_boot(tessel::exfat_bad_cluster_size), false},
    {"ThreeFats", [](ExfatImage& i) { boot_sector(i)[110] = 3; }, damaged_boot(tessel::exfat_bad_fat_count), true},
    {"VolumeUnder1MB", [](ExfatImage& i) { put_le32(boot_sector(i), 72, 2047); }, damaged_boot(tessel::exfat_short_volume), false},
    {"FatInTheBackupBootRegion", [](ExfatImage& i) { put_le32(boot_sector(i), 80, 23); },
     damaged_boot(tessel::exfat_fat_in_boot_regions), false},
    {"FatTooShort", [](ExfatImage& i) { put_le32(boot_sector(i), 84, 2); }, damaged_boot(tessel::exfat_short_fat), false},
    {"HeapOverTheFat", [](ExfatImage& i) { put_le32(boot_sector(i), 88, 26); }, damaged_boot(tessel::exfat_heap_over_fats), false},
    {"HeapPastTheVolume", [](ExfatImage& i) { put_le32(boot_sector(i), 92, 300); },
     damaged_boot(tessel::exfat_bad_cluster_count), false},
    {"RootBeforeTheHeap", [](ExfatImage& i) { put_le32(boot_sector(i), 96, 1); },
     damaged_boot(tessel::exfat_root_outside_heap), false},
    {"RootPastTheHeap", [](ExfatImage& i) { put_le32(boot_sector(i), 96, 258); },
     damaged_boot(tessel::exfat_root_outside_heap), false},
    // Sector numbers are 32-bit: 2^32 - 1 sectors are taken (the run goes as far as it goes).
    {"SectorsOf32Bits", [](ExfatImage& i) { i.volume_length = 0xFFFFFFFF; seal_exfat_boot_regions(i); },
     repack_complete, false},
    {"SectorsPast32Bits", [](ExfatImage& i) { i.volume_length = std::uint64_t{1} << 32; seal_exfat_boot_regions(i); },
     on_screen(tessel::exfat_too_many_sectors), false},
    // A byte of the OEM parameters, under the checksum.
    {"MainBootRegionChecksum", [](ExfatImage& i) { i.bytes[9 * 512 + 100] ^= 1; },
     on_screen(tessel::exfat_boot_checksum_mismatch), true},
    // The backup region is not read: the run writes neither region.
    {"BackupBootRegionChecksum", [](ExfatImage& i) { i.bytes[21 * 512 + 100] ^= 1; }, repack_complete, true},
    // The flags are left out of the checksum.
    {"VolumeDirty", [](ExfatImage& i) { boot_sector(i)[106] |= 2; i.geometry.volume_flags |= 2; },
     on_screen(tessel::exfat_dirty_refusal), true},
    {"MediaFailure", [](ExfatImage& i) { boot_sector(i)[106] |= 4; i.geometry.volume_flags |= 4; },
     on_screen(tessel::exfat_media_failure_refusal), true},
    {"FatPastTheFilesEnd", [](ExfatImage& i) { i.bytes.resize(25 * 512); }, disk_error_8, true},
    {"RootPastTheFilesEnd", [](ExfatImage& i) { i.bytes.resize((27 + 2 * 8 + 4) * 512); }, disk_error_8, true},
    {"RootLoop", [](ExfatImage& i) { set_link(i, root_second, root_first); },
     root_chain(tessel::exfat_chain_loop_format), true},
    {"RootLinkPastTheHeap", [](ExfatImage& i) { set_link(i, root_first, 258); },
     root_chain(tessel::exfat_outside_heap_format), true},
    {"RootLinkToABadCluster", [](ExfatImage& i) { set_link(i, root_first, 0xFFFFFFF7); },
     root_chain(tessel::exfat_bad_cluster_format), true},
    {"RootClusterFreeInTheBitmap", [](ExfatImage& i) { set_exfat_bitmap(i, root_second, false); },
     root_chain(tessel::exfat_free_cluster_format), true},
    {"NoBitmapEntry", [](ExfatImage& i) { i.bytes[root_entry(i, 1)] = 0x01; }, on_screen(tessel::exfat_no_bitmap), true},
    {"BitmapOfTheSecondFat", [](ExfatImage& i) { i.bytes[root_entry(i, 1) + 1] = 1; }, on_screen(tessel::exfat_no_bitmap), true},
    {"NoUpcaseEntry", [](ExfatImage& i) { i.bytes[root_entry(i, 2)] = 0x02; }, on_screen(tessel::exfat_no_upcase), true},
    {"BitmapShorterThanTheHeap", [](ExfatImage& i) { put_le32(i.bytes, root_entry(i, 1) + 24, 31); },
     on_screen(tessel::exfat_short_bitmap), true},
    {"BitmapLinkToABadCluster", [](ExfatImage& i) { set_link(i, bitmap_cluster, 0xFFFFFFF7); },
     table_chain(tessel::exfat_table_bad_cluster_format, tessel::exfat_bitmap_holder, bitmap_cluster), true},
    {"BitmapLongerThanItsChain", [](ExfatImage& i) { put_le32(i.bytes, root_entry(i, 1) + 24, 4097); },
     table_chain(tessel::exfat_table_length_format, tessel::exfat_bitmap_holder, bitmap_cluster), true},
    {"BitmapClusterFree", [](ExfatImage& i) { set_exfat_bitmap(i, bitmap_cluster, false); },
     table_chain(tessel::exfat_table_free_cluster_format, tessel::exfat_bitmap_holder, bitmap_cluster), true},
    {"UpcaseClusterFree", [](ExfatImage& i) { set_exfat_bitmap(i, upcase_cluster, false); },
     table_chain(tessel::exfat_table_free_cluster_format, tessel::exfat_upcase_holder, upcase_cluster), true},
    {"BitmapLinkPastTheHeap",
     [](ExfatImage& i) {
         put_le32(i.bytes, root_entry(i, 1) + 24, 4097);
         set_link(i, bitmap_cluster, 258);
     },
     table_chain(tessel::exfat_table_outside_heap_format, tessel::exfat_bitmap_holder, 258), true},
    // Its one cluster is not the chain's end.
    {"UpcaseChainLongerThanItsLength", [](ExfatImage& i) { set_link(i, upcase_cluster, root_first); },
     table_chain(tessel::exfat_table_length_format, tessel::exfat_upcase_holder, upcase_cluster), true},
    {"UpcaseTableChecksum",
     [](ExfatImage& i) { i.bytes[exfat_cluster_offset(i, upcase_cluster) + i.upcase_bytes / 2] ^= 1; },
     on_screen(tessel::exfat_upcase_checksum_mismatch), true},
    {"UpcaseTableOfOddLength",
     [](ExfatImage& i) { put_le32(i.bytes, root_entry(i, 2) + 24, i.upcase_bytes - 1); },
     on_screen(tessel::exfat_upcase_not_a_table), true},
    {"UpcaseTableLongerThanUtf16",
     [](ExfatImage& i) { put_le32(i.bytes, root_entry(i, 2) + 24, 0x20002); },
     on_screen(tessel::exfat_upcase_not_a_table), true},
};

class ExfatRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ExfatRefusal, NamesTheFaultWithNothingWritten)
{
    const RefusalCase& c = GetParam();
    ExfatGeometry g;
    g.root_clusters = 2;
    ExfatImage image = make_exfat_image(g);
    ASSERT_EQ(image.bitmap, Chain{bitmap_cluster});
    ASSERT_EQ(image.upcase, Chain{upcase_cluster});
    ASSERT_EQ(image.root, (Chain{root_first, root_second}));
    c.damage(image);
    Workspace workspace;
    std::string path = workspace.path("damaged.img");
    write_file(path, std::string(image.bytes.begin(), image.bytes.end()));
    auto result = tessel_test::run_tessel(workspace, {"--any-fat", path});
    if (c.whole_screen)
        EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + report_screen(report_of(image)) + c.message));
    else
        EXPECT_TRUE(result.out.ends_with(c.message)) << visible(result.out) << "\nwanted at its end:\n" << visible(c.message);
    EXPECT_EQ(result.status, c.message == repack_complete ? 0 : 1);
    EXPECT_EQ(result.err, "");
    expect_unchanged(path, image.bytes);
}

INSTANTIATE_TEST_SUITE_P(Faults, ExfatRefusal, testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A card as it comes: a partition table with one exFAT partition (type 07h) a megabyte in,
// named by the drive table's partition=.
TEST(ExfatInAPartition, IsTakenAsTheVolumeThere)
{
    Workspace workspace;
    std::string volume = workspace.path("volume.img");
    format_exfat_image(volume, 32, 4096);
    std::vector<std::uint8_t> card(2048 * 512, 0);
    const std::uint8_t entry[16] = {0, 0x20, 0x21, 0, 0x07, 0xFE, 0xFF, 0xFF, 0x00, 0x08, 0, 0, 0x00, 0x00, 0x01, 0};
    std::copy(std::begin(entry), std::end(entry), card.begin() + 446);
    card[510] = 0x55;
    card[511] = 0xAA;
    std::vector<std::uint8_t> volume_bytes = load_file_bytes(volume);
    card.insert(card.end(), volume_bytes.begin(), volume_bytes.end());
    std::string path = workspace.path("card.img");
    write_file(path, std::string(card.begin(), card.end()));
    workspace.drive_table("drive h: file=\"" + path + "\" partition=1\n");
    auto result = tessel_test::run_tessel(workspace, {"--any-fat", "h"});
    EXPECT_EQ(visible(result.out),
              visible(tessel_test::title_screen + report_screen(report_of(read_exfat_image(volume_bytes))) + repack_complete));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expect_unchanged(path, card);
}

}  // namespace
