// `cmake --install` into a scratch DESTDIR (made by the fixture test install.stage): exactly the
// programs, their pages and the README land, and each installed program runs from there.
#include "installed_files.h"
#include "support/workspace.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testing_support::describe;
using testing_support::tool_path;
using install_testing::with_args;
using install_testing::files_below;
using install_testing::all_programs;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::visible;
using testing_support::write_file;

// The tree the fixture test install.stage installed.
std::string staged(const std::string& relative = "")
{
    // With no argument this gives the stage root itself with a trailing slash; otherwise relative
    // must be a path without a leading slash, such as "usr/bin/tessel".
    return std::string(SUITE_STAGE_DIR) + "/" + relative;
}

// Returns 0 when stat fails, so a missing file shows up as a mode mismatch in the caller's
// EXPECT_EQ and the remaining checks still run. stat follows symbolic links, so the mode is that
// of the target.
mode_t permissions(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a program
    // installed as 04755 does not pass for 0755.
    return status.st_mode & 07777;
}

TEST(InstallTree, HoldsExactlyTheProgramsTheirPagesAndTheReadme)
{
    std::set<std::string> expected = {"usr/share/doc/dossuite/README.md"};
    for (const std::string& program : all_programs) {
        expected.insert("usr/bin/" + program);
        expected.insert("usr/share/man/man1/" + program + ".1.gz");
    }
    // Comparing whole sets fails on a surplus file as well as on a missing one, so a newly
    // installed file needs an entry in expected.
    EXPECT_EQ(files_below(staged()), expected);
    for (const std::string& program : all_programs) {
        EXPECT_EQ(permissions(staged("usr/bin/" + program)), 0755u) << program;
        EXPECT_EQ(permissions(staged("usr/share/man/man1/" + program + ".1.gz")), 0644u) << program;
    }
    EXPECT_EQ(permissions(staged("usr/share/doc/dossuite/README.md")), 0644u);
    // The staged README is plain text, unlike the one in the Debian package, so it is compared
    // byte for byte without unpacking.
    EXPECT_EQ(read_file(staged("usr/share/doc/dossuite/README.md")), read_file(testing_support::source_path("README.md")));
}

TEST(InstallTree, PagesAreTheSourcePagesCompressed)
{
    for (const std::string& program : all_programs) {
        // The -dc options write the unpacked page to standard output, which leaves the staged .gz
        // in place for the other tests.
        RunResult unpacked = run_program(tool_path("gzip", "gzip"),
                                         with_args({"-dc", staged("usr/share/man/man1/" + program + ".1.gz")}));
        EXPECT_EQ(unpacked.status, 0) << describe(unpacked);
        EXPECT_EQ(unpacked.out, read_file(testing_support::source_path("man/" + program + ".1"))) << program;
    }
}

// One run of an installed program. "@/" in arguments, file contents and environment values
// stands for the case's scratch directory and a slash.
struct ProgramRun {
    // Doubles as the GoogleTest case name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name = "";
    std::string program{};
    std::vector<std::string> args{};
    std::vector<std::pair<std::string, std::string>> files{};
    std::vector<std::pair<std::string, std::string>> env{};
    std::string input{};
    // Left empty it matches any output, because every string ends with the empty string.
    std::string out_tail{};  // the end of standard output
    // Compared in full, unlike out_tail: a case that leaves it empty demands that the program
    // writes nothing to standard error.
    std::string err{};
    int status = 0;
    std::string printer{};   // what reaches the file "@/printer"
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ProgramRun& run, std::ostream* out)
{
    *out << run.name;
}

// Replaces each "@/" by the scratch path and a slash: with scratch "/tmp/w", "@/a" becomes
// "/tmp/w/a".
std::string in_scratch(std::string text, const std::string& scratch)
{
    // The search resumes at the slash just inserted, past the scratch path, so an "@/" inside that
    // path is not expanded again, which would never end.
    for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + scratch.size()))
        text.replace(at, 2, scratch + "/");
    return text;
}

class InstalledProgram : public testing::TestWithParam<ProgramRun> {};

TEST_P(InstalledProgram, RunsFromTheInstallTree)
{
    const ProgramRun& run = GetParam();

    // scratch is a reference into this object, so the workspace has to live until the printer file
    // has been read at the end.
    testing_support::Workspace workspace;
    const std::string& scratch = workspace.dir;
    RunOptions options;
    options.input = run.input;
    options.cwd = scratch;
    // Only the contents are expanded. The name is joined to the scratch directory here, so a case
    // writes "list.txt" and not "@/list.txt".
    for (const auto& [name, bytes] : run.files)
        write_file(scratch + "/" + name, in_scratch(bytes, scratch));
    for (const std::string& arg : run.args)
        options.args.push_back(in_scratch(arg, scratch));
    for (const auto& [name, value] : run.env)
        options.env.emplace_back(name, in_scratch(value, scratch));

    // The files must be on disk before this call, since the program reads them while it runs.
    RunResult result = run_program(staged("usr/bin/" + run.program), options);
    EXPECT_TRUE(result.out.ends_with(run.out_tail)) << "stdout: " << visible(result.out) << "\nwanted at its end: "
                                                    << visible(run.out_tail);
    EXPECT_EQ(visible(result.err), visible(run.err));
    EXPECT_EQ(result.status, run.status);
    // Checked for every case, so a program that is not meant to print must leave nothing in this
    // file either.
    EXPECT_EQ(visible(read_file(scratch + "/printer")), visible(run.printer));
}

// Each case shows one traceable effect. The mtoolsrc of tessel points drive c at an image that no
// case creates, hence the disk error and status 1. For prnsetup, LPT1 names the scratch printer
// file, and typing AB leaves ESC P ESC M in it. For tabtype, the tab after "a" fills up to column
// 8, giving seven spaces, and the newline comes out as CR LF. When editing the strings, note that
// a hex escape such as \x1b swallows any hex digit directly after it.
INSTANTIATE_TEST_SUITE_P(
    EachProgram, InstalledProgram,
    testing::Values(
        ProgramRun{.name = "TesselReportsTheDiskErrorOfALetterWithNoDriveBehindIt",
                   .program = "tessel",
                   .args = {"c"},
                   .files = {{"mtoolsrc", "drive c: file=\"@/missing.img\"\n"}},
                   .env = {{"MTOOLSRC", "@/mtoolsrc"}, {"HOME", "@/"}},
                   .out_tail = "\r\n Error detected during disk read/write \r\n\r\n\r\n Drive not ready ",
                   .status = 1},
        ProgramRun{.name = "MathtabPrintsTheTableOfTheNumberOnItsInput",
                   .program = "mathtab",
                   .input = "0.5\n",
                   .out_tail = "log(0.500000)=   -6.931471806e-01\r\nlog10(0.500000)=   -3.010299957e-01\r\n",
                   .status = 0},
        ProgramRun{.name = "PrnsetupSendsTheCodesOfTheLettersTyped",
                   .program = "prnsetup",
                   .env = {{"LPT1", "@/printer"}},
                   .input = "AB\n",
                   .out_tail = "U...reset to power-on defaults\r\n\r\nChoice ==>",
                   .err = "A\r\nB\r\n\r\n\r\n",
                   .status = 0,
                   .printer = "\x1bP\x1bM"},
        ProgramRun{.name = "TabtypeExpandsATab",
                   .program = "tabtype",
                   .args = {"@/list.txt"},
                   .files = {{"list.txt", "a\tb\n"}},
                   .out_tail = "a       b\r\n",
                   .status = 0},
        ProgramRun{.name = "HueloomTurnsMarkupIntoColour",
                   .program = "hueloom",
                   .args = {"@/notes.txt"},
                   .files = {{"notes.txt", "x\\ry\n"}},
                   .out_tail = "x \x1b[31my\r\n\r\n{DONE}\r\n",
                   .status = 0}),
    [](const testing::TestParamInfo<ProgramRun>& info) { return std::string(info.param.name); });

}  // namespace
