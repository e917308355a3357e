// The undo file as a process: a run with one shows the same screen as a run without, and
// `--undo` then gives back the image byte for byte, also after the run was killed at any of its
// writes; an existing file and the volume itself are never written over. Every way the file
// cannot be made, a failed read before it is made included, ends the run with nothing written
// and no file left.
#include "tessel_process.h"
#include "support/tessel_screen_text.h"
#include "support/tools.h"
#include "tessel/texts.h"

#include "support/fat_image.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

using testing_support::Workspace;
using testing_support::visible;
using tessel_test::on_screen;
using namespace testing_support;
using tessel_test::on_screen;
namespace fs = std::filesystem;

FatImage tree_with_gaps()
{
    FatImage image = make_fat_image();
    set_root_slots(image, {file_slot("P"), deleted_slot("X1"), dir_slot("ONE", 2), deleted_slot("X2"),
                           file_slot("Q"), dir_slot("TWO", 5)});
    make_directory(image, {2, 3}, 0, {deleted_slot("X3"), file_slot("B"), dir_slot("DEEP", 4)});
    make_directory(image, {4}, 2, {deleted_slot("X4"), file_slot("C")});
    make_directory(image, {5}, 0, {file_slot("D"), deleted_slot("X5"), file_slot("E")});
    return image;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ReadsBeforeTheFirstWrite {
    unsigned reads = 0;
    unsigned before_the_file = 0;
};

struct UndoVolume {
    Workspace workspace;
    std::string image = workspace.path("tree.img");
    std::string undo_file = workspace.path("k.undo");
    std::string original;
    UndoVolume()
    {
        save_image(tree_with_gaps(), image);
        original = read_file(image);
    }
    RunResult run(std::vector<std::string> args, Environment env = {}) const
    {
        RunOptions options = workspace.options(std::move(args));
        options.env.insert(options.env.end(), env.begin(), env.end());
        return run_program(program_path("tessel"), options);
    }
    RunResult traced(std::vector<std::string> strace_args, const std::vector<std::string>& args,
                     Environment env = {}) const
    {
        return tessel_test::run_traced_tessel(workspace, std::move(strace_args), args, std::move(env));
    }
    // The reads of the image a run with args makes before its first write, and how many of them
    // come before the undo file is begun; the image and the file are put back as they were.
    ReadsBeforeTheFirstWrite count_reads(const std::vector<std::string>& args)
    {
        std::string log = workspace.path("calls");
        EXPECT_EQ(traced({"-qq", "-o", log, "-P", image, "-P", undo_file, "-e", "trace=pread64,pwrite64,openat"}, args).status, 0);
        std::string calls = read_file(log);
        std::size_t begun = calls.find("openat(AT_FDCWD, \"" + undo_file + "\"");
        std::size_t first_write = calls.find("pwrite64(");
        EXPECT_NE(begun, std::string::npos) << calls;
        EXPECT_NE(first_write, std::string::npos) << calls;
        ReadsBeforeTheFirstWrite counted;
        for (std::size_t at = calls.find("pread64("); at < first_write; at = calls.find("pread64(", at + 1)) {
            ++counted.reads;
            counted.before_the_file += at < begun ? 1 : 0;
        }
        save_image(tree_with_gaps(), image);
        fs::remove(undo_file);
        return counted;
    }
    // Nothing was written: the image as it was, and no undo file.
    void expect_untouched() const
    {
        EXPECT_EQ(read_file(image) == original, true) << "the image was written";
        EXPECT_FALSE(fs::exists(undo_file)) << "an undo file was left";
    }
};

struct ReplayCase {
    const char* name;
    std::vector<std::string> volume_words;  // given to --undo after the file
    bool moved;                              // the image was renamed after the run
    std::uint64_t offset = 0;                // the volume's offset in the image, from the drive table
    bool any_fat = false;                    // both runs with --any-fat
};

class UndoReplay : public testing::TestWithParam<ReplayCase> {};

TEST_P(UndoReplay, GivesBackTheImageByteForByte)
{
    UndoVolume v;
    save_image(tree_with_gaps(), v.workspace.path("plain.img"));
    std::vector<std::string> options;
    if (GetParam().any_fat)
        options.push_back("--any-fat");
    auto with_options = [&options](std::vector<std::string> words) {
        words.insert(words.begin(), options.begin(), options.end());
        return words;
    };
    auto plain = v.run(with_options({"plain.img"}));
    std::string volume = "tree.img";
    if (GetParam().offset != 0) {
        write_file(v.image, std::string(GetParam().offset, '\0') + v.original);
        v.original = read_file(v.image);
        v.workspace.drive_table("drive m: file=\"" + v.image + "\" offset=" + std::to_string(GetParam().offset) + "\n");
        volume = "m:";
    }
    auto recorded = v.run(with_options({"--undo-file", "tree.undo", volume}));
    EXPECT_EQ(recorded.status, 0);
    // The screen and the volume are the plain run's, the image named aside.
    EXPECT_EQ(visible(recorded.out), visible(plain.out));
    ASSERT_NE(read_file(v.image), v.original);
    if (GetParam().offset == 0) {
        EXPECT_EQ(read_file(v.image) == read_file(v.workspace.path("plain.img")), true);
    }
    std::string image = v.image;
    if (GetParam().moved) {
        image = v.workspace.path("moved.img");
        fs::rename(v.image, image);
    }
    std::vector<std::string> args{"--undo", "tree.undo"};
    args.insert(args.end(), GetParam().volume_words.begin(), GetParam().volume_words.end());
    auto undone = v.run(args);
    EXPECT_EQ(undone.status, 0) << visible(undone.out);
    EXPECT_TRUE(undone.out.starts_with("\r\n Undo complete: ")) << visible(undone.out);
    EXPECT_EQ(read_file(image) == v.original, true);
}

INSTANTIATE_TEST_SUITE_P(Tessel, UndoReplay,
                         testing::Values(ReplayCase{"OnTheRecordedImage", {}, false},
                                         ReplayCase{"OnTheImageNamedAfterIt", {"moved.img"}, true},
                                         ReplayCase{"OnTheVolumeAtTheDriveTablesOffset", {}, false, 4096},
                                         ReplayCase{"OnTheImageNamedAfterItAtTheRecordedOffset", {"moved.img"},
                                                    true, 4096},
                                         ReplayCase{"WithAnyFat", {}, false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UndoProcess, ExistingFileAndTheVolumeItselfAreRefusedWithNothingWritten)
{
    UndoVolume v;
    write_file(v.workspace.path("taken.undo"), "mine");
    auto taken = v.run({"--undo-file=taken.undo", "tree.img"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_TRUE(taken.out.ends_with("\r\n\r\n Undo file taken.undo exists: it is not overwritten \r\n"))
        << visible(taken.out);
    EXPECT_EQ(read_file(v.workspace.path("taken.undo")), "mine");
    auto itself = v.run({"--undo-file", v.image, "tree.img"});
    EXPECT_EQ(itself.status, 1);
    EXPECT_TRUE(itself.out.ends_with("\r\n\r\n Undo file " + v.image + " is the volume itself \r\n"))
        << visible(itself.out);
    EXPECT_EQ(read_file(v.image), v.original);
}

TEST(UndoProcess, TesselUndoDirGetsOneFileNamedAfterTheVolumeAndTheTime)
{
    UndoVolume v;
    std::string dir = v.workspace.path("undo");
    fs::create_directory(dir);
    auto result = v.run({"tree.img"}, {{"TESSEL_UNDO_DIR", dir}});
    EXPECT_EQ(result.status, 0);
    std::vector<fs::path> files(fs::directory_iterator(dir), fs::directory_iterator{});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex("tree\\.img-[0-9]{8}T[0-9]{6}\\.[0-9]{6}Z\\.tessel-undo")))
        << files[0];
    EXPECT_EQ(v.run({"--undo", files[0].string()}).status, 0);
    EXPECT_EQ(read_file(v.image) == v.original, true);
}

TEST(UndoProcess, AnUndoFileThatCannotBeMadeStopsTheRunBeforeItsFirstWrite)
{
    UndoVolume v;
    auto result = v.run({"tree.img"}, {{"TESSEL_UNDO_DIR", v.workspace.path("none")}});
    EXPECT_EQ(result.status, 1);
    std::string expected = "\r\n\r\n Cannot write undo file " + v.workspace.path("none") + "/tree.img-";
    EXPECT_NE(result.out.find(expected), std::string::npos) << visible(result.out);
    EXPECT_TRUE(result.out.ends_with(".tessel-undo : No such file or directory \r\n"))
        << visible(result.out);
    EXPECT_EQ(read_file(v.image), v.original);
}

// Two runs one after the other, on two different volumes at one path.
TEST(UndoProcess, TesselUndoDirNamesSortInTheOrderOfTheRuns)
{
    UndoVolume v;
    std::string dir = v.workspace.path("undo");
    fs::create_directory(dir);
    ASSERT_EQ(v.run({"tree.img"}, {{"TESSEL_UNDO_DIR", dir}}).status, 0);
    FatImage other = make_fat_image();
    set_root_slots(other, {deleted_slot("X"), file_slot("R"), dir_slot("SUB", 2)});
    make_directory(other, {2}, 0, {deleted_slot("Y"), file_slot("S")});
    save_image(other, v.image);
    std::string second = read_file(v.image);
    ASSERT_EQ(v.run({"tree.img"}, {{"TESSEL_UNDO_DIR", dir}}).status, 0);
    std::vector<fs::path> files(fs::directory_iterator(dir), fs::directory_iterator{});
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    // The last name is the second run's: it gives back the volume that run found.
    auto undone = v.run({"--undo", files.back().string()});
    EXPECT_EQ(undone.status, 0) << visible(undone.out);
    EXPECT_EQ(read_file(v.image) == second, true);
}

// A volume that changed since the run, where the run found it, is told apart from another
// volume by the place the undo file records: both refused with nothing written, and written
// back with --force.
TEST(UndoProcess, TellsAVolumeChangedSinceTheRunFromAnotherVolume)
{
    struct Case {
        const char* name;
        std::vector<std::string> volume_words;  // after the undo file
        const char* file;                        // the image they name
        std::string message;
    };
    const Case cases[] = {
        {"FatChangedAtTheRecordedPath", {}, "tree.img", on_screen(tessel::undo_volume_changed)},
        {"FatChangedThroughADriveLetter", {"m:"}, "tree.img", on_screen(tessel::undo_volume_changed)},
        {"AnotherImageNamed", {"other.img"}, "other.img", on_screen(tessel::undo_other_volume)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoVolume v;
        ASSERT_EQ(v.run({"--undo-file", "tree.undo", "tree.img"}).status, 0);
        // A cluster marked used in both FATs, as a file written since leaves them.
        patch_bytes(v.image, 512 + 30, {0xFF, 0x0F});
        patch_bytes(v.image, 1024 + 30, {0xFF, 0x0F});
        FatImage other = make_fat_image();
        set_root_slots(other, {file_slot("R"), deleted_slot("X"), file_slot("S")});
        save_image(other, v.workspace.path("other.img"));
        v.workspace.drive_table("drive m: file=\"" + v.image + "\"\n");
        std::string named = v.workspace.path(c.file);
        std::string before = read_file(named);
        std::vector<std::string> args{"--undo", "tree.undo"};
        args.insert(args.end(), c.volume_words.begin(), c.volume_words.end());

        auto refused = v.run(args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(visible(refused.out), visible(c.message));
        EXPECT_TRUE(read_file(named) == before) << "the volume was written";

        args.push_back("--force");
        auto forced = v.run(args);
        EXPECT_EQ(forced.status, 0) << visible(forced.out);
        EXPECT_TRUE(forced.out.starts_with("\r\n Undo complete: ")) << visible(forced.out);
    }
}

// Each read the run makes before its undo file is whole on disk fails in turn, the check of the
// tree's included: the run ends there with the read's message, and an undo file it had begun
// is removed.
TEST(UndoProcess, AFailedReadBeforeTheUndoFileIsMadeEndsTheRunWithNothingWritten)
{
    UndoVolume v;
    // strace matches a path given as an argument only as it is written.
    std::vector<std::string> args{"--undo-file", v.undo_file, v.image};
    ReadsBeforeTheFirstWrite counted = v.count_reads(args);
    unsigned reads = counted.reads;
    unsigned reads_before_the_file = counted.before_the_file;
    // The boot sector, the FAT, the root, the four clusters of the three subdirectories and the
    // volume's identity; the file is begun on the way.
    ASSERT_GE(reads, 8u);
    ASSERT_LT(reads_before_the_file, reads);
    for (unsigned k = 1; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " failed");
        RunResult run = v.traced({"-qq", "-o", "/dev/null", "-P", v.image, "-e", "trace=pread64", "-e",
                                  "inject=pread64:error=EIO:when=" + std::to_string(k)},
                                 args);
        EXPECT_EQ(run.status, 1) << run.err;
        std::string message = k == 1 ? on_screen(tessel::cannot_open_format, v.image.c_str(), std::strerror(EIO))
                                     : on_screen(tessel::disk_error_heading) + on_screen(tessel::other_error_format, 11);
        EXPECT_TRUE(run.out.ends_with(message)) << visible(run.out);
        v.expect_untouched();
        EXPECT_FALSE(fs::exists(v.undo_file)) << "an undo file was left";
        if (HasFailure())
            break;
    }
}

// A signal that arrives at any read the run makes once its undo file is begun, and before that
// file is whole, ends the run at the next record or at the file's end: the file is removed and
// nothing is written, where the signal acting at once would leave a file begun.
TEST(UndoProcess, ASignalWhileTheUndoFileIsWrittenEndsTheRunWithTheFileRemoved)
{
    UndoVolume v;
    std::vector<std::string> args{"--undo-file", v.undo_file, v.image};
    ReadsBeforeTheFirstWrite counted = v.count_reads(args);
    unsigned reads = counted.reads;
    unsigned reads_before_the_file = counted.before_the_file;
    ASSERT_LT(reads_before_the_file, reads);
    for (unsigned k = reads_before_the_file + 1; k <= reads; ++k) {
        SCOPED_TRACE("SIGINT at read " + std::to_string(k) + " of " + std::to_string(reads));
        RunResult run = v.traced({"-qq", "-o", "/dev/null", "-P", v.image, "-e", "trace=pread64", "-e",
                                  "inject=pread64:signal=SIGINT:when=" + std::to_string(k)},
                                 args);
        EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
        EXPECT_TRUE(run.out.ends_with(on_screen(tessel::interrupted))) << visible(run.out);
        v.expect_untouched();
        if (HasFailure())
            break;
    }
}

// The undo file is written as the walk goes, in the narrow form while its records fit it: a
// directory past sector 65,535 met after others takes the file to the wide form, every record
// before it written again so, and --undo gives the volume back from it.
TEST(UndoProcess, RecordsPastSector65535TakeTheFileToTheWideFormOnTheWay)
{
    FatImage built = make_fat_image(sized_geometry(16, 40000, 512, 2));
    std::uint32_t far = 36000;  // at sector 72,000 and more
    set_root_slots(built, {dir_slot("NEAR", 3), deleted_slot("X1"), dir_slot("FAR", far), file_slot("F")});
    make_directory(built, {3}, 0, {deleted_slot("X2"), file_slot("A")});
    make_directory(built, {far}, 0, {deleted_slot("X3"), file_slot("B")});
    Workspace workspace;
    std::string image = workspace.path("wide.img");
    save_image(built, image);
    std::string original = read_file(image);

    RunOptions options = workspace.options({"--any-fat", "--undo-file", "wide.undo", "wide.img"});
    RunResult run = run_program(program_path("tessel"), options);
    ASSERT_EQ(run.status, 0) << visible(run.out);
    ASSERT_NE(read_file(image), original);
    std::string undo = read_file(workspace.path("wide.undo"));
    ASSERT_GT(undo.size(), 8u);
    EXPECT_EQ(undo.substr(0, 7), "TSLUNDO");
    EXPECT_EQ(undo[7], '\x03') << "the wide form with a two-byte path length";

    RunResult undone = run_program(program_path("tessel"), workspace.options({"--undo", "wide.undo"}));
    EXPECT_EQ(undone.status, 0) << visible(undone.out);
    EXPECT_EQ(read_file(image) == original, true) << "the volume was not given back";
}

struct UndoFileFault {
    const char* name;
    std::string call;    // the system call that fails, on the path below
    std::string result;  // what strace makes it return
    bool on_directory;   // on the undo file's directory rather than the file
    int reason;          // the error the message names
};

class UndoFileFailure : public testing::TestWithParam<UndoFileFault> {};

TEST_P(UndoFileFailure, NamesTheReasonAndLeavesNoFileAndNothingWritten)
{
    const UndoFileFault& c = GetParam();
    UndoVolume v;
    std::string path = c.on_directory ? fs::canonical(v.workspace.dir).string() : v.workspace.path("k.undo");
    RunResult run = v.traced({"-qq", "-o", "/dev/null", "-P", path, "-e", "trace=" + c.call, "-e",
                              "inject=" + c.call + ":" + c.result},
                             {"--undo-file", "k.undo", "tree.img"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::undo_cannot_write_format, "k.undo", std::strerror(c.reason))))
        << visible(run.out);
    v.expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Tessel, UndoFileFailure,
    testing::Values(UndoFileFault{"DiskFull", "write", "error=ENOSPC", false, ENOSPC},
                    UndoFileFault{"WriteOfNoBytes", "write", "retval=0", false, ENOSPC},
                    UndoFileFault{"FlushFails", "fsync", "error=EIO", false, EIO},
                    UndoFileFault{"FlushOfItsDirectoryFails", "fsync", "error=EIO", true, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// The image opens for reading only, as for a user who may only read it.
TEST(UndoProcess, AVolumeThatIsWriteProtectedGetsNoUndoFile)
{
    UndoVolume v;
    RunResult run = v.traced({"-qq", "-o", "/dev/null", "-P", v.image, "-e", "trace=openat", "-e",
                              "inject=openat:error=EACCES:when=1"},
                             {"--undo-file", "k.undo", v.image});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::disk_error_heading) + on_screen(tessel::write_protected_text)))
        << visible(run.out);
    v.expect_untouched();
}

TEST(UndoProcess, AFailedFlushOfTheSectorsWrittenBackIsAWriteFaultNotComplete)
{
    UndoVolume v;
    ASSERT_EQ(v.run({"--undo-file", "k.undo", "tree.img"}).status, 0);
    RunResult run = v.traced({"-qq", "-o", "/dev/null", "-P", v.image, "-e", "trace=fsync", "-e", "inject=fsync:error=EIO"},
                             {"--undo", "k.undo"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(visible(run.out), visible(on_screen(tessel::disk_error_heading) + on_screen(tessel::other_error_format, 10)));
}

TEST(UndoProcess, ReplayRefusesAMissingFileByName)
{
    UndoVolume v;
    auto result = v.run({"--undo", "none.undo"});
    EXPECT_EQ(visible(result.out), visible("\r\n\r\n Cannot read undo file none.undo \r\n"));
    EXPECT_EQ(result.status, 1);
}

// A file longer than any undo file of its volume is refused at once, never read into memory:
// endless zeros, a sound file run on into a hole of gigabytes, a sound file and then a pipe
// without end.
struct LongFileCase {
    const char* name;
    const char* command;  // run in the workspace after tree.undo is made; $0 is tessel
    const char* shown_name;
};

class TooLongUndoFile : public testing::TestWithParam<LongFileCase> {};

TEST_P(TooLongUndoFile, IsRefusedAsDamagedWithNothingWritten)
{
    UndoVolume v;
    ASSERT_EQ(v.run({"--undo-file", "tree.undo", "tree.img"}).status, 0);
    std::string repacked = read_file(v.image);
#if defined(__SANITIZE_ADDRESS__)
    std::string limit;  // the sanitizer's shadow memory does not fit an address space limit
#else
    std::string limit = "ulimit -v 65536 && ";
#endif
    RunOptions options = v.workspace.options({"-c", limit + GetParam().command, program_path("tessel")});
    RunResult result = run_program("/bin/sh", options);
    EXPECT_EQ(visible(result.out), visible(on_screen(tessel::undo_damaged_format, GetParam().shown_name)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(v.image) == repacked, true);
}

INSTANTIATE_TEST_SUITE_P(Tessel, TooLongUndoFile, testing::Values(
    LongFileCase{"EndlessZeros", "exec \"$0\" --undo /dev/zero", "/dev/zero"},
    LongFileCase{"SoundFileRunOnIntoAHole",
                 "cp tree.undo long.undo && truncate -s 3G long.undo && exec \"$0\" --undo long.undo",
                 "long.undo"},
    LongFileCase{"SoundFileThenAnEndlessPipe", "cat tree.undo /dev/zero | exec \"$0\" --undo /dev/stdin",
                 "/dev/stdin"}),
    [](const testing::TestParamInfo<LongFileCase>& info) { return std::string(info.param.name); });

// Killed as it enters its k-th write to the image, for every k: the undo file was whole and on
// disk before the first.
TEST(UndoProcess, GivesBackTheImageAfterARunKilledAtAnyWrite)
{
    UndoVolume v;
    unsigned writes = 0;
    for (unsigned k = 1;; ++k) {
        SCOPED_TRACE("killed at write " + std::to_string(k));
        save_image(tree_with_gaps(), v.image);
        fs::remove(v.workspace.path("k.undo"));
        RunResult killed = v.traced({"-f", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                                     "inject=pwrite64:signal=KILL:when=" + std::to_string(k)},
                                    {"--undo-file", "k.undo", "tree.img"});
        if (killed.status == 0)
            break;  // k is past the last write: the run completed
        ++writes;
        auto undone = v.run({"--undo", "k.undo"});
        EXPECT_EQ(undone.status, 0) << visible(undone.out);
        EXPECT_EQ(read_file(v.image) == v.original, true);
        ASSERT_LT(k, 50u);
    }
    // Root before ONE, ONE's two clusters before DEEP, DEEP, ONE, root before TWO, TWO, root.
    EXPECT_EQ(writes, 1 + 2 + 1 + 2 + 1 + 1 + 1u);
}

}  // namespace
