// A directory the run would change is refused, nothing written, when one of its slots holds a
// short name fsck.fat calls bad: such a slot is damage, or file data read through a wrong
// cluster size, and not an entry to move. Directories written back as they are, deleted slots
// and long-name slots are left as the run always left them.
#include "in_process_run.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"

#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

Slot named(const std::string& name)
{
    return file_slot(name, attr_archive);
}

// A file's slot with byte `at` of its stored name replaced.
Slot name_with(std::uint8_t byte, std::size_t at = 1, const std::string& name = "NAME.TXT")
{
    Slot slot = named(name);
    slot[at] = byte;
    return slot;
}

std::vector<Slot> with(std::vector<Slot> slots, const std::vector<Slot>& more)
{
    slots.insert(slots.end(), more.begin(), more.end());
    return slots;
}

// Made with clusters of one sector, then said to have two: SUB at cluster 2 reads on into the
// text of T at cluster 3, whose lines put a line feed among the name bytes of every 32 bytes.
FatImage cluster_size_doubled_under_text()
{
    FatImage image = make_fat_image(floppy_1440k());
    std::string text;
    for (int line = 0; text.size() < 512; ++line)
        text += "line " + std::to_string(1000 + line) + "\n";
    text.resize(512);
    set_root_slots(image, {dir_slot("SUB", 2), file_slot("T.TXT", attr_archive, 3, 512)});
    std::vector<Slot> sub{deleted_slot("GONE")};
    for (int i = 1; i <= 13; ++i)
        sub.push_back(named("F" + std::to_string(i)));
    make_directory(image, {2}, 0, sub);
    set_file_data(image, {3}, text);
    image.bytes[13] = 2;
    return image;
}

FatImage root_of(const std::vector<Slot>& slots)
{
    FatImage image = make_fat_image();
    set_root_slots(image, slots);
    return image;
}

struct BadNameCase {
    const char* name;
    FatImage (*build)();
    std::string refusal;  // empty: the run goes through
    bool any_fat = false;
};

void PrintTo(const BadNameCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string refused(const char* path, const char* slot)
{
    return on_screen(tessel::tree_bad_name_format, path, slot);
}

class ShortNames : public testing::TestWithParam<BadNameCase> {};

TEST_P(ShortNames, AreRefusedBadInADirectoryTheRunChanges)
{
    const BadNameCase& c = GetParam();
    FatImage image = c.build();

    in_process::Outcome outcome = in_process::checked_repack(image, {.any_fat = c.any_fat});

    if (c.refusal.empty()) {
        EXPECT_EQ(outcome.status, 0) << visible(outcome.out);
        EXPECT_TRUE(outcome.out.ends_with(on_screen(tessel::root_complete))) << visible(outcome.out);
        return;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out), visible(c.refusal));
    EXPECT_TRUE(in_process::writes_of(outcome.transfers).empty()) << in_process::transfer_text(outcome.transfers);
    EXPECT_EQ(first_difference(outcome.image, image.bytes), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ShortNames,
    testing::Values(
        BadNameCase{"ControlByteBehindAGap",
                    [] { return root_of({named("P"), deleted_slot("X"), name_with(0x01)}); }, refused("\\", "3")},
        BadNameCase{"ControlByteFirst", [] { return root_of({deleted_slot("X"), name_with(0x0A, 0)}); },
                    refused("\\", "2")},
        BadNameCase{"ControlByteInTheExtension",
                    [] { return root_of({deleted_slot("X"), named("P"), name_with(0x1F, 10)}); }, refused("\\", "3")},
        BadNameCase{"Delete", [] { return root_of({deleted_slot("X"), name_with(0x7F, 4)}); }, refused("\\", "2")},
        BadNameCase{"Asterisk", [] { return root_of({deleted_slot("X"), name_with('*')}); }, refused("\\", "2")},
        BadNameCase{"DotInTheName", [] { return root_of({deleted_slot("X"), name_with('.', 3)}); }, refused("\\", "2")},
        BadNameCase{"Backslash", [] { return root_of({deleted_slot("X"), name_with('\\', 9)}); }, refused("\\", "2")},
        BadNameCase{"QuestionMark", [] { return root_of({deleted_slot("X"), name_with('?')}); }, refused("\\", "2")},
        BadNameCase{"BlankFirst", [] { return root_of({deleted_slot("X"), name_with(' ', 0)}); }, refused("\\", "2")},
        // It does not move, but the entries behind the gap do, and they may be no entries either.
        BadNameCase{"BadNameBeforeTheGap",
                    [] { return root_of({name_with('|'), deleted_slot("X"), named("P")}); }, refused("\\", "1")},
        BadNameCase{"InASubdirectory",
                    [] {
                        FatImage image = root_of({named("P"), dir_slot("DIR", 2)});
                        make_directory(image, {2}, 0, {named("A"), deleted_slot("X"), name_with(':')});
                        return image;
                    },
                    refused("\\DIR", "5")},
        BadNameCase{"WithAnyFat", [] { return root_of({deleted_slot("X"), name_with(0x01)}); }, refused("\\", "2"), true},
        BadNameCase{"FileDataSeenThroughADoubledClusterSize", cluster_size_doubled_under_text, refused("\\SUB", "17")},
        // What the run moves as it always has.
        BadNameCase{"BadNameInADirectoryWithoutGaps",
                    [] { return root_of({named("P"), name_with(0x01), deleted_slot("X")}); }, ""},
        BadNameCase{"EscapedFirstByte", [] { return root_of({deleted_slot("X"), name_with(0x05, 0)}); }, ""},
        BadNameCase{"LowerCaseBlanksAndSigns",
                    [] {
                        return root_of({deleted_slot("X"), name_with('a', 0), name_with(' ', 1, "AXB"),
                                        name_with('+'), name_with('['), name_with(0x99)});
                    },
                    ""},
        BadNameCase{"DeletedSlotWithAControlByte",
                    [] {
                        Slot gone = deleted_slot("X");
                        gone[3] = 0x01;
                        return root_of({gone, named("P")});
                    },
                    ""},
        BadNameCase{"LongNameBehindAGap",
                    [] {
                        Slot entry = named("LONGNA~1.TXT");
                        return root_of(with({deleted_slot("X")}, with(long_name_slots("Long name.txt", entry), {entry})));
                    },
                    ""}),
    [](const testing::TestParamInfo<BadNameCase>& info) { return info.param.name; });

}  // namespace
