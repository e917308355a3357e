// The undo file in process, through the disk stand-in: made before the first write,
// it puts the volume back byte for byte after a complete run and after a run stopped after any
// write or inside one; and it refuses, writing nothing, a volume that is not the one recorded, a
// sector that changed since, and a file that is damaged or cut short.
#include "in_process_run.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"

#include "support/process.h"
#include "support/workspace.h"
#include "tessel/plan/tree_check.h"
#include "tessel/run/tessel.h"
#include "tessel/undo/checksum.h"
#include "tessel/undo/undo_making.h"
#include "tessel/undo/undo_replay.h"
#include "tessel/write/repack.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace testing_support;
using in_process::tree_with_gaps;
using tessel_test::on_screen;

// As the run flow makes it: after the read-only pass, from its plan, before the first write.
tessel::UndoFile make_undo(const FatImage& image)
{
    auto run = in_process::prepare_run(image);
    tessel::TreePlan plan;
    tessel::check_tree(*run, plan);
    tessel::UndoFile undo = tessel::prepare_undo(*run, "/images/tree.img", 0, plan.undo_records);
    // Nothing is written before the undo file is made.
    EXPECT_EQ(disk_stand_in::disk().writes, 0u);
    EXPECT_EQ(disk_stand_in::disk().image, image.bytes);
    return undo;
}

// The repack stopped in its k-th write after `landed` of that write's sectors, as a SIGKILL or
// a power loss stops it.
in_process::Outcome stopped_repack(const FatImage& image, unsigned k, unsigned landed)
{
    in_process::Faults faults;
    faults.stopping_write = k;
    faults.stopping_sectors = landed;
    return in_process::checked_repack(image, faults);
}

// The undo applied to a volume holding `bytes`, the file going through its bytes on disk.
in_process::Outcome undo_on(const FatImage& image, const std::vector<std::uint8_t>& bytes,
                             const tessel::UndoFile& undo, bool force = false)
{
    std::optional<tessel::UndoFile> read_back = tessel::decode_undo_file(tessel::encode_undo_file(undo));
    EXPECT_TRUE(read_back.has_value());
    FatImage volume{image.geometry, bytes};
    return in_process::run_on(volume, [&](tessel::TesselRun& run) {
        tessel::apply_undo(run, read_back ? *read_back : undo, force);
    });
}

unsigned writes_of(const std::vector<disk_stand_in::Transfer>& transfers)
{
    unsigned writes = 0;
    for (const disk_stand_in::Transfer& t : transfers)
        writes += t.write ? 1 : 0;
    return writes;
}

std::vector<std::uint8_t> sector_of(const std::vector<std::uint8_t>& bytes, std::uint16_t sector)
{
    std::size_t at = std::size_t{sector} * 512;
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 512);
}

// Every sector written has a record: its old contents when the run changes it, else the
// checksum of the contents it keeps.
TEST(UndoFile, RecordsEverySectorTheRunWritesWithItsOldContents)
{
    FatImage image = tree_with_gaps();
    tessel::UndoFile undo = make_undo(image);
    in_process::Outcome complete = in_process::repack(image);
    std::set<std::uint16_t> written;
    for (const disk_stand_in::Transfer& t : complete.transfers)
        for (unsigned i = 0; t.write && i < t.sector_count; ++i)
            written.insert(static_cast<std::uint16_t>(t.first_sector + i));
    std::set<std::uint16_t> recorded, changed;
    for (const tessel::UndoRecord& record : undo.records) {
        recorded.insert(record.sector);
        std::vector<std::uint8_t> old = sector_of(image.bytes, record.sector);
        if (sector_of(complete.image, record.sector) != old)
            changed.insert(record.sector);
        if (record.old_contents.empty())
            EXPECT_EQ(record.new_checksums, std::vector<std::uint32_t>{tessel::crc32(old)}) << record.sector;
        else
            EXPECT_EQ(record.old_contents, old) << "sector " << record.sector;
        EXPECT_EQ(record.old_contents.empty(), !changed.contains(record.sector)) << record.sector;
    }
    EXPECT_EQ(recorded, written);
    // Root sector 5; ONE's 12 to 14, its entries moving up to its second cluster's first sector;
    // DEEP's 16; TWO's 18.
    EXPECT_EQ(changed, (std::set<std::uint16_t>{5, 12, 13, 14, 16, 18}));
    // The boot sector and the FATs: sectors 0 to 4 of a 360 KB floppy.
    EXPECT_EQ(undo.volume.identity_sectors, 5);
}

TEST(UndoFile, PutsTheVolumeBackAfterACompleteRun)
{
    FatImage image = tree_with_gaps();
    tessel::UndoFile undo = make_undo(image);
    in_process::Outcome complete = in_process::repack(image);
    ASSERT_EQ(complete.status, 0);
    ASSERT_NE(first_difference(complete.image, image.bytes), -1);
    in_process::Outcome undone = undo_on(image, complete.image, undo);
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(visible(undone.out), visible(on_screen(tessel::undo_complete_format, 6u)));
    EXPECT_EQ(first_difference(undone.image, image.bytes), -1);
}

// The count agrees in number with the sectors written back.
TEST(UndoFile, OfOneChangedSectorSaysOneSector)
{
    FatImage image = tree_with_gaps();
    tessel::UndoFile undo = make_undo(image);
    std::vector<std::uint8_t> after = in_process::repack(image).image;
    std::erase_if(undo.records, [](const tessel::UndoRecord& record) { return record.sector != 5; });
    ASSERT_EQ(undo.records.size(), 1u);
    in_process::Outcome undone = undo_on(image, after, undo);
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(visible(undone.out), visible("\r\n Undo complete: 1 sector written back \r\n"));
    EXPECT_EQ(sector_of(undone.image, 5), sector_of(image.bytes, 5));
}

TEST(UndoFile, PutsTheVolumeBackAfterARunStoppedAfterAnyWriteOrInsideIt)
{
    FatImage image = tree_with_gaps();
    tessel::UndoFile undo = make_undo(image);
    in_process::Outcome complete = in_process::repack(image);
    std::vector<disk_stand_in::Transfer> writes;
    for (const disk_stand_in::Transfer& t : complete.transfers)
        if (t.write)
            writes.push_back(t);
    ASSERT_GT(writes.size(), 5u);
    for (unsigned k = 1; k <= writes.size(); ++k) {
        for (unsigned landed = 0; landed <= writes[k - 1].sector_count; ++landed) {
            SCOPED_TRACE("stopped in write " + std::to_string(k) + " after " + std::to_string(landed) +
                         " of its sectors");
            in_process::Outcome stopped = stopped_repack(image, k, landed);
            ASSERT_TRUE(stopped.power_lost);
            in_process::Outcome undone = undo_on(image, stopped.image, undo);
            EXPECT_EQ(undone.status, 0) << visible(undone.out);
            EXPECT_EQ(first_difference(undone.image, image.bytes), -1);
        }
    }
}

TEST(UndoFile, RefusesAVolumeThatChangedSinceTheRunUnlessForced)
{
    FatImage image = tree_with_gaps();
    tessel::UndoFile undo = make_undo(image);
    std::vector<std::uint8_t> after = in_process::repack(image).image;
    struct Case {
        const char* name;
        std::size_t offset;  // a byte changed after the run
        std::string message;
    };
    std::size_t root = root_offset(image);
    std::vector<Case> cases{
        {"EntryRenamed", root + 32 * 2 + 1,
         "\r\n\r\n Sector 5 has changed since the run \r\n     With --force the undo file is applied all the same \r\n"
         "     Nothing was written \r\n"},
        {"FatChanged", 512 + 10, "\r\n\r\n This is not the volume the undo file was made on \r\n     Nothing was written \r\n"},
        {"BootSectorChanged", 3, "\r\n\r\n This is not the volume the undo file was made on \r\n     Nothing was written \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> changed = after;
        changed[c.offset] ^= 0x01;
        in_process::Outcome refused = undo_on(image, changed, undo);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(visible(refused.out), visible(c.message));
        EXPECT_EQ(writes_of(refused.transfers), 0u);

        in_process::Outcome forced = undo_on(image, changed, undo, true);
        EXPECT_EQ(forced.status, 0);
        // Every recorded sector holds its old contents again; the change outside them stays.
        std::vector<std::uint8_t> expected = image.bytes;
        if (c.offset < root)
            expected[c.offset] ^= 0x01;
        EXPECT_EQ(first_difference(forced.image, expected), -1);
    }
}

TEST(UndoFile, ChecksumIsTheStandardCrc32)
{
    // The check value of CRC-32, and the same bytes taken in two parts and at an odd start.
    std::string text = "x123456789abcdefghijklmnopqrstuvwxyz";
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(tessel::crc32(bytes.subspan(1, 9)), 0xCBF43926u);
    EXPECT_EQ(tessel::crc32(bytes.subspan(14), tessel::crc32(bytes.subspan(1, 13))), tessel::crc32(bytes.subspan(1)));
    EXPECT_EQ(tessel::crc32(bytes.subspan(1)), 0x6649163Au);
}

TEST(UndoFile, ADamagedOrCutFileIsRefusedWhole)
{
    tessel::UndoFile undo = make_undo(tree_with_gaps());
    std::vector<std::uint8_t> bytes = tessel::encode_undo_file(undo);
    ASSERT_TRUE(tessel::decode_undo_file(bytes).has_value());
    // Cut anywhere, or one bit flipped anywhere: in the header, a record or the closing mark.
    for (std::size_t length = 0; length < bytes.size(); length += 61) {
        std::span<const std::uint8_t> cut(bytes.data(), length);
        EXPECT_FALSE(tessel::decode_undo_file(cut).has_value()) << "cut at " << length;
    }
    EXPECT_FALSE(tessel::decode_undo_file(std::span(bytes).first(bytes.size() - 1)).has_value());
    for (std::size_t at = 0; at < bytes.size(); at += 53) {
        std::vector<std::uint8_t> flipped = bytes;
        flipped[at] ^= 0x10;
        EXPECT_FALSE(tessel::decode_undo_file(flipped).has_value()) << "flipped at " << at;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(tessel::decode_undo_file(longer).has_value());
}

TEST(UndoFile, ADamagedFileOnDiskWritesNothing)
{
    FatImage image = tree_with_gaps();
    std::vector<std::uint8_t> bytes = tessel::encode_undo_file(make_undo(image));
    Workspace workspace;
    std::string path = workspace.path("cut.undo");
    write_file(path, std::string(bytes.begin(), bytes.end() - 100));
    in_process::Outcome outcome = in_process::run_on(image, [&](tessel::TesselRun& run) {
        tessel::replay_undo_file(run, path, std::nullopt, true);
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out), visible(on_screen(tessel::undo_damaged_format, path.c_str())));
    EXPECT_TRUE(outcome.transfers.empty());
}

// The longest file a volume can have: every record with old contents of the largest sector and
// a checksum for each time a directory of 1,024 slots is written (once before each of its
// subdirectories, once at its end). The bound must take it, and only as long a file.
TEST(UndoFile, LongestFileForItsHeaderIsTheLargestRecordOfTheVolume)
{
    // A path in two bytes of length, and one that needs four.
    for (const std::string& path : {std::string("/images/disk.img"), std::string(70'000, 'd')}) {
        tessel::UndoFile undo;
        undo.volume.file = path;
        undo.volume.sector_size = 4096;
        for (std::uint16_t sector = 40; sector < 43; ++sector)
            undo.records.push_back(tessel::UndoRecord{sector, std::vector<std::uint8_t>(4096, 0xE5),
                                                      std::vector<std::uint32_t>(1025, sector)});
        std::vector<std::uint8_t> bytes = tessel::encode_undo_file(undo);
        tessel::UndoScan scan;
        ASSERT_EQ(tessel::undo_scan_wanted(scan, bytes), 0u);
        EXPECT_EQ(tessel::longest_undo_file(scan), bytes.size()) << path.size();

        undo.records[0].new_checksums.push_back(1);
        EXPECT_GT(tessel::encode_undo_file(undo).size(), tessel::longest_undo_file(scan)) << path.size();
    }
}

// A header no volume can have is damage: a sector size that is not a power of two from 128 to
// 4,096, more records than a volume of 16-bit sector numbers has sectors, a path past 1 MiB.
TEST(UndoFile, HeaderNoVolumeHasIsRefused)
{
    auto readable = [](std::uint32_t sector_size, std::size_t records) {
        tessel::UndoFile undo;
        undo.volume.sector_size = sector_size;
        for (std::size_t i = 0; i < records; ++i)
            undo.records.push_back(tessel::UndoRecord{static_cast<std::uint16_t>(i), {}, {7}});
        return tessel::decode_undo_file(tessel::encode_undo_file(undo)).has_value();
    };
    EXPECT_TRUE(readable(128, 0));
    EXPECT_TRUE(readable(4096, 0));
    EXPECT_FALSE(readable(64, 0));
    EXPECT_FALSE(readable(768, 0));
    EXPECT_FALSE(readable(8192, 0));
    EXPECT_TRUE(readable(512, 65536));
    EXPECT_FALSE(readable(512, 65537));

    // The header is read whole before its checksum is known: its path is bounded at 1 MiB.
    tessel::UndoFile undo;
    undo.volume.sector_size = 512;
    undo.volume.file = std::string(1 << 20, 'd');
    EXPECT_TRUE(tessel::decode_undo_file(tessel::encode_undo_file(undo)).has_value());
    undo.volume.file.push_back('d');
    std::vector<std::uint8_t> too_long = tessel::encode_undo_file(undo);
    tessel::UndoScan scan;
    EXPECT_FALSE(tessel::undo_scan_wanted(scan, std::span(too_long).first(34)).has_value());
}

// Taken as it arrives, a file is asked for no byte past its end, and what follows a sound header
// is refused within its first record's length: a file without end is never read on.
TEST(UndoFile, ScanAsksForNoMoreThanTheFileHoldsAndStopsAtTheFirstDamage)
{
    std::vector<std::uint8_t> bytes = tessel::encode_undo_file(make_undo(tree_with_gaps()));
    tessel::UndoScan scan;
    for (std::size_t read = 0; read < bytes.size(); read += 7) {
        std::optional<std::size_t> wanted = tessel::undo_scan_wanted(scan, std::span(bytes).first(read));
        ASSERT_TRUE(wanted.has_value()) << "after " << read;
        ASSERT_GT(*wanted, 0u) << "after " << read;
        EXPECT_LE(read + *wanted, bytes.size()) << "after " << read;
    }
    EXPECT_EQ(tessel::undo_scan_wanted(scan, bytes), 0u);
    EXPECT_EQ(scan.undo.records.size(), make_undo(tree_with_gaps()).records.size());

    tessel::UndoScan header_then_zeros;
    std::size_t header = 32 + std::string_view("/images/tree.img").size() + 4;
    std::vector<std::uint8_t> zeros(bytes.begin(), bytes.begin() + static_cast<long>(header));
    zeros.resize(header + 16);
    EXPECT_FALSE(tessel::undo_scan_wanted(header_then_zeros, zeros).has_value());
}

// A directory tree may be deeper than PATH_MAX, or than 65,535 bytes.
TEST(UndoFile, KeepsAVolumePathLongerThanPathMax)
{
    tessel::UndoFile undo = make_undo(tree_with_gaps());
    undo.volume.file = std::string(70'000, 'd') + "/tree.img";
    std::optional<tessel::UndoFile> read_back = tessel::decode_undo_file(tessel::encode_undo_file(undo));
    ASSERT_TRUE(read_back.has_value());
    EXPECT_EQ(read_back->volume.file, undo.volume.file);
    EXPECT_EQ(read_back->records.size(), undo.records.size());
}

// Files made before paths longer than 65,535 bytes were kept hold the length in two bytes; they
// are read as they were, and a path that fits two bytes is still written that way.
TEST(UndoFile, ReadsAndWritesTheTwoBytePathLengthForm)
{
    constexpr char made_before[] =
        "TSLUNDO\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x44\x33\x22\x11"
        "\x01\x00\x00\x00\x0d\x00/images/f.img\x21\xf7\xae\x54"
        "\x13\x00\x01\x00\xdd\xcc\xbb\xaa\x00\x6a\xce\x2e\x05"
        "TSLUNEND\x01\x00\x00\x00\xdf\x87\x0e\x13";
    std::vector<std::uint8_t> bytes(made_before, made_before + sizeof made_before - 1);
    std::optional<tessel::UndoFile> read = tessel::decode_undo_file(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->volume.file, "/images/f.img");
    EXPECT_EQ(read->volume.sector_size, 512u);
    EXPECT_EQ(read->volume.identity_checksum, 0x11223344u);
    ASSERT_EQ(read->records.size(), 1u);
    EXPECT_EQ(read->records[0].sector, 19u);
    EXPECT_EQ(read->records[0].new_checksums, std::vector<std::uint32_t>{0xAABBCCDDu});
    EXPECT_EQ(tessel::encode_undo_file(*read), bytes);
}

// Sector numbers past 16 bits, or more checksums than a sector of the default run can have,
// take the form with four-byte numbers; a file the two-byte form holds is never in it.
TEST(UndoFile, WideNumbersTakeTheFourByteFormAndOnlyThey)
{
    auto file = [](std::uint32_t identity, std::uint32_t sector, std::size_t checksums, std::size_t path) {
        tessel::UndoFile undo;
        undo.volume.file = std::string(path, 'v');
        undo.volume.sector_size = 4096;
        undo.volume.identity_sectors = identity;
        undo.records.push_back(tessel::UndoRecord{sector, std::vector<std::uint8_t>(4096, 7),
                                                  std::vector<std::uint32_t>(checksums, 9)});
        return undo;
    };
    struct Case {
        const char* name;
        tessel::UndoFile undo;
        char version;
    };
    const Case cases[] = {
        {"narrow", file(0xFFFF, 0xFFFF, 1025, 10), '\x01'},
        {"long path", file(32, 40, 1, 70'000), '\x02'},
        {"sector past 16 bits", file(32, 0x10000, 1, 10), '\x03'},
        {"identity past 16 bits", file(0x10000, 40, 1, 10), '\x03'},
        {"many checksums", file(32, 40, 1026, 10), '\x03'},
        {"both", file(32, 0xFFFFFFFF, 1, 70'000), '\x04'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = tessel::encode_undo_file(c.undo);
        EXPECT_EQ(bytes[7], c.version);
        std::optional<tessel::UndoFile> read = tessel::decode_undo_file(bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->volume.identity_sectors, c.undo.volume.identity_sectors);
        EXPECT_EQ(read->records[0].sector, c.undo.records[0].sector);
        EXPECT_EQ(read->records[0].new_checksums.size(), c.undo.records[0].new_checksums.size());
        tessel::UndoScan scan;
        ASSERT_EQ(tessel::undo_scan_wanted(scan, bytes), 0u);
        EXPECT_GE(tessel::longest_undo_file(scan), bytes.size());
    }

    // A wide file whose one wide sector is made 40, the record's checksum put right: only the
    // form is wrong, and that is refused.
    std::vector<std::uint8_t> forged = tessel::encode_undo_file(file(32, 0x10000, 1, 10));
    std::size_t record = forged.size() - (4 + 4 + 4 + 1 + 4096 + 4) - 16;
    forged[record + 2] = 0;
    forged[record] = 40;
    std::uint32_t seal = tessel::crc32(std::span(forged).subspan(record, 4 + 4 + 4 + 1 + 4096));
    for (int i = 0; i < 4; ++i)
        forged[record + 4 + 4 + 4 + 1 + 4096 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seal >> (8 * i));
    EXPECT_FALSE(tessel::decode_undo_file(forged).has_value());
}

TEST(UndoFileName, IsTheVolumesNameAndTheTimeToTheMicrosecond)
{
    EXPECT_EQ(tessel::undo_file_name("/u", "/images/floppy.img", 1797928200'000042),
              "/u/floppy.img-20261222T083000.000042Z.tessel-undo");
}

// Names in one directory sort, byte by byte, in the order of the times they were made at.
TEST(UndoFileName, SortsInTheOrderOfTheRuns)
{
    struct Case {
        const char* name;
        std::int64_t earlier, later;  // microseconds since 1970
    };
    constexpr std::int64_t second = 1'000'000;
    constexpr std::int64_t t = 1797928200 * second;
    for (const Case& c : {Case{"SameSecond", t + 5, t + 900'000}, Case{"AcrossASecond", t + 999'999, t + second},
                          Case{"AcrossADay", t + 86'399 * second + 999'999, t + 86'400 * second}}) {
        std::string earlier = tessel::undo_file_name("/u", "floppy.img", c.earlier);
        std::string later = tessel::undo_file_name("/u", "floppy.img", c.later);
        EXPECT_LT(earlier, later) << c.name;
    }
}

}  // namespace
