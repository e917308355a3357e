// The command line as a process: a path names an image as a whole volume and is never taken for
// a drive letter; options stand anywhere; --check reports and writes nothing, also on a
// write-protected device.
#include "tessel_process.h"
#include "support/tessel_screen_text.h"
#include "support/tools.h"
#include "tessel/texts.h"

#include "support/fat_image.h"
#include "tessel/help_text.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <csignal>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::Workspace;
using testing_support::visible;
using namespace testing_support;

const std::string usage = "Usage : tessel [drive],or drive not there";

// A wrong option's lines on standard error, from the program's texts.
std::string named(const char* format, const char* word)
{
    return tessel_test::on_screen(format, word) + tessel_test::on_screen(tessel::try_help_text);
}

// Gaps in the root and in both levels of subdirectories.
FatImage tree_with_gaps()
{
    FatImage image = make_fat_image();
    set_root_slots(image, {file_slot("P"), deleted_slot("X1"), dir_slot("ONE", 2), deleted_slot("X2"),
                           file_slot("Q")});
    make_directory(image, {2}, 0, {deleted_slot("X3"), file_slot("B"), dir_slot("TWO", 3)});
    make_directory(image, {3}, 2, {file_slot("C")});
    return image;
}

// The tree already compact.
FatImage compact_tree()
{
    FatImage image = make_fat_image();
    set_root_slots(image, {file_slot("P"), dir_slot("ONE", 2), file_slot("Q"), deleted_slot("X")});
    make_directory(image, {2}, 0, {file_slot("B")});
    return image;
}

// A long-name set before its entry, the set carrying the checksum of `other` instead, as a tool
// that renamed the entry and not its set leaves it.
std::vector<Slot> with_long_name(std::string_view long_name, const Slot& entry, const Slot& other)
{
    std::vector<Slot> slots = long_name_slots(long_name, other);
    slots.push_back(entry);
    return slots;
}

std::vector<Slot> with_long_name(std::string_view long_name, const Slot& entry)
{
    return with_long_name(long_name, entry, entry);
}

std::vector<Slot> joined(std::initializer_list<std::vector<Slot>> parts)
{
    std::vector<Slot> slots;
    for (const std::vector<Slot>& part : parts)
        slots.insert(slots.end(), part.begin(), part.end());
    return slots;
}

// Long names whose sets all match, one of them in three slots.
FatImage matching_long_names()
{
    FatImage image = make_fat_image();
    set_root_slots(image, joined({with_long_name("The yearly report.txt", file_slot("THEYEA~1.TXT")),
                                  with_long_name("Long directory", dir_slot("LONGDI~1", 2)),
                                  with_long_name("A name of twenty-seven chars", file_slot("ANAMEO~1"))}));
    make_directory(image, {2}, 0, with_long_name("Inner file.txt", file_slot("INNERF~1.TXT")));
    return image;
}

// A mismatched set in the root, which is compact, and one in ONE, which has a gap.
FatImage mismatched_long_names()
{
    FatImage image = make_fat_image();
    set_root_slots(image, joined({with_long_name("The yearly report.txt", file_slot("REPORT.TXT"), file_slot("THEYEA~1.TXT")),
                                  {dir_slot("ONE", 2)},
                                  with_long_name("Kept.txt", file_slot("KEPT.TXT"))}));
    make_directory(image, {2}, 0,
                   joined({{deleted_slot("X")}, with_long_name("Inner file.txt", file_slot("INNER.TXT"), file_slot("B"))}));
    return image;
}

// A mismatched set of one slot in the root's first slot, before its entry.
FatImage mismatched_long_name_first()
{
    FatImage image = make_fat_image();
    set_root_slots(image, with_long_name("Notes.txt", file_slot("NOTES.TXT"), file_slot("OTHER.TXT")));
    return image;
}

// Long-name slots of a deleted file whose short entry alone was marked, behind a gap: the gap
// closing moves them, and they still belong to no entry.
FatImage long_name_of_no_entry()
{
    FatImage image = make_fat_image();
    Slot gone = deleted_slot("GONE.TXT");
    set_root_slots(image, joined({{file_slot("P"), deleted_slot("X")}, long_name_slots("Gone.txt", gone), {gone}}));
    return image;
}

// ONE's chain runs into the cluster of the file F.
FatImage cross_linked_tree()
{
    FatImage image = make_fat_image();
    set_root_slots(image, {deleted_slot("X"), dir_slot("ONE", 2), file_slot("F", attr_archive, 3, 5)});
    make_directory(image, {2, 3}, 0, {file_slot("B")});
    return image;
}

// BIG fills the 32 KB directory buffer: 32 clusters of 1 KB.
FatImage too_large_tree()
{
    FatImage image = make_fat_image();
    testing_support::Chain chain;
    for (std::uint16_t c = 2; c < 34; ++c)
        chain.push_back(c);
    set_root_slots(image, {deleted_slot("X"), file_slot("P"), dir_slot("BIG", 2)});
    make_directory(image, chain, 0, {file_slot("B")});
    return image;
}

struct Volumes {
    Workspace workspace;
    std::string image = workspace.path("tree.img");
    std::string copy = workspace.path("copy.img");
    explicit Volumes(const FatImage& tree = tree_with_gaps())
    {
        save_image(tree, image);
        save_image(tree, copy);
        workspace.drive_table("drive a: file=\"" + copy + "\"\n");
    }
};

TEST(ImagePath, IsRepackedAsTheDriveThatNamesItWouldBe)
{
    Volumes v;
    std::string before = read_file(v.image);
    auto by_path = tessel_test::run_tessel(v.workspace, {"tree.img"});
    auto by_letter = tessel_test::run_tessel(v.workspace, {"a:"});
    EXPECT_EQ(by_path.status, 0);
    EXPECT_EQ(visible(by_path.out), visible(by_letter.out));
    EXPECT_EQ(read_file(v.image), read_file(v.copy));
    EXPECT_NE(read_file(v.image), before);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // after the title screen
    std::string err = "";
};

class CommandLineRefusal : public testing::TestWithParam<RefusalCase> {};

// Nothing is written anywhere: neither the image named nor drive A:, whose letter the word
// begins with.
TEST_P(CommandLineRefusal, EndsWithStatusOneAndWritesNothing)
{
    Volumes v;
    std::filesystem::create_directory(v.workspace.path("folder.img"));
    std::string before = read_file(v.image);
    auto result = tessel_test::run_tessel(v.workspace, GetParam().args);
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + GetParam().message));
    EXPECT_EQ(visible(result.err), visible(GetParam().err));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(v.image), before);
    EXPECT_EQ(read_file(v.copy), before);
}

INSTANTIATE_TEST_SUITE_P(
    Tessel, CommandLineRefusal,
    testing::Values(
        RefusalCase{"MissingImage", {"archive-copy.img"},
                    "\r\n Cannot open archive-copy.img : No such file or directory \r\n"},
        RefusalCase{"Directory", {"folder.img"}, "\r\n Cannot open folder.img : not an image file or a block device \r\n"},
        // The wrong option is named on standard error below the usage line, the first of several.
        RefusalCase{"UnknownOption", {"tree.img", "--bogus", "--worse"}, usage,
                    "tessel: unrecognized option '--bogus'\r\nTry 'tessel --help' for more information.\r\n"},
        RefusalCase{"UnknownOptionWithAValue", {"--bogus=1", "tree.img"}, usage,
                    named(tessel::unrecognized_option_format, "--bogus=1")},
        RefusalCase{"ShortUnknownOption", {"-xy", "a:"}, usage, named(tessel::invalid_option_format, "x")},
        RefusalCase{"LoneDash", {"-", "tree.img"}, usage, named(tessel::unrecognized_option_format, "-")},
        RefusalCase{"UndoFileWithoutItsFile", {"tree.img", "--undo-file"}, usage,
                    named(tessel::option_needs_value_format, "--undo-file")},
        RefusalCase{"UndoFileWithAnEmptyName", {"--undo-file=", "tree.img"}, usage,
                    named(tessel::option_needs_value_format, "--undo-file")},
        RefusalCase{"OnlyWithoutItsDirectory", {"tree.img", "--only"}, usage,
                    named(tessel::option_needs_value_format, "--only")},
        RefusalCase{"CheckWithAValue", {"--check=yes", "tree.img"}, usage,
                    named(tessel::option_takes_no_value_format, "--check")},
        // Options that clash are each known: the usage line alone.
        RefusalCase{"CheckWithAnUndoFile", {"--check", "--undo-file", "u", "tree.img"}, usage},
        RefusalCase{"UndoWithCheck", {"--undo", "u", "--check"}, usage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImagePath, LockedByAnotherProgramIsRefusedByName)
{
    Volumes v;
    int fd = ::open(v.image.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto result = tessel_test::run_tessel(v.workspace, {"tree.img"});
    ::close(fd);
    EXPECT_EQ(visible(result.out),
              visible(tessel_test::title_screen + "\r\n Cannot open tree.img : locked by another program \r\n"));
    EXPECT_EQ(result.status, 1);
}

TEST(HelpAndVersion, AreShownWhereverTheyStandWithStatusZero)
{
    Volumes v;
    auto help = tessel_test::run_tessel(v.workspace, {"tree.img", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(visible(help.out), visible(std::string(tessel::help_text)));
    auto version = tessel_test::run_tessel(v.workspace, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tessel \\(dossuite\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << visible(version.out);
    EXPECT_EQ(read_file(v.image), read_file(v.copy));
}

const std::string check_heading = "\r\n\r\nChecking directories, nothing is written \r\n";

struct CheckCase {
    const char* name;
    FatImage (*tree)();
    std::string listing;
    int status;
};

class DryRun : public testing::TestWithParam<CheckCase> {};

TEST_P(DryRun, ListsTheDirectoriesWithGapsAndWritesNothing)
{
    Volumes v(GetParam().tree());
    std::string before = read_file(v.image);
    // The option stands after the path as well as before it.
    auto result = tessel_test::run_tessel(v.workspace, {"tree.img", "--check"});
    std::size_t heading = result.out.find("\r\n\r\nChecking");
    ASSERT_NE(heading, std::string::npos) << visible(result.out);
    EXPECT_EQ(visible(result.out.substr(heading)), visible(GetParam().listing));
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(read_file(v.image), before);
    EXPECT_EQ(visible(tessel_test::run_tessel(v.workspace, {"--check", "tree.img"}).out), visible(result.out));
}

INSTANTIATE_TEST_SUITE_P(
    Tessel, DryRun,
    testing::Values(
        CheckCase{"SomeWouldBeRepacked", tree_with_gaps,
                  check_heading + "\\ : 2 deleted slots before live entries\r\n"
                                  "\\ONE : 1 deleted slot before live entries\r\n"
                                  "2 of 3 directories would be repacked\r\n",
                  2},
        CheckCase{"AllCompact", compact_tree, check_heading + "All 2 directories are compact\r\n", 0},
        CheckCase{"LongNamesThatMatch", matching_long_names, check_heading + "All 2 directories are compact\r\n", 0},
        // Listed, and left to a file system check: the status counts only the gaps.
        CheckCase{"LongNamesThatDoNotMatch", mismatched_long_names,
                  check_heading + "\\ : long name checksum does not match REPORT.TXT\r\n"
                                  "\\ONE : 1 deleted slot before live entries\r\n"
                                  "\\ONE : long name checksum does not match INNER.TXT\r\n"
                                  "1 of 2 directories would be repacked\r\n",
                  2},
        CheckCase{"LongNameInTheFirstSlotThatDoesNotMatch", mismatched_long_name_first,
                  check_heading + "\\ : long name checksum does not match NOTES.TXT\r\n"
                                  "1 directory is compact\r\n",
                  0},
        CheckCase{"LongNameOfNoEntry", long_name_of_no_entry,
                  check_heading + "\\ : 1 deleted slot before live entries\r\n"
                                  "\\ : long-name slots that belong to no entry: 1\r\n"
                                  "1 of 1 directory would be repacked\r\n",
                  2},
        CheckCase{"TooLargeDirectory", too_large_tree,
                  check_heading + "\\ : 1 deleted slot before live entries\r\n"
                                  "\\BIG : To many files for anyone to control !! \r\n",
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DryRun, RefusesADamagedTreeWithStatusOne)
{
    Volumes v(cross_linked_tree());
    std::string before = read_file(v.image);
    auto result = tessel_test::run_tessel(v.workspace, {"--check", "tree.img"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.ends_with("I cannot repack this drive ")) << visible(result.out);
    EXPECT_EQ(result.out.find("Checking"), std::string::npos);
    EXPECT_EQ(read_file(v.image), before);
}

TEST(DryRun, WorksOnAWriteProtectedDevice)
{
    Volumes v;
    testing_support::RunOptions losetup;
    losetup.args = {"-r", "-f", "--show", v.image};
    auto attached = testing_support::run_program(testing_support::tool_path("losetup"), losetup);
    if (attached.status != 0 || attached.out.empty())
        GTEST_SKIP() << "no loop devices here";
    std::string device = attached.out.substr(0, attached.out.find('\n'));
    auto check = tessel_test::run_tessel(v.workspace, {"--check", device});
    auto repack = tessel_test::run_tessel(v.workspace, {device});
    testing_support::RunOptions detach;
    detach.args = {"-d", device};
    testing_support::run_program(testing_support::tool_path("losetup"), detach);
    EXPECT_EQ(check.status, 2) << visible(check.out);
    EXPECT_TRUE(check.out.ends_with("2 of 3 directories would be repacked\r\n")) << visible(check.out);
    // The same device refuses the repack's first write.
    EXPECT_EQ(repack.status, 1);
    EXPECT_TRUE(repack.out.ends_with("\r\n\r\n Attempt to write to protected disk\r\n"
                                     " The directory being written is as it was \r\n     The disk is consistent "))
        << visible(repack.out);
}

// Many directories, each with a gap, so that the screen text of the repack passes the console's
// buffer while directories are still to be written.
FatImage many_directories()
{
    FatImage image = make_fat_image(floppy_1440k());
    std::vector<Slot> root{deleted_slot("X")};
    std::uint16_t next = 2;
    for (int top = 0; top < 200; ++top) {
        std::uint16_t cluster = next++;
        root.push_back(dir_slot("D" + std::to_string(top), cluster));
        std::vector<Slot> below{deleted_slot("X")};
        for (int sub = 0; sub < 6; ++sub) {
            std::uint16_t inner = next++;
            below.push_back(dir_slot("S" + std::to_string(sub), inner));
            make_directory(image, {inner}, cluster, {deleted_slot("X"), file_slot("F")});
        }
        make_directory(image, {cluster}, 0, below);
    }
    set_root_slots(image, root);
    return image;
}

// A screen that cannot be written from the start refuses the run before its first write.
TEST(FailedScreen, FromTheStartLeavesTheVolumeAsItWas)
{
    for (const char* redirection : {">/dev/full", ">&-"}) {
        Volumes v;
        std::string original = read_file(v.image);
        RunResult failed = run_redirected(program_path("tessel"), redirection, v.workspace.options({"tree.img"}));
        EXPECT_EQ(failed.status, 1) << redirection;
        EXPECT_TRUE(read_file(v.image) == original) << redirection << ": the volume was written";
    }
}

// A screen that fails while the directories are written stops the run as a signal does: after
// the directory being written, so the volume is consistent and a later run finishes the work.
// Runs tessel with its screen in a pipe of one page whose reader leaves after `kept` bytes, so
// that the first part of the screen goes out and a later one fails with EPIPE (SIGPIPE ignored,
// as the program inherits it). Returns the exit status; standard error goes to `err_path`.
int run_with_screen_reader_leaving(const RunOptions& options, std::size_t kept, const std::string& err_path)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETPIPE_SZ, 4096) < 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        ::dup2(fds[1], STDOUT_FILENO);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        exec_program(program_path("tessel"), options);
    }
    ::close(fds[1]);
    char chunk[512];
    for (std::size_t got = 0; got < kept;) {
        ssize_t n = ::read(fds[0], chunk, std::min(sizeof chunk, kept - got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FailedScreen, EndsTheRunAfterTheDirectoryBeingWritten)
{
    Volumes v(many_directories());
    std::string original = read_file(v.image);
    RunResult clean = run_program(program_path("tessel"), v.workspace.options({"copy.img"}));
    ASSERT_EQ(clean.status, 0);
    ASSERT_GT(clean.out.size(), 96 * 1024u);
    std::string repacked = read_file(v.copy);

    std::string err = v.workspace.path("err.txt");
    EXPECT_EQ(run_with_screen_reader_leaving(v.workspace.options({"tree.img"}), 16 * 1024, err), 1);
    EXPECT_EQ(read_file(err), "tessel: write error: Broken pipe\n");
    std::string stopped = read_file(v.image);
    EXPECT_TRUE(stopped != original) << "no directory was written";
    EXPECT_TRUE(stopped != repacked) << "the run did not stop";

    RunResult resumed = run_program(program_path("tessel"), v.workspace.options({"tree.img"}));
    EXPECT_EQ(resumed.status, 0);
    EXPECT_TRUE(read_file(v.image) == repacked) << "the stopped run left a directory torn";
}

}  // namespace
