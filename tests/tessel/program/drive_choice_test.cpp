// The drive choice as a process: the command-line word, and the prompt with keys on a pipe.
#include "tessel_process.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"
#include "support/fat_image.h"
#include "support/tools.h"

#include <gtest/gtest.h>

namespace {

using testing_support::Workspace;
using testing_support::visible;

// The report's first lines: the clear screen and the heading, without the blank line after it.
const std::string report_start = tessel_test::on_screen(
    std::string(tessel::clear_screen) + std::string(tessel::media_heading.substr(0, tessel::media_heading.size() - 1)));
const std::string usage(tessel::usage_refusal);

// Drive b: is a formatted floppy image.
struct FloppyOnB {
    Workspace workspace;
    explicit FloppyOnB(const std::string& more_definitions = "")
    {
        std::string image = workspace.path("disk.img");
        testing_support::format_image(image, {}, 360);
        workspace.drive_table("drive b: file=\"" + image + "\"\n" + more_definitions);
    }
};

// The one case that spells the title screen out byte for byte; the others take it from texts.h.
TEST(TitleScreen, ComesFirstThenTheUsageForAWordThatIsNoDrive)
{
    Workspace workspace;
    auto result = tessel_test::run_tessel(workspace, {"1"});
    EXPECT_EQ(visible(result.out),
              visible("\x1b[2J\x1b[5;2068H\x1b[1m\x1b[5m    DIRECTORY REPACK \x1b[m\r\n"
                      "\r\n\r\n\r\n\r\n\r\n\r\n"
                      "                      tessel, the directory repacker\r\n"
                      "                      of the console suite project\r\n"
                      "                      for FAT12 volumes and images\r\n"
                      "                      usage: tessel [drive]\r\n"
                      "                      help: man tessel\r\n"
                      "\r\n\r\n\r\n\r\n\r\n"
                      "            Public domain program, 1986, by the console suite project \r\n"
                      "                        REV 1.0 1/23/86"
                      "\x1b[2J"
                      "Usage : tessel [drive],or drive not there"));
    EXPECT_EQ(result.status, 1);
}

struct WordCase {
    const char* name;
    std::vector<std::string> args;
    bool accepted;
};

class CommandLineDrive : public testing::TestWithParam<WordCase> {};

TEST_P(CommandLineDrive, ChoosesTheDriveOrGivesTheUsage)
{
    FloppyOnB disk;
    auto result = tessel_test::run_tessel(disk.workspace, GetParam().args);
    if (GetParam().accepted) {
        EXPECT_EQ(visible(result.out.substr(0, tessel_test::title_screen.size() + report_start.size())),
                  visible(tessel_test::title_screen + report_start));
        EXPECT_EQ(result.status, 0);
    } else {
        EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + usage));
        EXPECT_EQ(result.status, 1);
    }
}

// Z lies past the drive count unless a table defines it; Debian's defines up to N.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineDrive,
    testing::Values(WordCase{"Letter", {"b"}, true}, WordCase{"LetterAndColon", {"b:"}, true},
                    WordCase{"UpperCase", {"B:"}, true},
                    WordCase{"FurtherWordsIgnored", {"b", "more"}, true},
                    WordCase{"LetterColonBackslash", {"B:\\"}, true},
                    WordCase{"LetterPastTheDriveCount", {"z"}, false},
                    WordCase{"Digit", {"1"}, false}, WordCase{"EmptyWord", {""}, false},
                    WordCase{"BelowA", {"@"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With Z: defined every letter is offered, whatever /etc/mtools.conf holds.
const std::string prompt =
    "Please select disk drive to repack directories \r\n"
    "            A  B  C  D  E  F  G  H  I  J  K  L  M  N  O  P  Q  R  S  T  U  V  W  X  Y  Z"
    "\r\n Drive = ";
const std::string all_letters = "drive z: file=\"/nonexistent\"\n";

struct KeyCase {
    const char* name;
    std::string input;
    std::string echo;
};

class PromptRefusal : public testing::TestWithParam<KeyCase> {};

TEST_P(PromptRefusal, EndsWithStatusZero)
{
    FloppyOnB disk(all_letters);
    auto result = tessel_test::run_tessel(disk.workspace, {}, GetParam().input);
    EXPECT_EQ(visible(result.out), visible(tessel_test::title_screen + prompt + GetParam().echo +
                                           "\r\n\r\n drive selected is not configured in system"));
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PromptRefusal,
    testing::Values(KeyCase{"Digit", "1", "1"}, KeyCase{"Enter", "\n", "\r\n"},
                    KeyCase{"EndOfInput", "", ""}, KeyCase{"CtrlZ", "\x1a", ""},
                    KeyCase{"Escape", "\x1b", "\x1b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Prompt, LowerCaseKeyChoosesTheDrive)
{
    FloppyOnB disk(all_letters);
    auto result = tessel_test::run_tessel(disk.workspace, {}, "b");
    std::string expected = tessel_test::title_screen + prompt + "b\r\n\r\n" + report_start;
    EXPECT_EQ(visible(result.out.substr(0, expected.size())), visible(expected));
    EXPECT_EQ(result.status, 0);
}

// mtools would take "drive" of the next line for the offset, and lose drive c:.
TEST(DriveTable, OptionWithNoValueIsRefusedByFileAndLine)
{
    FloppyOnB disk("drive c: file=\"/c.img\"\n  offset=\ndrive d: file=\"/d.img\"\n");
    auto result = tessel_test::run_tessel(disk.workspace, {"b:"});
    EXPECT_EQ(visible(result.out),
              visible(tessel_test::title_screen + tessel_test::on_screen(tessel::drive_table_no_value_format,
                                                                         disk.workspace.path("mtoolsrc").c_str(), 3,
                                                                         "offset")));
    EXPECT_EQ(result.status, 1);
}

// A drive table file that fails to be read part of the way would leave its letters to what an
// earlier file defines: it is refused, by name, with the read's error.
TEST(DriveTable, FileThatFailsToBeReadIsRefusedByName)
{
    FloppyOnB disk(all_letters);
    std::string table = disk.workspace.path("mtoolsrc");
    auto result = tessel_test::run_traced_tessel(
        disk.workspace, {"-qq", "-o", "/dev/null", "-P", table, "-e", "inject=read:error=EIO"}, {"b:"});
    EXPECT_EQ(visible(result.out),
              visible(tessel_test::title_screen + tessel_test::on_screen(tessel::drive_table_unreadable_format,
                                                                         table.c_str(), "Input/output error")));
    EXPECT_EQ(result.status, 1);
}

}  // namespace
