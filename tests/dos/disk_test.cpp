// The absolute disk access of dos/ in process: where a drive's sectors come from, and the DOS
// error code of each way a transfer can fail. Each case gives the disk layer its table anew.
#include "dos/disk.h"

#include "support/exfat_image.h"
#include "support/fat_image.h"
#include "support/tools.h"
#include "support/workspace.h"

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks absolute sector reads and writes against real image files, comparing the buffers with
// bytes read straight from the file. DiskAccess builds the images and one drive table once, and
// hands that table to the disk layer before each test. SectorSource and FailedRead derive from it
// to run tables of good and failing reads. Drive numbers count from 0 for A:. Tests that inspect
// an image after writing call close_disks first.
constexpr unsigned drive_b = 1, drive_c = 2, drive_d = 3, drive_e = 4, drive_g = 6, drive_h = 7,
                   drive_i = 8, drive_j = 9, drive_k = 10, drive_l = 11, drive_y = 24;

// Reads the file directly, past the disk layer, so it can serve as an independent witness. The
// range must lie inside the file.
Bytes file_bytes(const std::string& path, std::size_t offset, std::size_t size)
{
    std::string all = testing_support::read_file(path);
    return Bytes(all.begin() + static_cast<long>(offset), all.begin() + static_cast<long>(offset + size));
}

// A read-only loop device on an image, detached when the process ends.
struct ReadOnlyLoop {
    // Stays empty when no loop device could be attached; callers test for that.
    std::string device;
    explicit ReadOnlyLoop(const std::string& image)
    {
        testing_support::RunOptions options;
        // The --show option makes losetup print the device it picked, and the constructor keeps
        // that output up to the line end.
        options.args = {"-r", "-f", "--show", image};
        auto result = testing_support::run_program(testing_support::tool_path("losetup"), options);
        if (result.status == 0 && !result.out.empty())
            device = result.out.substr(0, result.out.find('\n'));
    }
    ~ReadOnlyLoop()
    {
        // Nothing was attached, so there is nothing to detach.
        if (device.empty())
            return;
        testing_support::RunOptions options;
        options.args = {"-d", device};
        testing_support::run_program(testing_support::tool_path("losetup"), options);
    }
};

// Its static members are shared with the suites derived from it, so a change one test makes to an
// image is seen by the tests that follow. Writing tests therefore use sectors of their own or
// images whose other contents no later test depends on being new.
class DiskAccess : public testing::Test {
public:
    static inline std::unique_ptr<testing_support::Workspace> workspace;
    // Declared after workspace, so it is destroyed first and the loop device is detached before
    // the workspace object goes.
    static inline std::unique_ptr<ReadOnlyLoop> read_only_device;
    // Empty until SetUpTestSuite has run.
    static inline std::string floppy, shifted, partitioned, big_sectors, exfat_big_sectors, locked, read_only;
    static inline dos::DriveTable table;

    // The images are made once for all the suites here.
    static void SetUpTestSuite()
    {
        // GoogleTest calls this function for each suite that uses the fixture; later calls find
        // the workspace and keep the images.
        if (workspace)
            return;
        workspace = std::make_unique<testing_support::Workspace>();
        floppy = workspace->path("floppy.img");
        // 360 KB gives 720 sectors of 512 bytes, so the last valid sector is 719.
        testing_support::format_image(floppy, {}, 360);
        // The same volume 4,096 bytes into a file.
        shifted = workspace->path("shifted.img");
        // The filler differs from volume data, so a read that forgets the offset is noticed.
        testing_support::write_file(shifted, std::string(4096, 'x') + testing_support::read_file(floppy));
        // Partition 2 of a hard-disk image, from sector 63, 4,000 sectors; partition 3 empty.
        partitioned = workspace->path("hd.img");
        testing_support::format_image(partitioned, {"--offset=63", "-F", "12"}, 2000);
        // The partition table starts at byte 446 of the first sector with 16 bytes to an entry, so
        // 446 + 16 is the entry of partition 2.
        testing_support::patch_bytes(partitioned, 446 + 16, {0, 1, 1, 0, 1, 1, 32, 62, 63, 0, 0, 0, 0xA0, 0x0F, 0, 0});
        testing_support::patch_bytes(partitioned, 510, {0x55, 0xAA});
        big_sectors = workspace->path("big.img");
        testing_support::format_image(big_sectors, {"-S", "1024"}, 1440);
        // exFAT keeps zeros where FAT keeps the sector size, and its own as a power of two.
        exfat_big_sectors = workspace->path("exfat.img");
        testing_support::ExfatGeometry exfat;
        // A shift of 12 means 1 << 12, or 4,096 bytes to a sector; the shift of 0 below means one
        // sector to a cluster.
        exfat.bytes_per_sector_shift = 12;
        exfat.sectors_per_cluster_shift = 0;
        testing_support::save_exfat_image(testing_support::make_exfat_image(exfat), exfat_big_sectors);
        locked = workspace->path("locked.img");
        testing_support::format_image(locked, {}, 360);
        read_only = workspace->path("read-only.img");
        testing_support::format_image(read_only, {}, 360);
        ::chmod(read_only.c_str(), 0444);
        // Permissions do not bind root; a read-only loop device does.
        if (::geteuid() == 0) {
            // If attaching fails, read_only keeps the plain file's path and the write-protection
            // test skips itself.
            read_only_device = std::make_unique<ReadOnlyLoop>(read_only);
            if (!read_only_device->device.empty())
                read_only = read_only_device->device;
        }
        define(drive_b, floppy);
        define(drive_c, shifted, 4096);
        define(drive_d, partitioned, 0, 2);
        define(drive_e, big_sectors);
        define(drive_l, exfat_big_sectors);
        define(drive_h, workspace->dir);
        define(drive_i, locked);
        define(drive_j, partitioned, 0, 3);
        define(drive_k, read_only);
        // No file of this name is created, so opening it has to fail.
        define(drive_y, workspace->path("missing.img"));
        table.drives[drive_g].state = dos::DriveDefinition::State::broken;
    }

    // Fills in one entry of the shared table only; the disk layer learns of it when SetUp passes
    // the table on. The defaults, offset 0 and partition 0, stand for a volume that takes up the
    // whole image.
    static void define(unsigned drive, const std::string& file, std::uint64_t offset = 0, int partition = 0)
    {
        dos::DriveDefinition& definition = table.drives[drive];
        definition.state = dos::DriveDefinition::State::defined;
        definition.file = file;
        definition.offset = offset;
        definition.partition = partition;
    }

    void SetUp() override
    {
        // Given again each time because some tests install a table of their own, which must not
        // reach the next test.
        dos::use_drive_table(table);
    }

    static void TearDownTestSuite()
    {
        dos::close_disks();
    }
};

TEST_F(DiskAccess, DriveCountIsTheHighestLetterDefined)
{
    // Drive Y: has index 24, the highest defined, so the count is 25.
    EXPECT_EQ(dos::count_drives(), 25);
    dos::use_drive_table(dos::DriveTable{});
    EXPECT_EQ(dos::count_drives(), 5) << "E: is the last drive when none is defined";
}

TEST_F(DiskAccess, TableGivenLaterTakesTheOpenedDrive)
{
    // Large enough for one sector of either volume, 512 or 1,024 bytes.
    Bytes buffer(1024);
    ASSERT_FALSE(dos::absolute_read(drive_b, 1, 1, buffer).failed);
    dos::DriveTable later = table;
    // Drive B: was opened by the read above; from here on its letter names the image with
    // 1,024-byte sectors.
    later.drives[drive_b] = later.drives[drive_e];
    dos::use_drive_table(later);
    auto outcome = dos::absolute_read(drive_b, 1, 1, buffer);
    ASSERT_FALSE(outcome.failed) << outcome.error_word;
    // Sector 1 starts at byte 1,024 here. With the old sector size kept, the read would start at
    // byte 512 and fill only half the buffer.
    EXPECT_EQ(buffer, file_bytes(big_sectors, 1024, 1024)) << "not the later table's volume, or not its sector size";
}

// One good read: which drive to use, and where in which file its bytes must be found.
struct Source {
    const char* name;
    unsigned drive;
    // A function and not a string, because the cases are built before SetUpTestSuite has filled in
    // the paths.
    std::string (*file)();
    std::size_t volume_offset;
    std::size_t sector_size;
};

class SectorSource : public DiskAccess, public testing::WithParamInterface<Source> {};

TEST_P(SectorSource, SectorsComeFromWhereTheTableSays)
{
    const Source& s = GetParam();
    // Room for three sectors although two are read; the marker value in the third shows whether
    // the transfer ran over.
    Bytes buffer(3 * s.sector_size, 0xEE);
    auto outcome = dos::absolute_read(s.drive, 1, 2, buffer);
    ASSERT_FALSE(outcome.failed) << outcome.error_word;
    // The read starts at sector 1, so the expected bytes begin one sector into the volume. For the
    // partition that is 63 * 512 + 512 = 32,768 bytes into the file.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2 * static_cast<long>(s.sector_size),
                           file_bytes(s.file(), s.volume_offset + s.sector_size, 2 * s.sector_size).begin()));
    EXPECT_EQ(buffer.back(), 0xEE) << "bytes past the transfer were touched";
}

INSTANTIATE_TEST_SUITE_P(
    Drives, SectorSource,
    testing::Values(Source{"WholeImage", drive_b, [] { return DiskAccess::floppy; }, 0, 512},
                    Source{"Offset", drive_c, [] { return DiskAccess::shifted; }, 4096, 512},
                    Source{"Partition", drive_d, [] { return DiskAccess::partitioned; }, 63 * 512, 512},
                    Source{"VolumesOwnSectorSize", drive_e, [] { return DiskAccess::big_sectors; }, 0, 1024},
                    Source{"ExfatVolumesOwnSectorSize", drive_l, [] { return DiskAccess::exfat_big_sectors; }, 0, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

// One read that must fail, with the code expected in error_word.
struct FailureCase {
    const char* name;
    unsigned drive;
    std::uint16_t first_sector;
    std::uint16_t sector_count;
    std::size_t buffer_size;
    std::uint8_t code;
};

class FailedRead : public DiskAccess, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRead, GivesTheDosErrorCode)
{
    const FailureCase& c = GetParam();
    Bytes buffer(c.buffer_size);
    auto outcome = dos::absolute_read(c.drive, c.first_sector, c.sector_count, buffer);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error_word, c.code);
}

// The two reads past the end begin at the last valid sector, 719 of 720 and 3,999 of 4,000, and
// ask for one more; their buffers are big enough, so length can't be the cause. The two length
// cases are one byte short: 2 * 512 and 1 * 1,024 both need 1,024 bytes, and 1,023 are given.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRead,
    testing::Values(FailureCase{"UndefinedLetter", 20, 0, 1, 512, dos::disk_unknown_unit},
                    FailureCase{"BrokenDefinition", drive_g, 0, 1, 512, dos::disk_unknown_unit},
                    FailureCase{"LetterBeyondZ", 40, 0, 1, 512, dos::disk_unknown_unit},
                    FailureCase{"MissingImage", drive_y, 0, 1, 512, dos::disk_not_ready},
                    FailureCase{"Directory", drive_h, 0, 1, 512, dos::disk_not_ready},
                    FailureCase{"EmptyPartition", drive_j, 0, 1, 512, dos::disk_not_ready},
                    FailureCase{"PastTheEnd", drive_b, 719, 2, 1024, dos::disk_sector_not_found},
                    FailureCase{"PastTheEndOfThePartition", drive_d, 3999, 2, 1024, dos::disk_sector_not_found},
                    FailureCase{"LargerThanTheBuffer", drive_b, 0, 2, 1023, dos::disk_bad_request_length},
                    FailureCase{"LargerThanTheBufferInBigSectors", drive_e, 0, 1, 1023,
                                dos::disk_bad_request_length}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskAccess, ImageLockedByAnotherProgramIsNotReady)
{
    // A flock lock belongs to the open file description, so one taken here conflicts with the disk
    // layer's own open although both are in one process. The image is used by no other test, so
    // the disk layer can't already have it open.
    int holder = ::open(locked.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    Bytes buffer(512);
    auto outcome = dos::absolute_read(drive_i, 0, 1, buffer);
    ::close(holder);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error_word, dos::disk_not_ready);
}

TEST_F(DiskAccess, WrittenSectorsAreInTheImageAfterTheEnd)
{
    Bytes sectors(1024);
    // The bytes run 0, 7, 14 and so on, wrapping at 256.
    for (std::size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_FALSE(dos::absolute_write(drive_c, 300, 2, sectors).failed);
    // Comes before the file is read, and its result tells whether the written data was put away
    // successfully.
    EXPECT_TRUE(dos::close_disks());
    // Sector 300 of the volume lies at 4,096 + 300 * 512 = 157,696 in the file.
    EXPECT_EQ(file_bytes(shifted, 4096 + 300 * 512, 1024), sectors);
}

TEST_F(DiskAccess, WritePastTheEndDoesNotGrowTheImage)
{
    Bytes sectors(1024, 0x55);
    // The buffer holds both sectors, but sector 720 does not exist.
    auto outcome = dos::absolute_write(drive_b, 719, 2, sectors);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error_word, dos::disk_sector_not_found);
    dos::close_disks();
    EXPECT_EQ(testing_support::read_file(floppy).size(), 720u * 512);
}

TEST_F(DiskAccess, WriteToAReadOnlyVolumeIsWriteProtected)
{
    // The device pointer is set only when running as root, so the user check has to come first.
    if (::geteuid() == 0 && read_only_device->device.empty())
        GTEST_SKIP() << "no loop devices here, and file permissions do not bind root";
    Bytes sector(512);
    // Reading must still work; it also opens the drive before its identity is asked for.
    EXPECT_FALSE(dos::absolute_read(drive_k, 0, 1, sector).failed);
    // Known before any write is tried.
    ASSERT_TRUE(dos::volume_identity(drive_k).has_value());
    EXPECT_TRUE(dos::volume_identity(drive_k)->read_only);
    auto outcome = dos::absolute_write(drive_k, 0, 1, sector);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error_word, dos::disk_write_protected);
    // An ordinary image is the counter-check: the flag belongs to the volume, not to the disk
    // layer as a whole.
    EXPECT_FALSE(dos::absolute_read(drive_b, 0, 1, sector).failed);
    EXPECT_FALSE(dos::volume_identity(drive_b)->read_only);
}

// Reached from a working directory deeper than PATH_MAX, which only a relative path can name.
TEST(VolumeIdentity, IsTheAbsolutePathPastPathMax)
{
    testing_support::Workspace workspace;
    // Kept open because the way back is by descriptor, which works at any depth.
    int back = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    // Resolves symbolic links in the workspace path first, so that the expected text can match an
    // absolute path with none in it.
    std::string expected = std::filesystem::canonical(workspace.dir).string();
    ASSERT_EQ(::chdir(workspace.dir.c_str()), 0);
    const std::string step(200, 'd');
    // Each round adds a slash and 200 characters. Making and entering one directory at a time
    // keeps every name passed to the system short.
    while (expected.size() <= PATH_MAX) {
        ASSERT_EQ(::mkdir(step.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(step.c_str()), 0);
        expected += "/" + step;
    }
    testing_support::write_file("deep.img", std::string(4096, '\0'));
    dos::use_drive_table(dos::DriveTable{});
    dos::assign_drive_path(0, "deep.img");
    // Results are only stored here and checked after the return to the old directory, so a failed
    // check does not leave later tests in the deep one.
    dos::OpenOutcome opened = dos::open_disk(0);
    std::optional<dos::VolumeIdentity> volume = dos::volume_identity(0);
    dos::close_disks();
    ASSERT_EQ(::fchdir(back), 0);
    ::close(back);
    ASSERT_EQ(opened.error, dos::OpenError::none);
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(volume->file, expected + "/deep.img");
}

// A write the file size limit cuts short: the part before the limit lands, the write is
// continued and fails there, and the outcome counts the sectors bytes reached, the one reached
// in part too; a whole write counts them all.
TEST_F(DiskAccess, WriteCutShortTellsTheSectorsItReached)
{
    // Fills sectors 310 to 313 with a known value, so that the bytes the second write fails to
    // reach can be recognised.
    Bytes sectors(4 * 512, 0xA5);
    auto whole = dos::absolute_write(drive_c, 310, 4, sectors);
    EXPECT_FALSE(whole.failed);
    EXPECT_EQ(whole.sectors_reached, 4);

    Bytes other(4 * 512, 0x3C);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit cut = before;
    // The limit counts from the start of the file: 4,096 + 310 * 512 is where the write begins,
    // and 700 more bytes are allowed. Only the soft limit is lowered, which lets it be raised
    // again.
    cut.rlim_cur = 4096 + 310 * 512 + 700;
    // By default this signal ends the process; ignored, it lets the write fail with an error
    // instead.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &cut);
    auto outcome = dos::absolute_write(drive_c, 310, 4, other);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error_word, dos::disk_write_fault);
    // 700 bytes are one full sector of 512 and 188 bytes of the next, so two were reached.
    EXPECT_EQ(outcome.sectors_reached, 2);
    dos::close_disks();
    Bytes landed = file_bytes(shifted, 4096 + 310 * 512, 4 * 512);
    EXPECT_EQ(Bytes(landed.begin(), landed.begin() + 700), Bytes(700, 0x3C));
    // The remaining 2,048 - 700 = 1,348 bytes still hold the first write's value.
    EXPECT_EQ(Bytes(landed.begin() + 700, landed.end()), Bytes(4 * 512 - 700, 0xA5));
}

}  // namespace
