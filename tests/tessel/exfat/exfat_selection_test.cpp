// DIR words matched against exFAT names, case aside as the volume's up-case table says.
#include "tessel/plan/selection.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// A table as a volume may hold it: ASCII and e acute in upper case, Greek left as it is.
tessel::UpcaseTable small_table()
{
    tessel::UpcaseTable table;
    table.upper.resize(tessel::upcase_units);
    std::iota(table.upper.begin(), table.upper.end(), char16_t{0});
    for (char16_t c = u'a'; c <= u'z'; ++c)
        table.upper[c] = static_cast<char16_t>(c - 0x20);
    table.upper[0xE9] = 0xC9;
    return table;
}

std::vector<tessel::DirectoryName> exfat_path(std::initializer_list<std::u16string> names)
{
    std::vector<tessel::DirectoryName> path;
    for (const std::u16string& name : names)
        path.push_back({"", "", name});
    return path;
}

struct NamesCase {
    const char* name;
    const char* dir;
    std::vector<tessel::DirectoryName> path;
    bool names;
};

const NamesCase names_cases[] = {
    {"SameCase", "\\DCIM\\100CANON", exfat_path({u"DCIM", u"100CANON"}), true},
    {"OtherCase", "dcim/100canon", exfat_path({u"DCIM", u"100Canon"}), true},
    {"AccentThroughTheTable", "CAF\xC3\x89", exfat_path({u"caf\u00E9"}), true},
    {"AccentIsNoOtherLetter", "cafe", exfat_path({u"caf\u00E9"}), false},
    // Unicode would fold these together; the volume's table does not, and it decides.
    {"CaseTheTableLacks", "\xCE\x91\xCE\x9B\xCE\xA6\xCE\x91", exfat_path({u"\u03B1\u03BB\u03C6\u03B1"}), false},
    {"CharacterPastSixteenBits", "a\xF0\x9F\x98\x80", exfat_path({u"A\U0001F600"}), true},
    {"NotUtf8NamesNone", "caf\xE9", exfat_path({u"caf\u00E9"}), false},
    {"NotUtf8NotTheUnitOfItsByte", "\xE9", exfat_path({std::u16string{0xE9}}), false},
    // Nor a name of lone surrogates, such as a byte taken for a code point past Unicode's would make.
    {"NotUtf8NotAsSurrogates", "\xE9", exfat_path({std::u16string{0xDC00, 0xDCE9}}), false},
    {"ShorterPath", "DCIM", exfat_path({u"DCIM", u"100CANON"}), false},
    {"FatNamesNotLookedAt", "foo", {{"FOO        ", "foo", u"bar"}}, false},
    {"ExfatNameAlone", "BAR", {{"FOO        ", "foo", u"bar"}}, true},
};

TEST(ExfatSelection, WordsNameExfatDirectories)
{
    tessel::UpcaseTable table = small_table();
    for (const NamesCase& c : names_cases)
        EXPECT_EQ(tessel::names_directory(tessel::split_directory(c.dir), c.path, table), c.names) << c.name;
}

struct SelectedCase {
    const char* name;
    tessel::Selection selection;
    bool selected;
};

TEST(ExfatSelection, OptionsChooseByExfatNames)
{
    auto dir = [](const char* text) { return tessel::split_directory(text); };
    const SelectedCase cases[] = {
        {"NoneGivenAllChosen", {}, true},
        {"OnlyTheParent", {{dir("dcim")}, {}, {}, {}}, false},
        {"OnlyItself", {{dir("dcim\\100canon")}, {}, {}, {}}, true},
        {"BelowTheParent", {{}, {dir("dcim")}, {}, {}}, true},
        {"BelowButSkipped", {{}, {dir("dcim")}, {dir("DCIM/100CANON")}, {}}, false},
        {"SkipBelowTheParent", {{}, {}, {}, {dir("Dcim")}}, false},
        {"SkipAnother", {{}, {}, {dir("dcim\\101canon")}, {}}, true},
    };
    tessel::UpcaseTable table = small_table();
    std::vector<tessel::DirectoryName> path = exfat_path({u"DCIM", u"100Canon"});
    for (const SelectedCase& c : cases)
        EXPECT_EQ(tessel::is_selected(c.selection, path, table), c.selected) << c.name;
}

}  // namespace
