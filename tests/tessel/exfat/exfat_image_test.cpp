// The exFAT image builder against the real checker: every layout it makes is one fsck.exfat
// finds clean, so the layouts the other tests build are volumes and not only bytes. Not here:
// vendor entries after a File set's names and the volume GUID entry, which the format allows
// but exfatprogs 1.2's checker takes for damage.
#include "support/exfat_image.h"
#include "support/tools.h"
#include "support/workspace.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;

struct BuiltLayout {
    const char* name;
    ExfatGeometry geometry;
    std::function<void(ExfatImage&)> fill;
};

void PrintTo(const BuiltLayout& l, std::ostream* os)
{
    *os << l.name;
}

std::vector<ExfatEntry> join(std::vector<ExfatEntry> a, const std::vector<ExfatEntry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A subdirectory holding one file, placed from root entry `at`.
void nested(ExfatImage& image, std::size_t at, bool no_fat_chain)
{
    ExfatDirectory dir = make_exfat_directory(image, 1, no_fat_chain);
    ExfatFileData data = put_exfat_file_data(image, "inside\n", no_fat_chain);
    set_exfat_entries(image, dir.chain, 0, exfat_data_set(u"inner.txt", data));
    set_exfat_entries(image, image.root, at, exfat_directory_set(image, u"Sub", dir));
}

const BuiltLayout layouts[] = {
    {"Empty", {}, [](ExfatImage&) {}},
    {"Labelled", [] { ExfatGeometry g; g.label = u"CARD"; return g; }(), [](ExfatImage&) {}},
    {"FilesAndDeletedSets", {}, [](ExfatImage& image) {
         ExfatFileData a = put_exfat_file_data(image, "alpha\n", false);
         ExfatFileData b = put_exfat_file_data(image, std::string(9000, 'b'), false);
         auto gone = exfat_deleted(exfat_file_set(u"gone.txt", exfat_attr_archive, 0, 0, false));
         std::size_t k = image.root_first_free_entry;
         set_exfat_entries(image, image.root, k, exfat_data_set(u"alpha.txt", a));
         set_exfat_entries(image, image.root, k + 3, gone);
         set_exfat_entries(image, image.root, k + 6, exfat_data_set(u"b with a name longer than fifteen", b));
     }},
    {"ChainedAndContiguousDirectories", {}, [](ExfatImage& image) {
         nested(image, image.root_first_free_entry, false);
         nested(image, image.root_first_free_entry + 3, true);
     }},
    {"RootOverThreeClusters", [] { ExfatGeometry g; g.sectors_per_cluster_shift = 0; g.root_clusters = 3; return g; }(), [](ExfatImage& image) {
         // 16 entries a cluster: the set from entry 14 runs into the root's second cluster.
         std::vector<ExfatEntry> set = exfat_file_set(u"edge", exfat_attr_archive, 0, 0, false);
         set_exfat_entries(image, image.root, 14, set);
         set_exfat_entries(image, image.root, 33, exfat_file_set(u"third", exfat_attr_archive, 0, 0, false));
     }},
    {"FragmentedRootAndDirectory", [] { ExfatGeometry g; g.sectors_per_cluster_shift = 0; return g; }(),
     [](ExfatImage& image) {
         ExfatDirectory dir = make_exfat_directory(image, 1, false);
         ExfatFileData between = put_exfat_file_data(image, std::string(700, 'x'), false);
         extend_exfat_chain(image, image.root, 1);
         extend_exfat_chain(image, dir.chain, 2);
         // Sets from entry 14 on: one runs across the edge into the root's second cluster.
         set_exfat_entries(image, image.root, 14,
                           join(exfat_data_set(u"between", between), exfat_directory_set(image, u"Grown", dir)));
         set_exfat_entries(image, dir.chain, 30, exfat_file_set(u"over the edge", exfat_attr_archive, 0, 0, false));
     }},
    {"FourKilobyteSectors", [] { ExfatGeometry g; g.bytes_per_sector_shift = 12; g.sectors_per_cluster_shift = 0; return g; }(),
     [](ExfatImage& image) { nested(image, image.root_first_free_entry, false); }},
    {"NonAsciiNames", {}, [](ExfatImage& image) {
         set_exfat_entries(image, image.root, image.root_first_free_entry,
                           exfat_file_set(u"\u00e9t\u00e9 \u65e5\u672c", exfat_attr_archive, 0, 0, false));
     }},
};

class BuiltVolume : public ::testing::TestWithParam<BuiltLayout> {};

TEST_P(BuiltVolume, ChecksClean)
{
    ExfatImage image = make_exfat_image(GetParam().geometry);
    GetParam().fill(image);
    Workspace space;
    save_exfat_image(image, space.path("volume.img"));
    expect_fsck_exfat_clean(space.path("volume.img"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BuiltVolume, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The checker is not lenient with what the builder makes: a set's byte changed without its
// checksum, or a cluster in use that the bitmap calls free, is a fault it finds.
TEST(BuiltVolume, DamageIsFound)
{
    for (int damage = 0; damage < 2; ++damage) {
        ExfatImage image = make_exfat_image();
        ExfatFileData data = put_exfat_file_data(image, "contents\n", false);
        std::vector<ExfatEntry> set = exfat_data_set(u"file.txt", data);
        if (damage == 0)
            set[0][4] ^= 0x01;  // the read-only attribute, the checksum as it was
        else
            set_exfat_bitmap(image, data.chain.front(), false);
        set_exfat_entries(image, image.root, image.root_first_free_entry, set);
        Workspace space;
        save_exfat_image(image, space.path("volume.img"));
        RunOptions run;
        run.args = {"-n", space.path("volume.img")};
        EXPECT_NE(run_program(tool_path("fsck.exfat", "exfatprogs"), run).status, 0) << "damage " << damage;
    }
}

}  // namespace
