// The drive table: the parser on configuration text, the reading order of the files, and the
// table compared with what mtools itself makes of the same files.
#include "dos/internal/drive_config.h"

#include "support/fat_image.h"
#include "support/tools.h"
#include "support/workspace.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

using dos::DriveDefinition;
using dos::DriveTable;

// One configuration text and what a single letter should come to after parsing it. The defaults
// stand for no offset and no partition; with defined false, the last three fields are not
// compared.
struct ParseCase {
    const char* name;
    const char* text;
    char letter;
    bool defined;
    const char* file = "";
    std::uint64_t offset = 0;
    int partition = 0;
};

class DriveConfig : public testing::TestWithParam<ParseCase> {};

TEST_P(DriveConfig, DefinesTheLetterOrLeavesItNotThere)
{
    const ParseCase& c = GetParam();
    DriveTable table;
    // The last argument numbers the configuration file; the order of these numbers matters when
    // several files are parsed into one table.
    dos::parse_drive_config(table, c.text, 0);
    // find_drive takes a number counted from A as 0 and gives null for a letter that is missing or
    // whose description is broken.
    const DriveDefinition* found = dos::find_drive(table, static_cast<unsigned>(c.letter - 'A'));
    ASSERT_EQ(found != nullptr, c.defined);
    if (found) {
        EXPECT_EQ(found->file, c.file);
        EXPECT_EQ(found->offset, c.offset);
        EXPECT_EQ(found->partition, c.partition);
    }
}

// Words are matched without regard to case, while the file name keeps its own. Numbers follow the
// C prefixes, so 0x400 is 1,024 and 02 is octal; a suffix as in 1k is refused, as is 4294967296,
// which is one more than 32 bits hold. Within one text the first description of a letter wins and
// later ones are fallbacks, unless +drive puts one in front. A mistake costs its own section and
// not the next: after the bogus word in F:, G: is still defined.
INSTANTIATE_TEST_SUITE_P(
    Texts, DriveConfig,
    testing::Values(
        ParseCase{"Plain", "drive b: file=\"/d/b.img\"\n", 'B', true, "/d/b.img"},
        ParseCase{"OffsetAndPartition", "drive m: file=\"/d/hd\" partition=1 offset=128", 'M', true, "/d/hd", 128, 1},
        ParseCase{"HexAndOctalNumbers", "drive x: file=\"/x\" offset=0x400 partition=02", 'X', true, "/x", 1024, 2},
        ParseCase{"CaseAndSpacing", "DRIVE q :\n  FILE = \"/Q Img\" Offset = 7", 'Q', true, "/Q Img", 7},
        ParseCase{"GeometryAndOpenWordsIgnored",
                  "drive a: file=\"/dev/fd0\" exclusive 1.44m mformat_only sync nodelay cylinders=80 heads=2 "
                  "sectors=18 hidden=0 fat_bits=12 mode=0 codepage=850 precmd=\"true\" data_map=\"1s\"",
                  'A', true, "/dev/fd0"},
        ParseCase{"CommentsSkipped", "# drive c: file=\"/no\"\ndrive c: file=\"/yes\" # offset=5\n", 'C', true, "/yes"},
        ParseCase{"GlobalSettingsIgnored", "MTOOLS_SKIP_CHECK=1\ndrive d: file=\"/d\"\nmtools_lower_case=1", 'D', true, "/d"},
        ParseCase{"SecondDescriptionInOneFileIsAFallback", "drive e: file=\"/1\"\ndrive e: file=\"/2\"", 'E', true, "/1"},
        ParseCase{"AppendedDescriptionIsAFallback", "drive e: file=\"/1\"\ndrive+ e: file=\"/2\"", 'E', true, "/1"},
        ParseCase{"PrependedDescriptionComesFirst", "drive e: file=\"/1\"\n+drive e: file=\"/2\"", 'E', true, "/2"},
        ParseCase{"UnknownWord", "drive f: file=\"/f\" bogus", 'F', false},
        ParseCase{"UnquotedFile", "drive f: file=/f", 'F', false},
        ParseCase{"UnterminatedQuote", "drive f: file=\"/f", 'F', false},
        ParseCase{"NoFile", "drive f: offset=5", 'F', false},
        ParseCase{"NumberWithSuffix", "drive f: file=\"/f\" offset=1k", 'F', false},
        ParseCase{"NumberTooBig", "drive f: file=\"/f\" offset=4294967296", 'F', false},
        ParseCase{"PartitionOutOfRange", "drive f: file=\"/f\" partition=5", 'F', false},
        ParseCase{"FlagWithValue", "drive f: file=\"/f\" exclusive=1", 'F', false},
        ParseCase{"MissingColon", "drive f file=\"/f\"", 'F', false},
        ParseCase{"OldSyntaxLine", "F /dev/fd0 12 80 2 18", 'F', false},
        ParseCase{"BrokenSectionLeavesTheNextAlone", "drive f: file=\"/f\" bogus\ndrive g: file=\"/g\"", 'G', true, "/g"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines count from 1, and option is the word as the text spells it.
struct FaultCase {
    const char* name;
    const char* text;
    int line;            // 0: no fault
    const char* option = "";
};

class DriveConfigFault : public testing::TestWithParam<FaultCase> {};

// An option whose value is not on its line would take the next line's first word.
TEST_P(DriveConfigFault, AnOptionWithNoValueOnItsLineIsTheTablesFault)
{
    const FaultCase& c = GetParam();
    DriveTable table;
    dos::parse_drive_config(table, c.text, 0);
    ASSERT_EQ(table.fault.has_value(), c.line != 0);
    if (table.fault) {
        EXPECT_EQ(table.fault->line, c.line);
        EXPECT_EQ(table.fault->option, c.option);
        // Drive 0 fits all the cases because the faulty section in each of them is that of drive
        // a.
        EXPECT_EQ(dos::find_drive(table, 0), nullptr) << "the letter is not there";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DriveConfigFault,
    testing::Values(
        FaultCase{"OffsetAtTheEndOfALine", "drive a: file=\"/a\" offset=\ndrive b: file=\"/b\"\n", 1, "offset"},
        FaultCase{"AtTheEndOfTheText", "# a drive\ndrive a: file=\"/a\"\n  Partition =", 3, "Partition"},
        FaultCase{"CommentWhereTheValueBelongs", "drive a: file=\"/a\" offset= # none\n0\n", 1, "offset"},
        FaultCase{"FileOnTheNextLine", "drive a: file=\n\"/a\"\n", 1, "file"},
        FaultCase{"LinesInAQuotedFileCounted", "drive b: file=\"/b\nc\"\ndrive a: file=\"/a\" heads=", 3, "heads"},
        FaultCase{"GlobalSettingInASection", "drive a: file=\"/a\" mtools_skip_check=\n", 1, "mtools_skip_check"},
        FaultCase{"ValueAfterSpaces", "drive a: file = \"/a\" offset =  5\n", 0},
        FaultCase{"GlobalSettingOutsideASection", "MTOOLS_SKIP_CHECK=\ndrive a: file=\"/a\"\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriveTableFiles, LaterFileReplacesALetterAndKeepsTheOthers)
{
    DriveTable table;
    dos::parse_drive_config(table, "drive a: file=\"/sys-a\"\ndrive b: file=\"/sys-b\"\n", 0);
    // The second file's broken description of B: hides the first file's good one. Between files
    // the later one replaces the letter, and there is no falling back to an earlier file.
    dos::parse_drive_config(table, "drive a: file=\"/user-a\"\ndrive b: file=\"/broken\" bogus\n", 1);
    ASSERT_NE(dos::find_drive(table, 0), nullptr);
    EXPECT_EQ(dos::find_drive(table, 0)->file, "/user-a");
    EXPECT_EQ(dos::find_drive(table, 1), nullptr);
    // A later file with a good description brings the letter back.
    dos::parse_drive_config(table, "drive b: file=\"/later-b\"\n", 2);
    ASSERT_NE(dos::find_drive(table, 1), nullptr);
    EXPECT_EQ(dos::find_drive(table, 1)->file, "/later-b");
}

TEST(DriveTableFiles, HighestLetterCountsOnlyDefinedLetters)
{
    DriveTable table;
    EXPECT_EQ(dos::highest_drive_letter(table), 0);
    // K: is broken and 1 is not a letter, so G: remains the highest. The result counts from A as
    // 1, which makes G: 7 here but 6 for find_drive, and leaves 0 for a table without drives.
    dos::parse_drive_config(table, "drive g: file=\"/g\"\ndrive k: file=\"/k\" bogus\ndrive 1: file=\"/1\"", 0);
    EXPECT_EQ(dos::highest_drive_letter(table), 7);
}

// What mtoolstest prints for the letters the files define: letter -> file, offset, partition.
// Its compiled-in drives are not read from any file and are left out.
std::map<char, std::string> mtools_view(const testing_support::Workspace& workspace)
{
    // The options come from the workspace, so that mtoolstest reads the same files as
    // load_drive_table does under Environment.
    testing_support::RunOptions options = workspace.options({});
    auto result = testing_support::run_program(testing_support::tool_path("mtoolstest"), options);
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<char, std::string> view;
    std::istringstream lines(result.out);
    std::string line, block;
    // Zero means that no drive block is open, and close_block then stores nothing.
    char letter = 0;
    bool builtin = false;
    auto close_block = [&] {
        // The first block of a letter is kept and later ones are dropped, since a repeated
        // description is a fallback. This matches find_drive, which gives one definition for a
        // letter.
        if (letter >= 'A' && letter <= 'Z' && !builtin && !view.count(letter))
            view[letter] = block;
        letter = 0;
        block.clear();
    };
    // A drive line closes the block before it and opens a new one; the lines after it either mark
    // the block as built in or add their piece to it. The pieces are joined in the order they are
    // printed, and our_view must build its strings in that same order.
    while (std::getline(lines, line)) {
        // The length test makes sure that the letter at index 6 and one character after it exist.
        if (line.rfind("drive ", 0) == 0 && line.size() >= 8) {
            close_block();
            letter = line[6];
            builtin = false;
        } else if (line.find("builtin") != std::string::npos) {
            builtin = true;
        } else if (line.find("file=\"") != std::string::npos) {
            std::size_t open = line.find('"');
            // Takes what stands between the first two quotes, leaving out both.
            block += line.substr(open + 1, line.find('"', open + 1) - open - 1);
        } else if (line.find("offset=0x") != std::string::npos) {
            // The hexadecimal offset is turned into decimal because our_view writes decimal:
            // 0x8000 becomes 32768.
            block += " offset=" + std::to_string(std::stoull(line.substr(line.find("0x") + 2), nullptr, 16));
        } else if (line.find("partition=") != std::string::npos) {
            block += " partition=" + line.substr(line.find('=') + 1);
        }
    }
    // No drive line follows the last block, so it has to be stored here.
    close_block();
    return view;
}

std::map<char, std::string> our_view()
{
    DriveTable table = dos::load_drive_table();
    std::map<char, std::string> view;
    // The text built for a letter must match mtools_view character for character, an offset or
    // partition of 0 included.
    for (unsigned drive = 0; drive < dos::drive_letters; ++drive)
        if (const DriveDefinition* found = dos::find_drive(table, drive))
            view[static_cast<char>('A' + drive)] = found->file + " offset=" + std::to_string(found->offset) +
                                                   " partition=" + std::to_string(found->partition);
    return view;
}

// Sets HOME and MTOOLSRC in this process for the test's length.
struct Environment {
    explicit Environment(const testing_support::Workspace& workspace)
    {
        ::setenv("HOME", workspace.dir.c_str(), 1);
        ::setenv("MTOOLSRC", workspace.path("mtoolsrc").c_str(), 1);
    }
    ~Environment()
    {
        ::unsetenv("MTOOLSRC");
    }
};

TEST(DriveTableFiles, AgreesWithMtools)
{
    testing_support::Workspace workspace;
    // The file in HOME is read before the one MTOOLSRC names. A: comes from here alone, while C:
    // and R: are described in both files.
    testing_support::write_file(workspace.path(".mtoolsrc"),
                                "drive a: file=\"/home-a.img\"\n"
                                "drive c: file=\"/home-c.img\" offset=512\n"
                                "drive r: file=\"/home-r.img\"\n");
    // Covers the rules together: C: is replaced by the later file, E: has a second description as
    // a fallback, F: is appended without an earlier one, and R: is prepended.
    workspace.drive_table("# the user's own\n"
                          "MTOOLS_SKIP_CHECK=1\n"
                          "drive c: file=\"" + workspace.path("hd.img") + "\" partition=1\n"
                          "drive d: file=\"/d.img\" offset=0x8000 partition=3 exclusive\n"
                          "drive e: file=\"/e.img\" 1.44m mformat_only\n"
                          "drive e: file=\"/e2.img\"\n"
                          "drive+ f: file=\"/f.img\"\n"
                          "+drive r: file=\"/r-first.img\"\n");
    // Needed for our_view, which loads the table inside this process.
    Environment environment(workspace);
    std::map<char, std::string> mtools = mtools_view(workspace);
    // Both files describe C:, so without it the comparison below would say nothing about the
    // parser.
    ASSERT_TRUE(mtools.count('C')) << "mtoolstest did not read the files";
    EXPECT_EQ(our_view(), mtools);
}

TEST(DriveTableFiles, FaultNamesTheFirstFileThatHasOne)
{
    testing_support::Workspace workspace;
    testing_support::write_file(workspace.path(".mtoolsrc"), "drive a: file=\"/a.img\"\n\ndrive b: file=\"/b.img\" offset=\n");
    // This file has a fault of its own, which must not take the place of the one found first.
    workspace.drive_table("drive c: file=\"/c.img\" partition=\n");
    Environment environment(workspace);
    DriveTable table = dos::load_drive_table();
    ASSERT_TRUE(table.fault.has_value());
    EXPECT_EQ(table.fault->file, workspace.path(".mtoolsrc"));
    EXPECT_EQ(table.fault->line, 3);
    EXPECT_EQ(table.fault->option, "offset");
    EXPECT_NE(dos::find_drive(table, 0), nullptr) << "the letters before it are kept";
}

}  // namespace
