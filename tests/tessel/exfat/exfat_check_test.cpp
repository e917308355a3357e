// The check of an exFAT compaction, on a volume the image builder made: its walk finds each
// directory where the builder put it, a right compaction (the tests' own, plain one) passes and
// fsck.exfat finds it clean, and each kind of wrong result is caught and told by directory and
// entry.
#include "support/exfat_check.h"
#include "support/exfat_image.h"
#include "support/workspace.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// Clusters of 512 bytes, 16 entries each. The root: the label, bitmap and up-case entries, then
// deleted sets between files and two directories, the set of /Chained across the root's cluster
// edge. /Chained: two clusters with a file's between them, a set across its edge, deleted sets
// among five files. /Contiguous: no chain in the FAT, holding /Contiguous/Deeper. Each directory
// opens with a deleted set.
struct BuiltVolume {
    ExfatImage image;
    ExfatDirectory chained;
    ExfatDirectory contiguous;
    ExfatDirectory deeper;
    ExfatFileData alpha;
};

BuiltVolume built_volume()
{
    ExfatGeometry g;
    g.sectors_per_cluster_shift = 0;
    g.root_clusters = 2;
    BuiltVolume b{make_exfat_image(g), {}, {}, {}, {}};
    ExfatImage& image = b.image;
    b.alpha = put_exfat_file_data(image, "alpha\n", false);
    b.chained = make_exfat_directory(image, 1, false);
    ExfatFileData between = put_exfat_file_data(image, std::string(600, 'x'), false);
    // Comes after the file's data, so that its two clusters (600 bytes at 512 each) lie between
    // the directory's first cluster and this one.
    extend_exfat_chain(image, b.chained.chain, 1);
    b.contiguous = make_exfat_directory(image, 1, true);
    b.deeper = make_exfat_directory(image, 1, false);
    ExfatFileData deep = put_exfat_file_data(image, "deep\n", true);

    // Entries are written after the chains are complete, because a directory's set records its
    // length: made before the extension, /Chained's would say one cluster. A set here takes three
    // entries (file, stream and one name entry, enough for 15 characters), so from entry 3 they
    // start at 3, 6, 9, 12, 15, 18 and 21. /Chained's, at 15, has one entry in the first cluster
    // and two in the next.
    set_exfat_entries(image, image.root, image.root_first_free_entry,
                      exfat_joined({exfat_gone_file(u"gone.txt"), exfat_data_set(u"alpha.txt", b.alpha), exfat_data_set(u"between", between),
                            exfat_gone_file(u"also gone"), exfat_directory_set(image, u"Chained", b.chained),
                            exfat_directory_set(image, u"Contiguous", b.contiguous), exfat_gone_file(u"last gone")}));
    // In use are "one" at 3, "two" at 9, "three" at 12, "across the edge" at 15 to 17, over the
    // cluster edge at 16, and "last" at 21.
    set_exfat_entries(image, b.chained.chain, 0,
                      exfat_joined({exfat_gone_file(u"x"), exfat_empty_file(u"one"), exfat_gone_file(u"y"), exfat_empty_file(u"two"), exfat_empty_file(u"three"),
                            exfat_empty_file(u"across the edge"), exfat_gone_file(u"z"), exfat_empty_file(u"last")}));
    set_exfat_entries(image, b.contiguous.chain, 0,
                      exfat_joined({exfat_gone_file(u"old"), exfat_directory_set(image, u"Deeper", b.deeper), exfat_data_set(u"deep.txt", deep)}));
    set_exfat_entries(image, b.deeper.chain, 0, exfat_joined({exfat_gone_file(u"older"), exfat_empty_file(u"bottom.txt")}));
    return b;
}

// Reads the clusters to their end, unused entries too: two clusters of 512 bytes give 32 entries.
// The result is a copy, to be changed and put back with set_exfat_entries.
std::vector<ExfatEntry> entries_in(const ExfatImage& image, const Chain& chain)
{
    std::vector<std::uint8_t> bytes = exfat_directory_bytes(image, chain);
    std::vector<ExfatEntry> entries(bytes.size() / 32);
    for (std::size_t k = 0; k < entries.size(); ++k)
        std::copy_n(bytes.begin() + static_cast<long>(k * 32), 32, entries[k].begin());
    return entries;
}

std::string clusters_text(const Chain& chain)
{
    std::string text;
    for (std::uint32_t c : chain)
        text += (text.empty() ? "" : ",") + std::to_string(c);
    return text;
}

TEST(ExfatTree, FindsEachDirectoryWhereTheBuilderPutIt)
{
    BuiltVolume b = built_volume();
    ExfatTree tree = exfat_tree(b.image.bytes);
    EXPECT_TRUE(tree.faults.empty()) << ::testing::PrintToString(tree.faults);
    struct Expected {
        const char* path;
        Chain clusters;
        bool no_fat_chain;
    };
    // The order counts as well: a directory comes before those below it, and siblings come as
    // their entries stand.
    const Expected expected[] = {{"/", b.image.root, false},
                                 {"/Chained", b.chained.chain, false},
                                 {"/Contiguous", b.contiguous.chain, true},
                                 {"/Contiguous/Deeper", b.deeper.chain, false}};
    ASSERT_EQ(tree.directories.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ExfatDirectoryRegion& found = tree.directories[i];
        EXPECT_EQ(found.path, expected[i].path);
        EXPECT_EQ(found.clusters, expected[i].clusters) << found.path;
        EXPECT_EQ(found.length, expected[i].clusters.size() * exfat_cluster_bytes(b.image)) << found.path;
        EXPECT_EQ(found.no_fat_chain, expected[i].no_fat_chain) << found.path;
    }
}

void set_fat_entry(ExfatImage& image, std::uint32_t cluster, std::uint32_t next)
{
    std::size_t at = image.geometry.fat_offset * exfat_sector_bytes(image) + std::size_t{cluster} * 4;
    for (std::size_t i = 0; i < 4; ++i)
        image.bytes[at + i] = static_cast<std::uint8_t>(next >> (8 * i));
}

// A chain the walk cannot follow is told, and what stands below it is not walked.
TEST(ExfatTree, TellsAChainItCannotFollow)
{
    struct Case {
        const char* name;
        void (*damage)(BuiltVolume&);
        std::string told;
        std::size_t found;
    };
    BuiltVolume b = built_volume();
    // The messages are made from one volume and the damage is done to another, which works because
    // built_volume gives the same clusters at each call. The root has no recorded length, so its
    // loop is told as a loop, and not even the root is listed. /Chained is linked back to its
    // start too, but there the length of two clusters runs out first. A fault in /Chained leaves
    // the root, /Contiguous and /Contiguous/Deeper, the 3 found.
    const Case cases[] = {
        {"RootLoops", [](BuiltVolume& v) { set_fat_entry(v.image, v.image.root[1], v.image.root[0]); },
         "/: the chain loops at cluster " + std::to_string(b.image.root[0]), 0},
        {"RunsPastItsLength", [](BuiltVolume& v) { set_fat_entry(v.image, v.chained.chain[1], v.chained.chain[0]); },
         "/Chained: its chain runs past its length of 2 clusters", 3},
        {"LeavesTheHeap", [](BuiltVolume& v) { set_fat_entry(v.image, v.chained.chain[0], 0x0FFFFFF0); },
         "/Chained: cluster 1 of its 2 is 268435440, outside the heap", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltVolume v = built_volume();
        c.damage(v);
        ExfatTree tree = exfat_tree(v.image.bytes);
        EXPECT_EQ(tree.faults, std::vector<std::string>{c.told});
        EXPECT_EQ(tree.directories.size(), c.found);
    }
}

TEST(PlainCompaction, OfTheBuiltVolumeChecksClean)
{
    BuiltVolume b = built_volume();
    Workspace space;
    save_exfat_image(b.image, space.path("before.img"));
    // Checked before the compaction as well, so that a complaint about the second image points to
    // the compaction and not to the builder.
    expect_fsck_exfat_clean(space.path("before.img"));
    b.image.bytes = exfat_compacted_plainly(b.image.bytes);
    save_exfat_image(b.image, space.path("after.img"));
    expect_fsck_exfat_clean(space.path("after.img"));
}

// A result: the plain compaction of the built volume with one fault made in it, and a line
// that the check must tell (none: the check finds nothing).
struct ResultCase {
    const char* name;
    std::function<void(BuiltVolume& after, const BuiltVolume& before)> fault;
    // Takes the volume before the run, since the messages name its clusters. An empty function,
    // from nullptr in the table, stands for no fault.
    std::function<std::string(const BuiltVolume&)> told;
};

// GoogleTest finds this through the type's namespace, so it has to stay in the same one as
// ResultCase.
void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.name;
}

// The entry numbers below rest on where the plain compaction leaves the sets. Root: the label,
// bitmap and up-case entries at 0 to 2, alpha.txt at 3, between at 6, /Chained at 9, /Contiguous
// at 12, zeros from 15. /Chained: "one" at 0, "two" at 3, "three" at 6, "across the edge" at 9,
// "last" at 12, zeros from 15. Adding or removing a set in built_volume shifts them.
const ResultCase result_cases[] = {
    {"RightCompaction", [](BuiltVolume&, const BuiltVolume&) {}, nullptr},
    {"NothingDone", [](BuiltVolume& after, const BuiltVolume& before) { after.image.bytes = before.image.bytes; },
     [](const BuiltVolume&) { return "/: the deleted entry 3 (type 0x05) stands before entry 6, in use"; }},
    {"TwoSetsSwapped",
     [](BuiltVolume& after, const BuiltVolume&) {
         std::vector<ExfatEntry> e = entries_in(after.image, after.chained.chain);
         // Trades entries 3 to 5 ("two") with 6 to 8 ("three"), so both sets stay whole and just
         // their order is wrong.
         std::swap_ranges(e.begin() + 3, e.begin() + 6, e.begin() + 6);
         set_exfat_entries(after.image, after.chained.chain, 0, e);
     },
     [](const BuiltVolume&) {
         return "/Chained: set 1, \"two\" at entry 9 before the run, stands out of order after it: set 2, at entry 6";
     }},
    {"SetLost",
     [](BuiltVolume& after, const BuiltVolume&) { set_exfat_entries(after.image, after.chained.chain, 12, {{}, {}, {}}); },
     [](const BuiltVolume&) { return "/Chained: 5 sets in use before the run, 4 after"; }},
    {"ByteOfAnEntryChanged",
     [](BuiltVolume& after, const BuiltVolume&) {
         after.image.bytes[exfat_cluster_offset(after.image, after.deeper.chain[0]) + 32 * 1 + 9] ^= 0x10;
     },
     [](const BuiltVolume&) {
         return "/Contiguous/Deeper: set 0, \"bottom.txt\" at entry 3 before the run, changed at entry 0: byte 9 of its "
                "entry 1 was 0x00, is 0x10";
     }},
    {"DeletedSetLeftBeforeALiveOne",
     [](BuiltVolume& after, const BuiltVolume&) {
         std::vector<ExfatEntry> e = entries_in(after.image, after.image.root);
         std::vector<ExfatEntry> deleted = exfat_gone_file(u"gone.txt");
         // The three deleted entries push the live sets up, alpha.txt from 3 to 6. Three zero
         // entries are then dropped from the end, to keep the 32 that the root's two clusters
         // hold.
         e.insert(e.begin() + 3, deleted.begin(), deleted.end());
         e.resize(e.size() - deleted.size());
         set_exfat_entries(after.image, after.image.root, 0, e);
     },
     [](const BuiltVolume&) { return "/: the deleted entry 3 (type 0x05) stands before entry 6, in use"; }},
    {"SetAfterAnUnusedEntry",
     [](BuiltVolume& after, const BuiltVolume&) {
         std::vector<ExfatEntry> e = entries_in(after.image, after.chained.chain);
         // Moves "last" from 12 to 15 and the zeros of 15 to 17 in front of it. An unused entry
         // marks the end of a directory, so a reader stopping there would miss the set.
         std::rotate(e.begin() + 12, e.begin() + 15, e.begin() + 18);
         set_exfat_entries(after.image, after.chained.chain, 0, e);
     },
     [](const BuiltVolume&) { return "/Chained: entry 15 (type 0x85) follows the unused entry 12"; }},
    {"VacatedEntriesLeftDeleted",
     [](BuiltVolume& after, const BuiltVolume& before) {
         std::vector<ExfatEntry> was = entries_in(before.image, before.image.root);
         // Before the run, entries 15 to 23 held the sets of /Chained, /Contiguous and "last
         // gone". Here they come back as deleted entries where zeros should be, and entry 15 is
         // the first of them.
         for (std::size_t k = 15; k < 24; ++k)
             set_exfat_entries(after.image, after.image.root, k, exfat_deleted({was[k]}));
     },
     [](const BuiltVolume&) { return "/: entry 15, past the sets in use, changed and is not zeros"; }},
    {"ByteOfFileDataChanged",
     [](BuiltVolume& after, const BuiltVolume&) {
         // Byte 2 of "alpha\n" is 'p', 0x70, and flipping 0x20 makes it 0x50. No directory entry
         // changes, so the fault can be found only by comparing file data.
         after.image.bytes[exfat_cluster_offset(after.image, after.alpha.chain[0]) + 2] ^= 0x20;
     },
     [](const BuiltVolume& b) {
         return "byte " + std::to_string(exfat_cluster_offset(b.image, b.alpha.chain[0]) + 2) + " of the volume, in cluster " +
                std::to_string(b.alpha.chain[0]) + ", no directory's, was 0x70, is 0x50";
     }},
    {"DirectoryShortened",
     [](BuiltVolume& after, const BuiltVolume&) {
         // Its stream says one cluster, the FAT ends it there and the bitmap frees the other.
         std::vector<ExfatEntry> root = entries_in(after.image, after.image.root);
         std::vector<ExfatEntry> set(root.begin() + 9, root.begin() + 12);
         // The stream entry's two 64-bit lengths start at bytes 8 and 24. 1024 is stored as 00 04,
         // so writing 02 to the second byte makes it 512.
         for (std::size_t at : {8, 24})
             set[1][at + 1] = 0x02;  // 512 bytes
         // The set's checksum covers the lengths, so it has to be renewed after they change.
         reseal_exfat_set(set);
         set_exfat_entries(after.image, after.image.root, 9, set);
         // The five sets take 15 entries and fit the 16 of the first cluster, so no set is lost.
         // Stream, FAT and bitmap agree with one another, and the loss shows only against the
         // volume before the run.
         set_exfat_chain(after.image, {after.chained.chain[0]});
         set_exfat_bitmap(after.image, after.chained.chain[1], false);
     },
     [](const BuiltVolume& b) {
         return "/Chained: 1024 bytes in clusters " + clusters_text(b.chained.chain) + " before the run, 512 in " +
                std::to_string(b.chained.chain[0]) + " after";
     }},
};

class CompactionResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(CompactionResult, IsJudged)
{
    const BuiltVolume before = built_volume();
    BuiltVolume after = before;
    after.image.bytes = exfat_compacted_plainly(after.image.bytes);
    GetParam().fault(after, before);

    std::vector<std::string> faults = exfat_compaction_faults(before.image.bytes, after.image.bytes);

    // The return is needed: calling an empty std::function would throw std::bad_function_call.
    if (!GetParam().told) {
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        return;
    }
    std::string told = GetParam().told(before);
    // The line has to be among those told, not the only one, since a single change may draw
    // several.
    EXPECT_NE(std::find(faults.begin(), faults.end(), told), faults.end())
        << "expected: " << told << "\ntold: " << ::testing::PrintToString(faults);
}

INSTANTIATE_TEST_SUITE_P(Faults, CompactionResult, ::testing::ValuesIn(result_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
