// The selection options as the command line reads them, and which directories they choose.
#include "tessel/command_line.h"
#include "tessel/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessel::DirectoryName;
using tessel::DirectoryWords;

// Checks the selection options in two stages: parse_command_line turns words into four lists of
// directory paths, and is_selected applies such lists to one directory's path. Both tests are
// tables, and a failure shows the words or the index of the row it came from. In the tables {} is
// a list without a path, while {{}} is a list holding the empty path, which stands for the root.
struct ParseCase {
    std::vector<std::string_view> words;
    bool usage_error;
    std::vector<DirectoryWords> only, below, skip, skip_below;
};

TEST(SelectionOptions, AreReadRepeatedWithEitherSeparator)
{
    // One --only takes one path, so the b: behind \A\B lands in no list. Extra slashes add no
    // empty word: //C/ is just C. The lists are compared on usage errors too, which is why the
    // --undo row still expects A.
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
    // With only and below both empty every path starts out chosen; otherwise a match in either is
    // enough, and the skips then take away. Row 5 drops DOCS by skip but keeps what lies under it,
    // row 6 drops the whole branch. In row 8 My chooses nothing, as a word has to equal a whole
    // name.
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

}  // namespace
