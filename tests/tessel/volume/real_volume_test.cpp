// tessel as a process on volumes that mkfs.fat and mtools made: floppies from 360 KB to 2.88 MB,
// hard-disk images of every cluster size up to 8 KB and a partitioned 10 MB one, with files,
// long names, nested, hidden and removed directories and deleted entries. Afterwards the volume checks clean, lists the same, holds
// the same file contents, every directory is compact, and only directory sectors changed. A
// signal at any write ends the run with the volume as sound.
#include "support/fat_image.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"
#include "support/tool_volume.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::tool_path;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::visible;
using tessel_test::on_screen;

using Volume = testing_support::ToolVolume;
using Workspace = testing_support::VolumeWorkspace;
using testing_support::content;
using testing_support::DirectoryRegion;
using testing_support::directories;
using testing_support::first_stray_slot;
using testing_support::format;
using testing_support::listing;
using testing_support::populate;
using testing_support::region_bytes;
using testing_support::SoundVolume;
using testing_support::sound_volume;
using testing_support::expect_sound;

class RealVolume : public testing::TestWithParam<Volume> {};

TEST_P(RealVolume, RepackKeepsEveryEntryAndFileAndChangesOnlyDirectories)
{
    const Volume& v = GetParam();
    Workspace w;
    ASSERT_NO_FATAL_FAILURE(format(w, v));
    ASSERT_NO_FATAL_FAILURE(populate(w));
    testing_support::VolumeBefore before = testing_support::volume_before(w);
    ASSERT_EQ(directories(before.image, w.base).size(), testing_support::populated_directories);
    ASSERT_GT(testing_support::directories_with_gaps(before.image, w.base), 3u) << "the volume should have gaps to close";

    RunResult run = run_program(testing_support::program_path("tessel"), w.options({w.letter}));

    EXPECT_EQ(run.status, 0) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::root_complete))) << visible(run.out);
    testing_support::expect_repacked(w, before);
}

INSTANTIATE_TEST_SUITE_P(Volumes, RealVolume,
                         testing::Values(Volume{"Floppy360K", 360, false}, Volume{"Floppy720K", 720, false},
                                         Volume{"Floppy1200K", 1200, false}, Volume{"Floppy1440K", 1440, false},
                                         Volume{"Floppy2880K", 2880, false}, Volume{"HardDisk10M", 10240, true},
                                         // About 1,000 clusters each. For clusters of 16 KB mkfs.fat aligns
                                         // the data area with a FAT larger than tessel takes.
                                         Volume{"ClustersOf512Bytes", 512, false, 1},
                                         Volume{"ClustersOf1K", 1024, false, 2},
                                         Volume{"ClustersOf2K", 2048, false, 4},
                                         Volume{"ClustersOf4K", 4096, false, 8},
                                         Volume{"ClustersOf8K", 8192, false, 16}),
                         [](const testing::TestParamInfo<Volume>& info) { return info.param.name; });

TEST(WriteProtectedVolume, IsReportedAndLeftUnchanged)
{
    Volume v{"Floppy360K", 360, false};
    Workspace w;
    ASSERT_NO_FATAL_FAILURE(format(w, v));
    ASSERT_NO_FATAL_FAILURE(populate(w));
    std::string before = testing_support::read_file(w.image);
    ::chmod(w.image.c_str(), 0444);
    ::chmod(w.dir.c_str(), 0755);
    ::chmod((w.dir + "/mtoolsrc").c_str(), 0644);
    // Root may write to a read-only file: the run is then made as an unprivileged user, with a
    // copy of the program that user can surely reach.
    std::string program = w.dir + "/tessel";
    fs::copy_file(testing_support::program_path("tessel"), program);
    ::chmod(program.c_str(), 0755);
    RunOptions options = w.options({w.letter});
    if (::geteuid() == 0) {
        options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", program, w.letter};
        program = tool_path("setpriv");
    }

    RunResult run = run_program(program, options);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::root_heading) + on_screen(tessel::disk_error_heading) +
                                  on_screen(tessel::write_protected_text) + on_screen(tessel::write_undone)))
        << visible(run.out);
    EXPECT_EQ(testing_support::read_file(w.image), before);
}

// tessel under strace; the sanitizers' leak check cannot run in a traced process.
RunResult traced_run(const Workspace& w, std::vector<std::string> args)
{
    RunOptions options = w.options(std::move(args));
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return run_program(tool_path("strace"), options);
}

// The volume's pwrite calls in a whole run, under strace on a copy of the image.
unsigned count_volume_writes(const Workspace& w, const std::string& tessel)
{
    std::string original = testing_support::read_file(w.image);
    RunResult traced = traced_run(w, {"-qq", "-o", w.dir + "/writes", "-e", "trace=pwrite64", tessel, w.letter});
    EXPECT_EQ(traced.status, 0) << traced.err;
    testing_support::write_file(w.image, original);
    std::string trace = testing_support::read_file(w.dir + "/writes");
    unsigned writes = 0;
    for (std::size_t at = trace.find("pwrite64("); at != std::string::npos; at = trace.find("pwrite64(", at + 1))
        ++writes;
    return writes;
}

// A 1.44 MB floppy, populated: MANY spans three one-sector clusters whose entries move across
// them, and the root and DOCS hold long names.
struct PopulatedFloppy {
    Workspace w;
    std::string original;
    SoundVolume before;
    std::string tessel = testing_support::program_path("tessel");

    void make(void (*fill)(const Workspace&) = populate)
    {
        ASSERT_NO_FATAL_FAILURE(format(w, Volume{"Floppy1440K", 1440, false}));
        ASSERT_NO_FATAL_FAILURE(fill(w));
        original = testing_support::read_file(w.image);
        before = sound_volume(w);
    }
    RunResult injected(const std::string& inject, std::vector<std::string> args = {})
    {
        testing_support::write_file(w.image, original);
        std::vector<std::string> line{"-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e", inject, tessel};
        line.insert(line.end(), args.begin(), args.end());
        line.push_back(w.letter);
        return traced_run(w, line);
    }
};

// strace sends the signal as the k-th write begins; the run goes on to the end of that directory.
TEST(SignalledVolume, ChecksCleanAndListsAndHoldsTheSameWhicheverWriteTheSignalComesAt)
{
    PopulatedFloppy v;
    ASSERT_NO_FATAL_FAILURE(v.make());
    unsigned writes = count_volume_writes(v.w, v.tessel);
    ASSERT_GT(writes, 10u);

    for (auto [name, number] : {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGUSR1", SIGUSR1}}) {
        for (unsigned k = 1; k <= writes; ++k) {
            std::string tag = std::string(name) + "-" + std::to_string(k);
            SCOPED_TRACE(tag);
            RunResult run = v.injected("inject=pwrite64:signal=" + std::string(name) + ":when=" + std::to_string(k));
            EXPECT_EQ(run.status, 128 + number) << run.err;
            EXPECT_TRUE(run.out.ends_with(on_screen(tessel::interrupted))) << visible(run.out);
            expect_sound(v.w, v.before, tag);
        }
    }
}

// strace fails the k-th write; the directory being written is put back.
TEST(FailedWriteVolume, ChecksCleanAndListsAndHoldsTheSameWhicheverWriteFails)
{
    PopulatedFloppy v;
    ASSERT_NO_FATAL_FAILURE(v.make());
    unsigned writes = count_volume_writes(v.w, v.tessel);
    ASSERT_GT(writes, 10u);

    for (const char* error : {"EIO", "ENOSPC"}) {
        for (unsigned k = 1; k <= writes; ++k) {
            std::string tag = std::string(error) + "-" + std::to_string(k);
            SCOPED_TRACE(tag);
            RunResult run = v.injected("inject=pwrite64:error=" + std::string(error) + ":when=" + std::to_string(k));
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_TRUE(run.out.ends_with(on_screen(tessel::disk_error_heading) + "\r\n\r\n Error type 10 check DOS manual \r\n\r\n" +
                                          on_screen(tessel::write_undone)))
                << visible(run.out);
            expect_sound(v.w, v.before, tag);
        }
    }
}

// When every write fails from one on, a directory whose first cluster was written cannot be
// put back: the message names the undo file. One that fails at its first write leaves nothing
// to put back. Either way, playing the undo file back gives the volume as it was.
TEST(FailedWriteVolume, ThatCannotBePutBackNamesTheUndoFileWhichMendsIt)
{
    PopulatedFloppy v;
    ASSERT_NO_FATAL_FAILURE(v.make());
    unsigned writes = count_volume_writes(v.w, v.tessel);
    std::string undo = v.w.dir + "/run.undo";
    std::string named = on_screen("\n The directory being written could not be put back \n"
                                  "     Mend the disk with tessel --undo " + undo + " or with fsck.fat ");
    unsigned not_put_back = 0;
    for (unsigned k = 1; k <= writes; ++k) {
        SCOPED_TRACE("every write from " + std::to_string(k));
        ::unlink(undo.c_str());
        RunResult run = v.injected("inject=pwrite64:error=EIO:when=" + std::to_string(k) + "+", {"--undo-file", undo});
        EXPECT_EQ(run.status, 1) << run.err;
        not_put_back += run.out.ends_with(named);
        EXPECT_TRUE(run.out.ends_with(named) || run.out.ends_with(on_screen(tessel::write_undone))) << visible(run.out);
        RunResult undone = run_program(v.tessel, v.w.options({"--undo", undo}));
        EXPECT_EQ(undone.status, 0) << visible(undone.out);
        EXPECT_TRUE(testing_support::read_file(v.w.image) == v.original) << "the volume differs after the undo";
    }
    // At least the writes of MANY's second and third clusters.
    EXPECT_GE(not_put_back, 2u);
}

// A small tmpfs of the test's own, unmounted when the test ends; mounting needs root.
struct SmallTmpfs {
    std::string dir;
    bool mounted = false;
    explicit SmallTmpfs(std::string at) : dir(std::move(at))
    {
        fs::create_directory(dir);
        mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted)
            ::umount2(dir.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
};

// The image with every page of zeros left a hole, as a sparse copy makes it.
void write_sparse(const std::string& path, const std::string& image)
{
    constexpr std::size_t page = 4096;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(image.size())), 0);
    for (std::size_t at = 0; at < image.size(); at += page) {
        std::string_view block = std::string_view(image).substr(at, page);
        if (block.find_first_not_of('\0') == std::string_view::npos)
            continue;
        ASSERT_EQ(::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)), static_cast<ssize_t>(block.size()));
    }
    ::close(fd);
}

// Fills the file system that holds dir until a write fails for want of space.
void fill_up(const std::string& dir)
{
    int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// Deleted entries, one with a long name, before the root's only subdirectory: the root's first
// write, before the descent, already moves entries.
void populate_gaps_before_a_subdirectory(const Workspace& w)
{
    testing_support::write_file(w.dir + "/F1.TXT", content(1));
    testing_support::write_file(w.dir + "/A long file name of the root.txt", content(2));
    w.mtools("mcopy", {"F1.TXT", "A long file name of the root.txt", w.on_drive("/")});
    w.mtools("mmd", {w.on_drive("/SUB")});
    w.mtools("mcopy", {"F1.TXT", "A long file name of the root.txt", w.on_drive("/SUB")});
    w.mtools("mdel", {w.on_drive("/F1.TXT"), w.on_drive("/A long file name of the root.txt")});
}

// On a full disk the root's first write lands up to the first page of zeros the sparse image
// left unallocated and then fails: what landed is put back, the disk unchanged.
TEST(FullDiskVolume, PutsBackThePartOfTheWriteThatLandedAndLeavesTheVolumeAsItWas)
{
    PopulatedFloppy v;
    ASSERT_NO_FATAL_FAILURE(v.make(populate_gaps_before_a_subdirectory));
    SmallTmpfs full(v.w.dir + "/full");
    if (!full.mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root: " << std::strerror(errno);
    std::string image = full.dir + "/volume.img";
    ASSERT_NO_FATAL_FAILURE(write_sparse(image, v.original));
    ASSERT_NO_FATAL_FAILURE(fill_up(full.dir));

    RunResult run = run_program(v.tessel, v.w.options({image}));

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::root_heading) + on_screen(tessel::disk_error_heading) +
                                  "\r\n\r\n Error type 10 check DOS manual \r\n\r\n" + on_screen(tessel::write_undone)))
        << visible(run.out);
    std::string after = testing_support::read_file(image);
    EXPECT_TRUE(after == v.original) << "the volume changed";
    testing_support::write_file(v.w.image, after);
    expect_sound(v.w, v.before, "full");
}


// A tree with long directory names and gaps in every directory. Nothing is removed before the
// directories are made, so the walk from the root meets them in the order of `tree_order`.
void populate_selection_tree(const Workspace& w)
{
    for (int n = 1; n <= 3; ++n)
        testing_support::write_file(w.dir + "/F" + std::to_string(n) + ".TXT", content(n));
    w.mtools("mmd", {w.on_drive("/Long Directory Name"), w.on_drive("/PLAIN"),
                     w.on_drive("/Long Directory Name/SUB1"), w.on_drive("/Long Directory Name/Another Deep One"),
                     w.on_drive("/PLAIN/INNER")});
    for (const char* dir : {"/", "/Long Directory Name", "/PLAIN", "/Long Directory Name/SUB1",
                            "/Long Directory Name/Another Deep One", "/PLAIN/INNER"}) {
        w.mtools("mcopy", {"F1.TXT", "F2.TXT", "F3.TXT", w.on_drive(dir)});
        std::string in = std::string(dir) == "/" ? "" : dir;
        w.mtools("mdel", {w.on_drive(in + "/F1.TXT")});
    }
}

struct SelectionCase {
    const char* name;
    std::vector<std::string> options;
    std::set<std::size_t> written;  // indexes into the walk order: root, LONGDI~1, PLAIN, SUB1, ANOTHE~1, INNER
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

// On the volume w holds, of directory_count directories: only the chosen directories changed,
// each of them compact, the volume listing as before.
void expect_only_chosen_written(const SelectionCase& c, const Workspace& w, std::size_t directory_count,
                                std::vector<std::string> args)
{
    std::string before = testing_support::read_file(w.image);
    std::string listed_before = listing(w);
    std::vector<DirectoryRegion> dirs = directories(before, 0);
    ASSERT_EQ(dirs.size(), directory_count);

    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(w.letter);
    RunResult run = run_program(testing_support::program_path("tessel"), w.options(args));

    EXPECT_EQ(run.status, 0) << visible(run.out);
    std::string after = testing_support::read_file(w.image);
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        std::string old_bytes = region_bytes(before, dirs[d]);
        std::string new_bytes = region_bytes(after, dirs[d]);
        ASSERT_GT(first_stray_slot(old_bytes, dirs[d].first_slot), 0) << "directory " << d << " needs a gap";
        if (c.written.contains(d))
            EXPECT_EQ(first_stray_slot(new_bytes, dirs[d].first_slot), -1) << "directory " << d;
        else
            EXPECT_EQ(new_bytes, old_bytes) << "directory " << d;
    }
    EXPECT_EQ(listing(w), listed_before);
    RunResult fsck = w.tool_run("fsck.fat", {"-n", w.image});
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
}

const SelectionCase selection_cases[] = {
    {"None", {}, {0, 1, 2, 3, 4, 5}},
    {"OnlyByLongNameInAnyCase", {"--only", "/long directory NAME"}, {1}},
    {"BelowByShortName", {"--below", "\\LONGDI~1"}, {1, 3, 4}},
    {"OnlyTwiceAndTheRoot", {"--only=/PLAIN/inner", "--only", "\\", "--only", "/Long Directory Name/Another Deep One"},
     {0, 4, 5}},
    {"SkipBelowAndSkipTheRoot", {"--skip-below", "/Long Directory Name", "--skip", "/"}, {2, 5}},
    {"BelowWithASkipInside", {"--below", "/", "--skip", "/PLAIN/INNER"}, {0, 1, 2, 3, 4}},
};

class SelectedDirectories : public testing::TestWithParam<SelectionCase> {};

void expect_only_chosen_written(const SelectionCase& c, const Volume& v, std::vector<std::string> args)
{
    Workspace w;
    ASSERT_NO_FATAL_FAILURE(format(w, v));
    ASSERT_NO_FATAL_FAILURE(populate_selection_tree(w));
    expect_only_chosen_written(c, w, 6, std::move(args));
}

TEST_P(SelectedDirectories, AreTheOnlyOnesWritten)
{
    expect_only_chosen_written(GetParam(), Volume{"Floppy1440K", 1440, false}, {});
}

INSTANTIATE_TEST_SUITE_P(Options, SelectedDirectories, testing::ValuesIn(selection_cases),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// The same choices on FAT32, whose root is a cluster chain of its own.
class SelectedFat32Directories : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectedFat32Directories, AreTheOnlyOnesWritten)
{
    Volume fat32{.name = "Fat32", .kilobytes = 34000, .sectors_per_cluster = 1, .fat_bits = 32};
    expect_only_chosen_written(GetParam(), fat32, {"--any-fat"});
}

INSTANTIATE_TEST_SUITE_P(Options, SelectedFat32Directories, testing::ValuesIn(selection_cases),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// Names beyond ASCII, made by mtools in a UTF-8 locale: long names as UTF-16, short names in
// code page 850, its default. The directories as found from the root down, level by level:
// root, ÜNÏCØD~1, ÄBC (a short name alone), é (stored as 0x90, shown in lower case), õy (its
// 0xE5 stored as 0x05), and the Greek one inside the first, its short name "_____".
void populate_unicode_tree(const Workspace& w)
{
    auto utf8_mtools = [&](const std::string& name, std::vector<std::string> args) {
        RunOptions options = w.options(args);
        options.env.emplace_back("LC_ALL", "C.UTF-8");
        RunResult r = run_program(tool_path(name), options);
        ASSERT_EQ(r.status, 0) << name << " " << testing::PrintToString(args) << ": " << r.err;
    };
    for (int n = 1; n <= 3; ++n)
        testing_support::write_file(w.dir + "/F" + std::to_string(n) + ".TXT", content(n));
    const std::vector<std::string> tree = {"/Ünïcødé Dir", "/Ünïcødé Dir/ΣΟΦΊΑ", "/ÄBC", "/é", "/õy"};
    for (const std::string& dir : tree)
        ASSERT_NO_FATAL_FAILURE(utf8_mtools("mmd", {w.on_drive(dir)}));
    for (const std::string& dir : tree) {
        ASSERT_NO_FATAL_FAILURE(utf8_mtools("mcopy", {"F1.TXT", "F2.TXT", "F3.TXT", w.on_drive(dir)}));
        ASSERT_NO_FATAL_FAILURE(utf8_mtools("mdel", {w.on_drive(dir + "/F1.TXT")}));
    }
    w.mtools("mcopy", {"F1.TXT", w.on_drive("/")});
    w.mtools("mcopy", {"F2.TXT", w.on_drive("/")});
    w.mtools("mdel", {w.on_drive("/F1.TXT")});
}

const SelectionCase unicode_selection_cases[] = {
    {"LongNameUpperCased", {"--only", "/ÜNÏCØDÉ DIR"}, {1}},
    {"ShortNameLowerCased", {"--only", "/ünïcød~1"}, {1}},
    {"GreekLongNameBelowIt", {"--only", "/ünïcødé dir/σοφία"}, {5}},
    {"BelowByLongName", {"--below", "\\Ünïcødé Dir"}, {1, 5}},
    {"ShortNamesAlone", {"--only", "/äbc", "--only", "/É"}, {2, 3}},
    {"LeadingE5InEitherCase", {"--only", "/ÕY", "--only", "/õy"}, {4}},
    {"SkipsByShortNames", {"--skip", "/ÜNÏCØD~1/_____", "--skip", "/é"}, {0, 1, 2, 4}},
};

class SelectedUnicodeDirectories : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectedUnicodeDirectories, AreTheOnlyOnesWritten)
{
    Workspace w;
    ASSERT_NO_FATAL_FAILURE(format(w, Volume{"Floppy1440K", 1440, false}));
    ASSERT_NO_FATAL_FAILURE(populate_unicode_tree(w));
    expect_only_chosen_written(GetParam(), w, 6, {});
}

INSTANTIATE_TEST_SUITE_P(Options, SelectedUnicodeDirectories, testing::ValuesIn(unicode_selection_cases),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(SelectedDirectories, ThatDoNotExistAreRefusedWithNothingWritten)
{
    for (const char* missing : {"/NOPE", "/PLAIN/Long Directory Name", "/PLAIN/INNER/DEEPER"}) {
        Workspace w;
        ASSERT_NO_FATAL_FAILURE(format(w, Volume{"Floppy1440K", 1440, false}));
        ASSERT_NO_FATAL_FAILURE(populate_selection_tree(w));
        std::string before = testing_support::read_file(w.image);
        RunResult run = run_program(testing_support::program_path("tessel"),
                                    w.options({"--below", "/PLAIN", "--skip", missing, w.letter}));
        EXPECT_EQ(run.status, 1) << missing;
        EXPECT_NE(run.out.find("does not exist"), std::string::npos) << visible(run.out);
        EXPECT_EQ(testing_support::read_file(w.image), before) << missing;
    }
}

TEST(SelectedDirectories, AreAllACheckLooksAt)
{
    Workspace w;
    ASSERT_NO_FATAL_FAILURE(format(w, Volume{"Floppy1440K", 1440, false}));
    ASSERT_NO_FATAL_FAILURE(populate_selection_tree(w));
    std::string before = testing_support::read_file(w.image);
    RunResult run = run_program(testing_support::program_path("tessel"),
                                w.options({"--check", "--below", "/plain", w.letter}));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("\\PLAIN\\INNER :"), std::string::npos) << visible(run.out);
    EXPECT_NE(run.out.find("2 of 2 directories"), std::string::npos) << visible(run.out);
    EXPECT_EQ(testing_support::read_file(w.image), before);
}

}  // namespace
