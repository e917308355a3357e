// The image builder's FAT16 and FAT32 layouts, as the standard tools read them: fsck.fat -n
// finds nothing wrong and mdir lists every name the builder put, long names included.
#include "wide_fat_layouts.h"

#include "support/tools.h"
#include "support/workspace.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using testing_support::RunResult;
using testing_support::run_program;
using testing_support::tool_path;
using tessel_test::BuiltVolume;

// The built volume saved as drive a: of a workspace.
struct SavedVolume {
    testing_support::Workspace space;
    std::string image = space.path("volume.img");

    explicit SavedVolume(const BuiltVolume& v)
    {
        testing_support::save_image(v.image, image);
        space.drive_table("drive a: file=\"" + image + "\"\n");
    }
    RunResult tool(const std::string& name, std::vector<std::string> args) const
    {
        return run_program(tool_path(name), space.options(std::move(args)));
    }
};

// What fsck.fat -n found to report, past its version and its summary. The builder leaves
// FSInfo's free count unknown, which fsck.fat mentions as no fault.
std::string findings(const RunResult& fsck, const std::string& image)
{
    std::string found;
    std::istringstream lines(fsck.out + fsck.err);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("fsck.fat ") && !line.starts_with(image + ": ") &&
            !line.starts_with("Free cluster summary uninitialized"))
            found += line + "\n";
    return found;
}

class ValidLayout : public testing::TestWithParam<tessel_test::SoundLayout> {};

TEST_P(ValidLayout, ChecksCleanAndListsEveryNameTheBuilderPut)
{
    BuiltVolume v = tessel_test::build(GetParam());
    SavedVolume saved(v);

    RunResult fsck = saved.tool("fsck.fat", {"-n", saved.image});
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
    EXPECT_EQ(findings(fsck, saved.image), "");
    RunResult mdir = saved.tool("mdir", {"-/", "-a", "a:/"});
    ASSERT_EQ(mdir.status, 0) << mdir.err;
    for (const std::string& name : v.names)
        EXPECT_NE(mdir.out.find(name), std::string::npos) << name << " not listed:\n" << mdir.out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ValidLayout, testing::ValuesIn(tessel_test::sound_layouts),
                         [](const testing::TestParamInfo<tessel_test::SoundLayout>& info) { return info.param.name; });

// mdir counts "." and ".." among the files: every slot but the deleted one.
TEST(LargestDirectory, ListsEveryEntry)
{
    SavedVolume saved(tessel_test::directory_of(65536));
    RunResult mdir = saved.tool("mdir", {"-a", "a:/BIG"});
    ASSERT_EQ(mdir.status, 0) << mdir.err;
    EXPECT_NE(mdir.out.find("65535 files"), std::string::npos) << mdir.out.substr(mdir.out.size() - 200);
}

// mtools follows the active FAT, in which SUB's second cluster and LAST.TXT are linked.
TEST(ActiveFat, IsTheOneMtoolsFollows)
{
    SavedVolume saved(tessel_test::active_second_fat());
    RunResult file = saved.tool("mtype", {"a:/SUB/LAST.TXT"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "last file");
}

}  // namespace
