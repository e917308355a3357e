// The media report on images made by mkfs.fat, the drives the repack cannot take, and the disk
// error messages: tessel as a process, stdout compared byte for byte.
#include "tessel_process.h"
#include "support/fat_image.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"
#include "support/tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::Workspace;
using testing_support::visible;

struct Report {
    unsigned fat_start, dir_start, data_start, total_sectors, sectors_per_track, heads;
    const char* media;
    unsigned sectors_per_cluster;
    const char* capacity;  // the 13 characters
};

std::string report_screen(const Report& r)
{
    return "\x1b[2J\r\n  Media description and capacity\r\n\r\n"
           "Boot area starts at sector   0\r\n"
           "FAT tables begin at sector " + std::to_string(r.fat_start) + "\r\n"
           "Directory begins at sector " + std::to_string(r.dir_start) + "\r\n"
           "Data area begins at sector " + std::to_string(r.data_start) + "\r\n"
           "Total sectors on the disk is " + std::to_string(r.total_sectors) + "\r\n"
           "Number of sectors per track is " + std::to_string(r.sectors_per_track) + "\r\n"
           "Number of heads used to read/write is " + std::to_string(r.heads) + "\r\n"
           "Media byte descriptor is " + r.media + "\r\n"
           "Sectors per allocation unit is " + std::to_string(r.sectors_per_cluster) + "\r\n"
           "Total bytes of storage are " + r.capacity;
}

const Report floppy_1200{1, 15, 29, 2400, 15, 2, "F9", 1, "      1228800"};

struct Patch {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
};

struct Volume {
    std::vector<std::string> mkfs_options;
    unsigned kilobytes;
    std::vector<Patch> patches;
};

// A workspace whose drive b: is the image made from the volume description.
struct ImageOnB {
    Workspace workspace;
    std::string image = workspace.path("disk.img");

    explicit ImageOnB(const Volume& volume)
    {
        testing_support::format_image(image, volume.mkfs_options, volume.kilobytes);
        for (const Patch& patch : volume.patches)
            testing_support::patch_bytes(image, patch.offset, patch.bytes);
        workspace.drive_table("drive b: file=\"" + image + "\"\n");
    }
};

struct AcceptedCase {
    const char* name;
    Volume volume;
    Report report;
};

class AcceptedVolume : public testing::TestWithParam<AcceptedCase> {};

// The report is followed by the repack's own lines, which are not the report's.
TEST_P(AcceptedVolume, ShowsTheMediaReportAndGoesOn)
{
    ImageOnB disk(GetParam().volume);
    auto result = tessel_test::run_tessel(disk.workspace, {"b"});
    std::string expected = tessel_test::title_screen + report_screen(GetParam().report);
    EXPECT_EQ(visible(result.out.substr(0, expected.size())), visible(expected));
    EXPECT_EQ(result.status, 0) << visible(result.out);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, AcceptedVolume,
    testing::Values(
        AcceptedCase{"Floppy360k", {{}, 360, {}}, {1, 5, 12, 720, 9, 2, "FD", 2, "       368640"}},
        AcceptedCase{"Floppy1200k", {{}, 1200, {}}, floppy_1200},
        AcceptedCase{"HardDiskAbove32767Sectors",
                     {{"-F", "12", "-s", "16", "-R", "1", "-a", "-g", "4/32", "-r", "512", "-M", "0xF8"}, 20000, {}},
                     {1, 17, 49, 40000, 32, 4, "F8", 16, "     20480000"}},
        AcceptedCase{"RootOf1024EntriesFillsTheDirectoryBuffer",
                     {{"-r", "1024"}, 1200, {}}, {1, 15, 79, 2400, 15, 2, "F9", 1, "      1228800"}},
        // 16 entries of 32 bytes are one sector: a root of 17 entries needs a second one.
        AcceptedCase{"PartialRootSectorIsCountedWhole",
                     {{}, 1200, {{17, {17, 0}}}}, {1, 15, 17, 2400, 15, 2, "F9", 1, "      1228800"}},
        // 4,084 clusters after the data start of 39, in FATs of 12 sectors: still a 12-bit FAT.
        AcceptedCase{"LargestTwelveBitVolume",
                     {{}, 1200, {{19, {0x1B, 0x10}}, {22, {12, 0}}}}, {1, 25, 39, 4123, 15, 2, "F9", 1, "      2110976"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    Volume volume;
    Report report;
    std::string message;
};

const std::string unsupported = "\r\nThis program supports IBM floppy,10mb,20mb drives only";
// After it, for a volume --any-fat takes.
const std::string fat16_taken = unsupported + "\r\n tessel --any-fat takes this FAT16 volume ";
const std::string fat32_taken = unsupported + "\r\n tessel --any-fat takes this FAT32 volume ";

class RefusedVolume : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedVolume, IsRefusedBelowTheReportWithNothingWritten)
{
    ImageOnB disk(GetParam().volume);
    std::string before = testing_support::read_file(disk.image);
    auto result = tessel_test::run_tessel(disk.workspace, {"b:"});
    EXPECT_EQ(visible(result.out),
              visible(tessel_test::title_screen + report_screen(GetParam().report) + GetParam().message));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(testing_support::read_file(disk.image) == before) << "the image was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, RefusedVolume,
    testing::Values(
        RefusedCase{"RootOf1025Entries", {{"-r", "1025"}, 1200, {}},
                    {1, 15, 80, 2400, 15, 2, "F9", 1, "      1228800"}, unsupported},
        RefusedCase{"FatMediaByteDisagrees", {{}, 1200, {{512, {0xF8}}}}, floppy_1200,
                    " \r\n\r\n Boot sector and FAT sector media disagree \r\n     I cannot repack this drive "},
        RefusedCase{"ZeroBytesPerSector", {{}, 1200, {{12, {0}}}},
                    {1, 15, 15, 2400, 15, 2, "F9", 1, "            0"}, unsupported},
        // 384 is taken as 256 here, and would be moved as 512 by the disk layer.
        RefusedCase{"SectorSizeNotAMultipleOf256", {{}, 1200, {{11, {0x80, 0x01}}}},
                    {1, 15, 43, 2400, 15, 2, "F9", 1, "       614400"}, unsupported},
        RefusedCase{"SectorSizeNotAPowerOfTwo", {{}, 1200, {{11, {0x00, 0x03}}}},
                    {1, 15, 25, 2400, 15, 2, "F9", 1, "      1843200"}, unsupported},
        RefusedCase{"FatLargerThanItsBuffer", {{}, 1200, {{22, {17, 0}}}},
                    {1, 35, 49, 2400, 15, 2, "F9", 1, "      1228800"}, unsupported},
        // A FAT16 volume --any-fat does not take: no region holds its FAT.
        RefusedCase{"SixteenBitFatByClusterCount", {{}, 1200, {{19, {0x1C, 0x10}}, {22, {12, 0}}}},
                    {1, 25, 39, 4124, 15, 2, "F9", 1, "      2111488"}, unsupported},
        // 708 clusters of one sector; the FAT of 2 sectors was made for 354 of two.
        RefusedCase{"FatHasTooFewEntriesForTheClusters", {{}, 360, {{13, {1}}}},
                    {1, 5, 12, 720, 9, 2, "FD", 1, "       368640"}, unsupported},
        RefusedCase{"SectorCountInTheThirtyTwoBitField", {{}, 1200, {{19, {0, 0}}}},
                    {1, 15, 29, 0, 15, 2, "F9", 1, "            0"}, unsupported},
        RefusedCase{"RegionsPastTheEndOfTheVolume", {{}, 1200, {{14, {0xB8, 0x0B}}}},
                    {3000, 3014, 3028, 2400, 15, 2, "F9", 1, "      1228800"}, unsupported},
        RefusedCase{"NoSectorsPerCluster", {{}, 1200, {{13, {0}}}},
                    {1, 15, 29, 2400, 15, 2, "F9", 0, "      1228800"}, unsupported},
        // Today's volumes, as mkfs.fat makes them: refused as they were before any option
        // lifted the limits, and told which option takes them. FAT32 keeps its sizes in fields
        // of its own, past the ones shown; its count of sectors, in the 32-bit field, is shown.
        RefusedCase{"MadeFat16", {{"-F", "16"}, 16384, {}},
                    {4, 68, 100, 32768, 32, 2, "F8", 4, "     16777216"}, fat16_taken},
        RefusedCase{"MadeFat16InSectorsOf4096", {{"-F", "16", "-S", "4096", "-s", "1"}, 20480, {}},
                    {1, 7, 11, 5120, 32, 2, "F8", 1, "     20971520"}, fat16_taken},
        RefusedCase{"MadeFat32", {{"-F", "32"}, 34000, {}},
                    {32, 32, 32, 68000, 32, 8, "F8", 1, "     34816000"}, fat32_taken},
        RefusedCase{"MadeFat32BelowItsLeastClusters", {{"-F", "32"}, 20000, {}},
                    {32, 32, 32, 40000, 32, 4, "F8", 1, "     20480000"}, fat32_taken}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string disk_error = "\r\n Error detected during disk read/write \r\n";

TEST(DiskError, LetterWithoutDefinitionIsAnUnknownUnit)
{
    Workspace workspace;
    auto result = tessel_test::run_tessel(workspace, {"c"});
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + disk_error + "\r\n\r\n Unknown unit "));
    EXPECT_EQ(result.status, 1);
}

TEST(DiskError, ImageThatCannotBeOpenedIsADriveNotReady)
{
    Workspace workspace;
    workspace.drive_table("drive b: file=\"" + workspace.path("missing.img") + "\"\n");
    auto result = tessel_test::run_tessel(workspace, {"b"});
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + disk_error + "\r\n\r\n Drive not ready "));
    EXPECT_EQ(result.status, 1);
}

TEST(DiskError, ImageLockedByAnotherProgramIsADriveNotReady)
{
    ImageOnB disk({{}, 360, {}});
    auto locker = testing_support::run_program(
        testing_support::tool_path("flock"), [&] {
            testing_support::RunOptions options = disk.workspace.options({});
            options.args = {disk.image, testing_support::tool_path("sh"), "-c",
                            "\"$0\" b </dev/null", testing_support::program_path("tessel")};
            return options;
        }());
    EXPECT_EQ(visible(locker.out), visible(tessel_test::title_screen + disk_error + "\r\n\r\n Drive not ready "));
    EXPECT_EQ(locker.status, 1);
}

TEST(DiskError, FatPastTheEndOfTheImageIsSectorNotFound)
{
    ImageOnB disk({{}, 1200, {}});
    ASSERT_EQ(::truncate(disk.image.c_str(), 1024), 0);
    auto result = tessel_test::run_tessel(disk.workspace, {"b"});
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + report_screen(floppy_1200) + disk_error +
                                           "\r\n\r\n Error type 8 check DOS manual \r\n\r\n"));
    EXPECT_EQ(result.status, 1);
}

struct FailedSizeRead {
    const char* name;
    bool by_path;  // the image named on the command line, else drive b:
};

class SectorSizeRead : public testing::TestWithParam<FailedSizeRead> {};

// The boot sector's sector-size field is the first read of a volume; on 4 KB sectors a guess of
// 512 would make the media disagree.
TEST_P(SectorSizeRead, ThatFailsIsAReadErrorNotAGuess)
{
    ImageOnB disk({{"-S", "4096"}, 1440, {}});
    std::string before = testing_support::read_file(disk.image);
    auto result = tessel_test::run_traced_tessel(
        disk.workspace, {"-qq", "-o", "/dev/null", "-P", disk.image, "-e", "trace=pread64", "-e", "inject=pread64:error=EIO:when=1"},
        {GetParam().by_path ? disk.image : "b:"});
    std::string expected = GetParam().by_path
                               ? tessel_test::on_screen(tessel::cannot_open_format, disk.image.c_str(), "Input/output error")
                               : disk_error + tessel_test::on_screen(tessel::other_error_format, 11);
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + expected));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(testing_support::read_file(disk.image) == before) << "the image was changed";
}

INSTANTIATE_TEST_SUITE_P(Volumes, SectorSizeRead,
                         testing::Values(FailedSizeRead{"OfADrive", false}, FailedSizeRead{"OfAPath", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The volume inside an MBR primary partition of a hard-disk image.
TEST(Partition, ReportIsThatOfTheVolumeInThePartition)
{
    Workspace workspace;
    std::string image = workspace.path("hd.img");
    testing_support::format_image(image, {"--offset=63", "-F", "12", "-g", "2/32", "-M", "0xF8"}, 2000);
    // Partition 2: type FAT12, first sector 63, 4,000 sectors; then the signature.
    testing_support::patch_bytes(image, 446 + 16, {0, 1, 1, 0, 1, 1, 32, 62, 63, 0, 0, 0, 0xA0, 0x0F, 0, 0});
    testing_support::patch_bytes(image, 510, {0x55, 0xAA});
    workspace.drive_table("drive h: file=\"" + image + "\" partition=2\n");
    auto result = tessel_test::run_tessel(workspace, {"h"});
    std::string expected = tessel_test::title_screen +
                           report_screen({1, 7, 39, 4000, 32, 2, "F8", 4, "      2048000"});
    EXPECT_EQ(visible(result.out.substr(0, expected.size())), visible(expected));
    EXPECT_EQ(result.status, 0);
}

}  // namespace

namespace {

// A loop device set up on an image for the length of a test; empty when this machine cannot.
struct LoopDevice {
    std::string device;
    explicit LoopDevice(const std::string& image)
    {
        if (::geteuid() != 0)
            return;
        testing_support::RunOptions options;
        options.args = {"-f", "--show", image};
        auto result = testing_support::run_program(testing_support::tool_path("losetup"), options);
        if (result.status == 0 && !result.out.empty())
            device = result.out.substr(0, result.out.find('\n'));
    }
    ~LoopDevice()
    {
        if (device.empty())
            return;
        testing_support::RunOptions options;
        options.args = {"-d", device};
        testing_support::run_program(testing_support::tool_path("losetup"), options);
    }
};

TEST(DiskSafety, ImageBehindALoopDeviceIsNotReadyButTheDeviceIsRead)
{
    ImageOnB disk({{}, 360, {}});
    LoopDevice loop(disk.image);
    if (loop.device.empty())
        GTEST_SKIP() << "no loop devices here";
    auto through_image = tessel_test::run_tessel(disk.workspace, {"b"});
    EXPECT_EQ(visible(through_image.out),
              visible(tessel_test::title_screen + disk_error + "\r\n\r\n Drive not ready "));
    EXPECT_EQ(through_image.status, 1);

    disk.workspace.drive_table("drive b: file=\"" + loop.device + "\"\n");
    auto through_device = tessel_test::run_tessel(disk.workspace, {"b"});
    std::string expected = tessel_test::title_screen +
                           report_screen({1, 5, 12, 720, 9, 2, "FD", 2, "       368640"});
    EXPECT_EQ(visible(through_device.out.substr(0, expected.size())), visible(expected));
    EXPECT_EQ(through_device.status, 0);
}

// Whether the image backs a loop device cannot be told when the device's backing file fails to be
// read: the image is then not taken, with the read's error, rather than written under the device.
TEST(DiskSafety, ImageWhoseLoopDeviceCannotBeReadIsRefusedUnchanged)
{
    ImageOnB disk({{}, 360, {}});
    LoopDevice loop(disk.image);
    if (loop.device.empty())
        GTEST_SKIP() << "no loop devices here";
    std::string before = testing_support::read_file(disk.image);
    std::string backing = "/sys/block/" + loop.device.substr(loop.device.rfind('/') + 1) + "/loop/backing_file";
    auto result = tessel_test::run_traced_tessel(
        disk.workspace, {"-qq", "-o", "/dev/null", "-P", backing, "-e", "inject=read:error=EIO"}, {disk.image});
    EXPECT_EQ(visible(result.out),
              visible(tessel_test::title_screen + tessel_test::on_screen(tessel::cannot_open_format, disk.image.c_str(),
                                                                         "Input/output error")));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(testing_support::read_file(disk.image) == before) << "the image was changed";
}

// A mount named after the image, as a file system that reads the file itself shows in the mount
// table: a tmpfs given the image's path as its source stands in for one.
struct MountNamedAfter {
    std::string point;
    MountNamedAfter(const std::string& source, const std::string& at)
    {
        if (::geteuid() != 0 || ::mkdir(at.c_str(), 0700) != 0)
            return;
        testing_support::RunOptions options;
        options.args = {"-t", "tmpfs", source, at};
        if (testing_support::run_program(testing_support::tool_path("mount"), options).status == 0)
            point = at;
    }
    ~MountNamedAfter()
    {
        if (point.empty())
            return;
        testing_support::RunOptions options;
        options.args = {point};
        testing_support::run_program(testing_support::tool_path("umount"), options);
    }
};

// The blank in the name is written \040 in the mount table.
TEST(DiskSafety, ImageAMountNamesAsItsSourceIsNotReady)
{
    Workspace workspace;
    std::string image = workspace.path("a disk.img");
    testing_support::format_image(image, {}, 360);
    workspace.drive_table("drive b: file=\"" + image + "\"\n");
    auto before = tessel_test::run_tessel(workspace, {"--check", "b"});
    EXPECT_EQ(before.out.find("Drive not ready"), std::string::npos) << visible(before.out);
    MountNamedAfter mount(image, workspace.path("mounted"));
    if (mount.point.empty())
        GTEST_SKIP() << "no mounts here";
    auto result = tessel_test::run_tessel(workspace, {"b"});
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + disk_error + "\r\n\r\n Drive not ready "));
    EXPECT_EQ(result.status, 1);
}

}  // namespace

namespace {

// With --any-fat, the report's lines hold the true region starts and capacity, and lines after
// them what they cannot show. Without it, FAT16 and FAT32 are refused as ever, after the same
// report's lines with the 16-bit fields, and told that --any-fat takes them.
using tessel_test::on_screen;

struct AnyFatReport {
    const char* name;
    std::vector<std::string> mkfs_options;
    unsigned kilobytes;
    Report report;
    std::string lines_after;
    Report today;  // the report without --any-fat: 16-bit fields only
    unsigned fat_bits;
};

void PrintTo(const AnyFatReport& c, std::ostream* os)
{
    *os << c.name;
}

class AnyFatMediaReport : public testing::TestWithParam<AnyFatReport> {};

TEST_P(AnyFatMediaReport, ShowsTheTrueValuesAndRepacksWhereTheDefaultRefuses)
{
    const AnyFatReport& c = GetParam();
    Workspace workspace;
    std::string image = workspace.path("disk.img");
    testing_support::format_image(image, c.mkfs_options, c.kilobytes);

    auto result = tessel_test::run_tessel(workspace, {"--any-fat", image});
    std::string expected = tessel_test::title_screen + report_screen(c.report) + c.lines_after +
                           on_screen(tessel::root_heading) +
                           on_screen(tessel::root_complete);
    EXPECT_EQ(visible(result.out), visible(expected));
    EXPECT_EQ(result.status, 0);

    auto refused = tessel_test::run_tessel(workspace, {image});
    EXPECT_EQ(visible(refused.out), visible(tessel_test::title_screen + report_screen(c.today) +
                                            on_screen(tessel::unsupported_drive) +
                                            on_screen(tessel::any_fat_takes_format, c.fat_bits)));
    EXPECT_EQ(refused.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, AnyFatMediaReport,
    testing::Values(
        AnyFatReport{"Fat16", {"-F", "16", "-g", "8/32", "-M", "0xF8"}, 32768,
                     {4, 132, 164, 65536, 32, 8, "F8", 4, "     33554432"},
                     "\r\nFAT type is FAT16\r\nNumber of clusters is 16343\r\nSectors per FAT is 64",
                     {4, 132, 164, 65536, 32, 8, "F8", 4, "     33554432"}, 16},
        AnyFatReport{"Fat32", {"-F", "32", "-g", "16/63", "-M", "0xF8"}, 131072,
                     {32, 4066, 4066, 262143, 63, 16, "F8", 1, "    134217216"},
                     "\r\nFAT type is FAT32\r\nNumber of clusters is 258077\r\nSectors per FAT is 2017"
                     "\r\nRoot directory begins at cluster 2",
                     {32, 32, 32, 262143, 63, 16, "F8", 1, "    134217216"}, 32},
        // What mkfs.fat -F 32 makes below 32 MB: FAT32 by its boot sector, not by its count.
        AnyFatReport{"Fat32BelowItsLeastClusters", {"-F", "32", "-g", "16/63", "-M", "0xF8"}, 20000,
                     {32, 648, 648, 39942, 63, 16, "F8", 1, "     20450304"},
                     "\r\nFAT type is FAT32\r\nNumber of clusters is 39294"
                     "\r\nThat is below the FAT32 minimum of 65525 clusters\r\nSectors per FAT is 308"
                     "\r\nRoot directory begins at cluster 2",
                     {32, 32, 32, 39942, 63, 16, "F8", 1, "     20450304"}, 32}),
    [](const testing::TestParamInfo<AnyFatReport>& info) { return info.param.name; });

}  // namespace
