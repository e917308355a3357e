// The undo file as a process: a run with one shows the same screen as a run without, and
// `--undo` then gives back the image byte for byte, also after the run was killed at any of its
// writes; an existing file and the volume itself are never written over.
#include "tessel_process.h"
#include "support/tessel_screen_text.h"
#include "support/tools.h"
#include "tessel/texts.h"

#include "support/fat_image.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

using testing_support::Workspace;
using testing_support::visible;
using tessel_test::on_screen;
using namespace testing_support;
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

struct UndoVolume {
    Workspace workspace;
    std::string image = workspace.path("tree.img");
    std::string original;
    UndoVolume()
    {
        save_image(tree_with_gaps(), image);
        original = read_file(image);
    }
    RunResult run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) const
    {
        RunOptions options = workspace.options(std::move(args));
        options.env.insert(options.env.end(), env.begin(), env.end());
        return run_program(program_path("tessel"), options);
    }
};

struct ReplayCase {
    const char* name;
    std::vector<std::string> volume_words;  // given to --undo after the file
    bool moved;                              // the image was renamed after the run
};

class UndoReplay : public testing::TestWithParam<ReplayCase> {};

TEST_P(UndoReplay, GivesBackTheImageByteForByte)
{
    UndoVolume v;
    save_image(tree_with_gaps(), v.workspace.path("plain.img"));
    auto plain = v.run({"plain.img"});
    auto recorded = v.run({"--undo-file", "tree.undo", "tree.img"});
    EXPECT_EQ(recorded.status, 0);
    // The screen is the plain run's, the image named aside.
    EXPECT_EQ(visible(recorded.out), visible(plain.out));
    ASSERT_NE(read_file(v.image), v.original);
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
                                         ReplayCase{"OnTheImageNamedAfterIt", {"moved.img"}, true}),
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
                                 std::regex("tree\\.img-[0-9]{8}T[0-9]{6}Z\\.tessel-undo")))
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
    std::string strace = testing_support::tool_path("strace");
    unsigned writes = 0;
    for (unsigned k = 1;; ++k) {
        SCOPED_TRACE("killed at write " + std::to_string(k));
        save_image(tree_with_gaps(), v.image);
        fs::remove(v.workspace.path("k.undo"));
        // The sanitizers' leak check cannot run in a traced process.
        const char* asan = std::getenv("ASAN_OPTIONS");
        RunOptions options = v.workspace.options(
            {"-f", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
             "inject=pwrite64:signal=KILL:when=" + std::to_string(k), program_path("tessel"),
             "--undo-file", "k.undo", "tree.img"});
        options.env.emplace_back("ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
        RunResult killed = run_program(strace, options);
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
