// The Debian package CPack builds: its files, its control fields, and what lintian says of it.
#include "installed_files.h"
#include "support/workspace.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testing_support::describe;
using install_testing::with_args;
using install_testing::all_programs;
using testing_support::tool_path;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::source_path;

// The package the fixture test install.package built.
std::string package_file()
{
    // A missing directory makes the iterator throw, so the test then fails with that exception and
    // not with the macro's message. The order of entries is unspecified: with two .deb files
    // present, either may be the one tested.
    for (const auto& entry : std::filesystem::directory_iterator(SUITE_PACKAGE_DIR))
        if (entry.path().extension() == ".deb")
            return entry.path().string();
    return "";
}

// A macro because ASSERT_NE returns from the function it stands in: inside a helper it would leave
// only the helper, and the test would run on with an empty path. SUITE_PACKAGE_DIR has to be a
// string literal, since it is joined to the message.
#define ASSERT_PACKAGE_BUILT() ASSERT_NE(package_file(), "") << "no package in " SUITE_PACKAGE_DIR

// The package path goes after args, which suits actions that end with the archive. --extract takes
// a directory after it, so the tests that unpack call run_program themselves.
RunResult dpkg_deb(const std::vector<std::string>& args)
{
    RunOptions options = with_args(args);
    options.args.push_back(package_file());
    return run_program(tool_path("dpkg-deb", "dpkg"), options);
}

// Finds the value in the listing of all control fields. The ": " in the match keeps "Package" from
// matching a longer field name that begins with it. A field that is absent, or a dpkg-deb run that
// printed nothing, gives "", and only a field's first line is returned.
std::string field(const std::string& name)
{
    RunResult result = dpkg_deb({"--field"});
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with(name + ": "))
            return line.substr(name.size() + 2);
    return "";
}

TEST(DebianPackage, HoldsTheProgramsTheirPagesTheReadmeAndTheDebianDocuments)
{
    ASSERT_PACKAGE_BUILT();
    RunResult listing = dpkg_deb({"--contents"});
    ASSERT_EQ(listing.status, 0) << describe(listing);
    std::set<std::string> files;
    std::istringstream lines(listing.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The path is the last column, so a line ending "12:00 ./usr/bin/tessel" gives
        // "./usr/bin/tessel". This relies on packaged paths having no spaces.
        std::string path = line.substr(line.rfind(' ') + 1);
        // Directories are listed with a trailing slash and are left out, so the sets compare files
        // alone.
        if (!path.ends_with("/"))
            files.insert(path);
    }
    std::set<std::string> expected = {"./usr/share/doc/dossuite/copyright",
                                      "./usr/share/doc/dossuite/changelog.gz",
                                      "./usr/share/doc/dossuite/README.md.gz",
                                      "./usr/share/lintian/overrides/dossuite"};
    for (const std::string& program : all_programs) {
        expected.insert("./usr/bin/" + program);
        expected.insert("./usr/share/man/man1/" + program + ".1.gz");
    }
    EXPECT_EQ(files, expected);
}

TEST(DebianPackage, NamesItselfAndDependsOnTheLibrariesTheProgramsLink)
{
    ASSERT_PACKAGE_BUILT();
    EXPECT_EQ(field("Package"), "dossuite");
    EXPECT_EQ(field("Version"), SUITE_VERSION);
    std::string depends = field("Depends");
    // Searched for as a substring, because a version constraint may follow the library's name.
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
}

TEST(DebianPackage, ReadmeIsTheSourceReadmeCompressed)
{
    ASSERT_PACKAGE_BUILT();
    testing_support::Workspace unpacked_into;
    const std::string& root = unpacked_into.dir;
    RunResult unpacked = run_program(tool_path("dpkg-deb", "dpkg"), with_args({"--extract", package_file(), root}));
    ASSERT_EQ(unpacked.status, 0) << describe(unpacked);
    RunResult readme =
        run_program(tool_path("gzip", "gzip"), with_args({"-dc", root + "/usr/share/doc/dossuite/README.md.gz"}));
    EXPECT_EQ(readme.status, 0) << describe(readme);
    EXPECT_EQ(readme.out, read_file(source_path("README.md")));
}

// The licence paragraph of the copyright file, read back as plain text, is the licence's terms.
TEST(DebianPackage, CopyrightFileCarriesTheWholeLicence)
{
    ASSERT_PACKAGE_BUILT();
    testing_support::Workspace unpacked_into;
    const std::string& root = unpacked_into.dir;
    RunResult unpacked = run_program(tool_path("dpkg-deb", "dpkg"), with_args({"--extract", package_file(), root}));
    ASSERT_EQ(unpacked.status, 0) << describe(unpacked);
    std::string copyright = read_file(root + "/usr/share/doc/dossuite/copyright");
    std::string licence = read_file(source_path("LICENSE"));

    std::string holder = licence.substr(licence.find("Copyright (c) ") + 14);
    holder = holder.substr(0, holder.find('\n'));
    EXPECT_NE(copyright.find("\nCopyright: " + holder + "\n"), std::string::npos) << copyright;

    const std::string field = "\nLicense: Expat\n";
    std::size_t at = copyright.find(field);
    ASSERT_NE(at, std::string::npos) << copyright;
    std::istringstream lines(copyright.substr(at + field.size()));
    std::string line, terms;
    // Continuation lines begin with a space, and " ." stands for an empty line: " a", " .", " b"
    // become "a\n\nb\n". The first line without the space ends the paragraph.
    while (std::getline(lines, line) && line.starts_with(" "))
        terms += (line == " ." ? "" : line.substr(1)) + "\n";
    EXPECT_EQ(terms, licence.substr(licence.find("Permission")));
}

// The hardening tags are informational, so they are asked for. An override that no longer
// matches is a warning of its own, and says that the package's overrides are out of date.
TEST(DebianPackage, LintianReportsNoErrorNoWarningAndNoHardeningTag)
{
    ASSERT_PACKAGE_BUILT();
    RunResult lint = run_program(tool_path("lintian", "lintian"), with_args({"--display-info", package_file()}));
    EXPECT_EQ(lint.status, 0) << describe(lint);
    std::istringstream lines(lint.out);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_FALSE(line.starts_with("E: ")) << line;
        EXPECT_FALSE(line.starts_with("W: ")) << line;
        // The tag's name follows the package name and a colon, so this matches whatever severity
        // letter starts the line.
        EXPECT_EQ(line.find(": hardening-"), std::string::npos) << line;
        EXPECT_EQ(line.find("unused override"), std::string::npos) << line;
    }
}

// lintian does not look for the stack protector: every program calls its failure handler.
TEST(DebianPackage, ProgramsAreBuiltWithTheStackProtector)
{
    ASSERT_PACKAGE_BUILT();
    testing_support::Workspace unpacked_into;
    const std::string& root = unpacked_into.dir;
    RunResult unpacked = run_program(tool_path("dpkg-deb", "dpkg"), with_args({"--extract", package_file(), root}));
    ASSERT_EQ(unpacked.status, 0) << describe(unpacked);
    for (const std::string& program : all_programs) {
        // The handler is imported from the C library, so it is in the dynamic symbol table, which
        // stripping a program leaves in place.
        RunResult symbols = run_program(tool_path("readelf", "binutils"),
                                        with_args({"--dyn-syms", "--wide", root + "/usr/bin/" + program}));
        EXPECT_EQ(symbols.status, 0) << program << ": " << describe(symbols);
        EXPECT_NE(symbols.out.find(" __stack_chk_fail"), std::string::npos) << program;
    }
}

}  // namespace
