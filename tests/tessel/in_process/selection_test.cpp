// The selection options as the command line reads them, and which directories they choose.
#include "support/fat_image.h"
#include "tessel/directory/name_folding.h"
#include "tessel/plan/selection.h"
#include "tessel/run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessel::DirectoryName;
using tessel::DirectoryWords;

// A DirectoryWords holds a path's names from the root down, so an empty one stands for the root
// itself: {{}} in a row is a list with the root in it, while {} is a list that names no directory.
struct ParseCase {
    std::vector<std::string_view> words;
    bool usage_error;
    std::vector<DirectoryWords> only, below, skip, skip_below;
};

TEST(SelectionOptions, AreReadRepeatedWithEitherSeparator)
{
    // The word b: is accepted behind an option. Empty parts between separators vanish, so //C/
    // becomes C alone and a single / the root, but an option with an empty value, as in --skip=,
    // is a usage error. The --undo row is an error as well, yet the directory read from it stays
    // in the list.
    const std::vector<ParseCase> cases = {
        {{"--only", "\\A\\B", "b:"}, false, {{"A", "B"}}, {}, {}, {}},
        {{"--only=/A/B", "--only", "//C/"}, false, {{"A", "B"}, {"C"}}, {}, {}, {}},
        {{"--below", "/", "--skip-below=/X", "--skip", "\\X\\Y"}, false, {}, {{}}, {{"X", "Y"}}, {{"X"}}},
        {{"--only"}, true, {}, {}, {}, {}},
        {{"--skip="}, true, {}, {}, {}, {}},
        {{"--skipbelow", "/A"}, true, {}, {}, {}, {}},
        {{"--undo", "u", "--only", "/A"}, true, {{"A"}}, {}, {}, {}},
        {{"--check", "--below", "/A"}, false, {}, {{"A"}}, {}, {}},
    };
    for (const ParseCase& c : cases) {
        tessel::CommandLine line = tessel::parse_command_line(c.words);
        std::string shown = testing::PrintToString(c.words);
        EXPECT_EQ(line.usage_error, c.usage_error) << shown;
        EXPECT_EQ(line.selection.only, c.only) << shown;
        EXPECT_EQ(line.selection.below, c.below) << shown;
        EXPECT_EQ(line.selection.skip, c.skip) << shown;
        EXPECT_EQ(line.selection.skip_below, c.skip_below) << shown;
    }
}

TEST(Selection, ChoosesByOnlyOrBelowAndDropsBySkips)
{
    const std::vector<DirectoryName> root{};
    const std::vector<DirectoryName> docs{{"DOCS", ""}};
    const std::vector<DirectoryName> deep{{"DOCS", ""}, {"MYFILE~1", "My Files"}};
    const std::vector<DirectoryName> deeper{{"DOCS", ""}, {"MYFILE~1", "My Files"}, {"OLD", ""}};
    struct Case {
        tessel::Selection selection;
        std::vector<bool> chosen;  // root, docs, deep, deeper
    };
    // The lists stand in the order only, below, skip, skip_below. Only and below add up: case 4
    // takes the root from the one and OLD from the other. Only and skip touch the very directory
    // they name, so skipping DOCS in case 5 keeps what lies under it, while below and skip_below
    // take in both. Case 8 chooses nothing, since a path is matched from the root down and by
    // whole names.
    const std::vector<Case> cases = {
        {{}, {true, true, true, true}},
        {{{{"docs", "my files"}}, {}, {}, {}}, {false, false, true, false}},
        {{{{"DOCS", "MYFILE~1"}}, {}, {}, {}}, {false, false, true, false}},
        {{{}, {{"Docs"}}, {}, {}}, {false, true, true, true}},
        {{{{}}, {{"DOCS", "MY FILES", "OLD"}}, {}, {}}, {true, false, false, true}},
        {{{}, {{}}, {{"DOCS"}}, {}}, {true, false, true, true}},
        {{{}, {}, {}, {{"DOCS", "MY FILES"}}}, {true, true, false, false}},
        {{{}, {}, {{}}, {{"DOCS", "MY FILES", "OLD"}}}, {false, true, true, false}},
        {{{{"My"}}, {}, {}, {}}, {false, false, false, false}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(tessel::is_selected(c.selection, root), c.chosen[0]) << "case " << i;
        EXPECT_EQ(tessel::is_selected(c.selection, docs), c.chosen[1]) << "case " << i;
        EXPECT_EQ(tessel::is_selected(c.selection, deep), c.chosen[2]) << "case " << i;
        EXPECT_EQ(tessel::is_selected(c.selection, deeper), c.chosen[3]) << "case " << i;
    }
}

// Where a table of runs goes wrong: at a run's ends, between the codes of a run that steps by
// two, and for characters whose folding is more than one character (left as they are).
TEST(CaseFolding, FoldsAsUnicodeSimpleFoldingDoes)
{
    // U+0100 folds to its neighbour U+0101, which stays as it is. The last row lies past U+10FFFF,
    // in the range where decode_utf8 puts bytes it cannot decode, and has to come back unchanged
    // although its low byte is that of an A.
    const std::vector<std::pair<char32_t, char32_t>> cases = {
        {U'@', U'@'},           {U'A', U'a'},           {U'Z', U'z'},           {U'[', U'['},
        {U'a', U'a'},           {U'\u00DE', U'\u00FE'}, {U'\u00D7', U'\u00D7'}, {U'\u00DF', U'\u00DF'},
        {U'\u0100', U'\u0101'}, {U'\u0101', U'\u0101'}, {U'\u012E', U'\u012F'}, {U'\u0130', U'\u0130'},
        {U'\u0178', U'\u00FF'}, {U'\u017F', U's'},       {U'\u03A3', U'\u03C3'}, {U'\u03C2', U'\u03C3'},
        {U'\u1E9E', U'\u00DF'}, {U'\u212A', U'k'},       {U'\U00010400', U'\U00010428'},
        {U'\U0001E921', U'\U0001E943'}, {U'\U0001E922', U'\U0001E922'}, {U'\U0010FFFF', U'\U0010FFFF'},
        {char32_t{0x110041}, char32_t{0x110041}},
    };
    for (auto [c, folded] : cases)
        EXPECT_EQ(tessel::fold_case(c), folded) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(NameDecoding, TakesUtf8AndCodePage850)
{
    struct Case {
        std::string bytes;
        bool short_name;
        std::u32string codes;
    };
    // A byte that cannot be decoded as UTF-8 becomes 0x110000 plus its value: C3 before a
    // parenthesis gives 0x1100C3, and the parenthesis is read normally. E0 80 AF is an overlong
    // form and F4 90 80 80 would be 0x110000, so both fall apart into single bytes. In a short
    // name a first byte of 05 stands for E5, which would otherwise mark the slot deleted, and E5
    // is U+00D5 in code page 850; further on 05 is kept.
    const std::vector<Case> cases = {
        {"A\xC3\xA9", false, U"A\u00E9"},
        {"\xF0\x90\x90\x80", false, U"\U00010400"},
        {"\xED\xA0\x80", false, {char32_t{0xD800}}},  // a long name's lone surrogate, as its text holds it
        // Not UTF-8: each byte stands for itself, past Unicode's codes.
        {"\xC3", false, {char32_t{0x1100C3}}},
        {"\xC3(", false, {char32_t{0x1100C3}, U'('}},
        {"\xE0\x80\xAF", false, {char32_t{0x1100E0}, char32_t{0x110080}, char32_t{0x1100AF}}},
        {"\xF4\x90\x80\x80", false, {char32_t{0x1100F4}, char32_t{0x110090}, char32_t{0x110080}, char32_t{0x110080}}},
        {"\x9AN\xD8.\x9D\xFF", true, U"\u00DCN\u00CF.\u00D8\u00A0"},
        {"\x05X", true, U"\u00D5X"},
        {"X\x05", true, U"X\x05"},
    };
    for (const Case& c : cases) {
        std::u32string codes = c.short_name ? tessel::decode_short_name(c.bytes) : tessel::decode_utf8(c.bytes);
        EXPECT_TRUE(codes == c.codes) << testing::PrintToString(c.bytes);
    }
}

TEST(Selection, MatchesNamesBeyondAsciiWithoutRegardToCase)
{
    struct Case {
        std::string word;
        DirectoryName name;
        bool matches;
    };
    // The literal is split so that the C and the D behind a hex escape are not read as more of its
    // digits. In code page 850 the bytes spell ÜNÏCØD~1.
    const DirectoryName unicode_dir{"\x9AN\xD8" "C\x9D" "D~1", "Ünïcødé Dir"};
    // Case is folded on both sides, but accents count. The capital sigma of the word and the final
    // one of the long name both fold to U+03C3.
    const std::vector<Case> cases = {
        {"ÜNÏCØDÉ DIR", unicode_dir, true},
        {"ünïcød~1", unicode_dir, true},
        {"unicode dir", unicode_dir, false},
        {"é", {"\x90", ""}, true},
        {"e", {"\x90", ""}, false},
        {"õy", {"\x05Y", ""}, true},
        {"ΣΟΦΟΣ", {"_____", "σοφος"}, true},
        {"\U00010428", {"_", "\U00010400"}, true},
        // A byte that is not UTF-8 is not the character the code page makes of it.
        {"\x90", {"\x90", ""}, false},
    };
    for (const Case& c : cases) {
        const std::vector<DirectoryName> path{c.name};
        EXPECT_EQ(tessel::names_directory({c.word}, path), c.matches) << testing::PrintToString(c.word);
    }
}

// UTF-16 on disk: a character past the first 65,536 is a pair of surrogates, here split over
// two slots, and one without its other half is kept.
TEST(LongName, JoinsSurrogatePairsAcrossSlots)
{
    using testing_support::Slot;
    const Slot entry = testing_support::dir_slot("NAME~1", 5);
    // A long-name slot holds 13 units, so twelve letters put the high surrogate in the last place
    // of one slot and the low one in the next. The lone DC00 comes out as three bytes of its own,
    // ED B0 80.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"abcdefghijkl\U00010400", "abcdefghijkl\xF0\x90\x90\x80"},
        {std::u16string(u"ab") + char16_t{0xDC00} + u"c", "ab\xED\xB0\x80" "c"},
        {u"x\u00E9\u20AC", "x\xC3\xA9\xE2\x82\xAC"},
    };
    for (const auto& [units, text] : cases) {
        std::vector<Slot> slots = testing_support::long_name_slots(std::u16string_view(units), entry);
        // The short entry follows its long-name slots, so its number, counted from one, is the
        // slot count.
        slots.push_back(entry);
        std::vector<std::uint8_t> image;
        for (const Slot& slot : slots)
            image.insert(image.end(), slot.begin(), slot.end());
        EXPECT_EQ(tessel::long_name_before(image, static_cast<std::uint32_t>(slots.size()), 1), text);
    }
}

}  // namespace
