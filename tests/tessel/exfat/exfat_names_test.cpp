// exFAT names as the screens show them, at a UTF-8 console and at any other, and the path of a
// directory for the messages.
#include "tessel/directory/exfat_names.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    std::u16string units;
    std::string utf8;
    std::string ascii;
};

const NameCase name_cases[] = {
    {"Ascii", u"Photos 2024", "Photos 2024", "Photos 2024"},
    {"Accented", u"caf\u00E9", "caf\xC3\xA9", "caf?"},
    {"ThreeBytes", u"\u65E5\u8A18", "\xE6\x97\xA5\xE8\xA8\x98", "??"},
    {"SurrogatePairOneCharacter", u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b", "a?b"},
    {"LoneHigh", std::u16string{u'a', 0xD83D, u'b'}, "a\xEF\xBF\xBD" "b", "a?b"},
    {"LoneHighAtTheEnd", std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD", "a?"},
    {"LoneLow", std::u16string{0xDE00, u'b'}, "\xEF\xBF\xBD" "b", "?b"},
    {"PairReversed", std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", "??"},
    {"TwoHighs", std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", "??"},
    // A name from a damaged volume must not reach the terminal as a control.
    {"EscapeSequence", u"\x1B[2Jx", "\xEF\xBF\xBD[2Jx", "?[2Jx"},
    {"ControlsC0DelC1", std::u16string{0x07, 0x7F, 0x9B, u'~', 0xA0}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD~\xC2\xA0", "???~?"},
};

TEST(ExfatNamesOnScreen, Utf8AndAscii)
{
    for (const NameCase& c : name_cases) {
        EXPECT_EQ(tessel::exfat_name_for_screen(c.units, true), c.utf8) << c.name;
        EXPECT_EQ(tessel::exfat_name_for_screen(c.units, false), c.ascii) << c.name;
    }
}

TEST(ExfatNamesOnScreen, PathFromTheRoot)
{
    EXPECT_EQ(tessel::exfat_path({}, true), "\\");
    const std::u16string names[] = {u"DCIM", u"caf\u00E9"};
    EXPECT_EQ(tessel::exfat_path(names, true), "\\DCIM\\caf\xC3\xA9");
    EXPECT_EQ(tessel::exfat_path(names, false), "\\DCIM\\caf?");
}

}  // namespace
