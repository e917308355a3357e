// The read-only pass before the first write: what it refuses, with nothing written, and the plan
// it makes of a healthy tree.
#include "in_process_run.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"

#include "support/process.h"
#include "tessel/plan/tree_check.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

// 360 KB with a one-sector root: root at sector 5, cluster n at sector 6 + 2 (n - 2).
FatGeometry small()
{
    // Sixteen entries of 32 bytes fill one sector, which puts cluster 2 at sector 6. The sector
    // numbers expected below rest on this, and a root listed in a test can have no more than 16
    // slots.
    FatGeometry g = floppy_360k();
    g.root_entries = 16;
    return g;
}

// BIG, at cluster 3, of 32 clusters: the repack refuses it as too many files when it gets there.
void make_too_large_directory(FatImage& image)
{
    // Clusters 3 to 34 are taken, which leaves cluster 2 and those from 35 on for the other
    // directories of a test. With one cluster fewer the repack would accept the directory.
    testing_support::Chain chain;
    for (std::uint16_t c = 3; c < 3 + 32; ++c)
        chain.push_back(c);
    make_directory(image, chain, 0, {});
}

// The size goes with the cluster because the pass compares a file's size with the length of its
// chain: an empty file has neither, and 100 bytes fit a chain of one cluster.
Slot named(const std::string& name, std::uint16_t first_cluster = 0)
{
    return file_slot(name, attr_archive, first_cluster, first_cluster == 0 ? 0 : 100);
}

// The slots before, then what a tool that knows no long names leaves of a long-named file it
// deletes (its long-name slots, its short entry marked), then the slots after.
std::vector<Slot> long_name_of_deleted_file(const std::string& long_name, const std::string& short_name,
                                            std::vector<Slot> before, const std::vector<Slot>& after)
{
    // The same marked entry is handed to long_name_slots and then stored behind the slots it
    // returns. The list called before comes by value and is extended in place, so the caller's own
    // stays as it was.
    Slot entry = deleted_slot(short_name);
    for (const Slot& slot : long_name_slots(long_name, entry))
        before.push_back(slot);
    before.push_back(entry);
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// The frame that the one-line refusals share; the argument starts with the path. Refusals about a
// damaged chain, a file's length, a doubled name or stray long names are worded differently and
// written out in their rows.
std::string refusal(const std::string& what)
{
    return "\r\n\r\n Directory " + what + " \r\n     I cannot repack this drive ";
}

// The setup is a plain function pointer, so the lambdas of the table can capture nothing and a
// case has to put all its damage into the image. The name becomes part of the test's name, where
// GoogleTest wants it unique and without spaces or punctuation.
struct DamageCase {
    const char* name;
    void (*setup)(FatImage&);
    std::string screen;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamageCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedTree : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTree, IsRefusedBeforeAnythingIsWritten)
{
    const DamageCase& c = GetParam();
    FatImage image = make_fat_image(small());
    // The image goes in by reference because a case may replace it whole, as the one with the
    // doubled cluster size does.
    c.setup(image);

    in_process::Outcome outcome = in_process::checked_repack(image);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out), visible(c.screen));
    // A write that puts back the same bytes would escape the comparison of the images, so the
    // transfers are searched for a write as well.
    EXPECT_EQ(in_process::transfer_text(outcome.transfers).find('W'), std::string::npos)
        << in_process::transfer_text(outcome.transfers);
    EXPECT_EQ(first_difference(outcome.image, image.bytes), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Pass, DamagedTree,
    testing::Values(
        DamageCase{"DirectoryChainRunsIntoAFile",
                   [](FatImage& image) {
                       // FILE.TXT starts on DIR's second cluster. Its 512 bytes fit the one
                       // cluster that the chain has from there on, so size and length agree and
                       // the sharing is the damage left to report.
                       set_root_slots(image, {dir_slot("DIR", 2), file_slot("FILE.TXT", attr_archive, 3, 512)});
                       make_directory(image, {2, 3}, 0, {});
                   },
                   refusal("\\DIR shares clusters with \\FILE.TXT")},
        DamageCase{"DirectoryChainRunsIntoItsOwnSubdirectory",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("DIR", 2)});
                       make_directory(image, {2, 3}, 0, {dir_slot("SUB", 3)});
                       // The order of the calls matters: this one writes SUB's own . and .. over
                       // the second cluster of DIR, so SUB looks sound by itself and the chain of
                       // DIR is what gives it away.
                       make_directory(image, {3}, 2, {});
                   },
                   refusal("\\DIR\\SUB shares clusters with \\DIR")},
        DamageCase{"ChainsOfTwoDirectoriesMerge",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("ONE", 2), dir_slot("TWO", 3)});
                       make_directory(image, {2, 4}, 0, {});
                       // Each chain starts on a cluster of its own and ends on cluster 4.
                       make_directory(image, {3, 4}, 0, {});
                   },
                   refusal("\\TWO shares clusters with \\ONE")},
        DamageCase{"TwoEntriesNameOneDirectory",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("X", 2), dir_slot("Y", 2)});
                       // One directory serves both entries. The one met later, Y, is refused and
                       // the earlier one is named as the holder.
                       make_directory(image, {2}, 0, {});
                   },
                   refusal("\\Y shares clusters with \\X")},
        DamageCase{"HiddenDirectoryOnAnotherDirectorysChain",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("DIR", 2), dir_slot("HID", 3, attr_dir | 0x02)});
                       // HID's cluster is the second of DIR and so has no dot entries either, yet
                       // the sharing is what gets reported. A hidden directory is never written,
                       // but its chain still counts against the others.
                       make_directory(image, {2, 3}, 0, {});
                   },
                   refusal("\\DIR shares clusters with \\HID")},
        // The scan takes a never-used first slot for an ordinary one and goes on behind it.
        DamageCase{"FileBehindANeverUsedFirstSlotRunsIntoADirectory",
                   [](FatImage& image) {
                       set_root_slots(image, {never_used_slot(), file_slot("F", attr_archive, 2, 100), dir_slot("DIR", 2)});
                       make_directory(image, {2}, 0, {});
                   },
                   refusal("\\DIR shares clusters with \\F")},
        DamageCase{"FileInOneDirectoryRunsIntoAnother",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("A", 2), dir_slot("B", 3)});
                       // 2,048 bytes ask for two clusters, and the FAT entry set below leads from
                       // 5 to 3, the cluster of B. Size and chain length therefore agree, and the
                       // file is wrong in nothing but where its chain goes.
                       make_directory(image, {2}, 0, {file_slot("F.TXT", attr_archive, 5, 2048)});
                       make_directory(image, {3}, 0, {});
                       set_fat_entry(image, 5, 3);
                   },
                   refusal("\\B shares clusters with \\A\\F.TXT")},
        DamageCase{"FileBeyondADirectoryTooLargeRunsIntoAnEarlierOne",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("ONE", 2), dir_slot("BIG", 3), dir_slot("AFTER", 40)});
                       make_directory(image, {2}, 0, {});
                       make_too_large_directory(image);
                       // F starts on the cluster of ONE. The repack would write ONE before it came
                       // to BIG, so a file that stands beyond BIG still counts against it.
                       make_directory(image, {40}, 0, {file_slot("F", attr_archive, 2, 100)});
                   },
                   refusal("\\ONE shares clusters with \\AFTER\\F")},
        DamageCase{"DirectoryPastTheEndOfTheImage",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("A", 2)});
                       make_directory(image, {2}, 0, {dir_slot("B", 300)});
                       // The directory is written while its cluster still exists in the image, and
                       // the image is cut afterwards.
                       make_directory(image, {300}, 2, {});
                       // The boot sector still says 720 sectors; cluster 300 is at sector 602.
                       image.bytes.resize(600 * 512);
                   },
                   refusal("\\A\\B lies past the end of the disk")},
        DamageCase{"EntryPointsAtAnAncestor",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("DIR", 2)});
                       make_directory(image, {2}, 0, {dir_slot("DIR", 3)});
                       // The innermost entry leads back to cluster 2, and a walk that followed it
                       // would go round without end. The refusal shows the whole path, so DIR
                       // appears three times.
                       make_directory(image, {3}, 2, {dir_slot("DIR", 2)});
                   },
                   refusal("\\DIR\\DIR\\DIR is inside itself")},
        DamageCase{"ChainOfANestedDirectoryEndsOnAFreeEntry",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("A", 2)});
                       make_directory(image, {2}, 0, {dir_slot("B.D", 3)});
                       make_directory(image, {3, 4}, 2, {});
                       // The chain 3, 4 now runs into 0, which marks a free cluster, where an end
                       // mark belongs.
                       set_fat_entry(image, 4, 0);
                   },
                   "\r\n\r\n Directory cluster chain is damaged in \\A\\B.D \r\n     I cannot repack this drive "},
        DamageCase{"DotEntryNamesAnotherCluster",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("DIR", 2)});
                       make_directory(image, {2}, 0, {});
                       // The . entry in slot 1 is overwritten with one that gives cluster 3, while
                       // the directory itself starts at 2.
                       set_directory_slots(image, {2}, {dir_slot(".", 3)}, 1);
                   },
                   refusal("\\DIR does not begin with its . and .. entries")},
        DamageCase{"DotDotEntryNamesTheRootBelowASubdirectory",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("A", 2)});
                       make_directory(image, {2}, 0, {dir_slot("B", 3)});
                       // The 0 makes the .. entry of B name the root, but B lies in A, so its ..
                       // should give cluster 2.
                       make_directory(image, {3}, 0, {});
                   },
                   refusal("\\A\\B does not begin with its . and .. entries")},
        DamageCase{"HiddenDirectoryThatIsAFile",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("HID", 2, attr_dir | 0x02)});
                       // Plain text stands where the two dot entries belong. HID would never be
                       // written, yet it has to begin like a directory all the same.
                       set_file_data(image, {2}, "not a directory");
                   },
                   refusal("\\HID does not begin with its . and .. entries")},
        DamageCase{"HiddenDirectoryChainHoldsTheBadClusterMark",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("HID", 2, attr_dir | 0x02)});
                       make_directory(image, {2, 3}, 0, {});
                       // 0xFF7 marks a bad cluster in a 12-bit FAT. Here it replaces the link from
                       // cluster 2 to 3.
                       set_fat_entry(image, 2, 0xFF7);
                   },
                   "\r\n\r\n Directory cluster chain is damaged in \\HID \r\n     I cannot repack this drive "},
        // Below a hidden directory nothing is written, but every chain is looked at.
        DamageCase{"DirectoryChainRunsIntoAFileBelowAHiddenOne",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("DIR", 2), dir_slot("HID", 4, attr_dir | 0x02)});
                       make_directory(image, {2, 3}, 0, {});
                       make_directory(image, {4}, 0, {dir_slot("IN", 5)});
                       make_directory(image, {5}, 4, {file_slot("F", attr_archive, 3, 100)});
                   },
                   refusal("\\DIR shares clusters with \\HID\\IN\\F")},
        DamageCase{"NameHeldTwiceInTheRoot",
                   [](FatImage& image) {
                       // The two copies are slots 1 and 4, with a gap and another file between
                       // them, so comparing neighbours alone would not find them.
                       set_root_slots(image, {named("F.TXT"), deleted_slot("X"), named("G"), named("F.TXT")});
                   },
                   "\r\n\r\n Directory \\ holds F.TXT twice \r\n"
                   "     Put an earlier run back with tessel --undo, or run fsck.fat \r\n"
                   "     I cannot repack this drive "},
        DamageCase{"FileLongerThanItsChain",
                   [](FatImage& image) {
                       // 3,000 bytes need three clusters of 1,024, and the chain has two.
                       set_root_slots(image, {file_slot("F", attr_archive, 5, 3000)});
                       set_chain(image, {5, 6});
                   },
                   "\r\n\r\n File \\F and its cluster chain differ in length \r\n     I cannot repack this drive "},
        DamageCase{"FileShorterThanItsChain",
                   [](FatImage& image) {
                       set_root_slots(image, {dir_slot("DIR", 2)});
                       // 1,024 bytes fill one cluster exactly, so the second cluster of the chain
                       // is one too many.
                       make_directory(image, {2}, 0, {file_slot("G", attr_archive, 5, 1024)});
                       set_chain(image, {5, 6});
                   },
                   "\r\n\r\n File \\DIR\\G and its cluster chain differ in length \r\n     I cannot repack this drive "},
        // Made with clusters of one sector, said to have two: SUB at cluster 2 starts where it
        // did, but is read together with the first half of F.
        DamageCase{"ClusterSizeDoubledUnderADirectoryAtClusterTwo",
                   [](FatImage& image) {
                       image = make_fat_image(floppy_1440k());
                       set_root_slots(image, {dir_slot("SUB", 2)});
                       make_directory(image, {2}, 0, {file_slot("F", attr_archive, 3, 600)});
                       set_chain(image, {3, 4});
                       // Byte 13 of the boot sector holds the sectors per cluster. The 600 bytes
                       // of F needed two clusters of 512 but need a single one of 1,024, so its
                       // unchanged chain of two has become too long.
                       image.bytes[13] = 2;
                   },
                   "\r\n\r\n File \\SUB\\F and its cluster chain differ in length \r\n     I cannot repack this drive "},
        // What a tool that knows no long names leaves of a deleted TWIN.TXT: closing the gap
        // would give its long name to the TWIN.TXT behind it.
        DamageCase{"LongNameOfNoEntryWouldNameAnotherFile",
                   [](FatImage& image) {
                       set_root_slots(image, long_name_of_deleted_file("The old twin's long name.txt", "TWIN.TXT",
                                                                       {named("A.TXT")}, {named("TWIN.TXT")}));
                   },
                   "\r\n\r\n Directory \\ holds long-name slots that belong to no entry \r\n"
                   "     Closing its gaps would give them to another: fsck.fat removes them, tessel --any-fat closes over them \r\n"
                   "     I cannot repack this drive "}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// Long-name slots that belong to no entry, where no gap closing brings them in front of one: the
// run moves them as it moves every live slot, the vacated slot a copy of the never-used one.
TEST(LongNamesOfNoEntry, ThatNoGapClosingGivesAwayAreMovedLikeEveryLiveSlot)
{
    FatImage image = make_fat_image(small());
    // Gone.txt has eight characters and takes one long-name slot, which makes four slots: A, the
    // deleted X, the long-name slot and the marked entry.
    std::vector<Slot> slots = long_name_of_deleted_file("Gone.txt", "GONE.TXT", {named("A"), deleted_slot("X")}, {});
    set_root_slots(image, slots);
    FatImage expected = image;
    // Closing the gap of X moves both slots behind it up by one. The marked entry has no live slot
    // after it, so there is no second gap to close and it is kept.
    set_root_slots(expected, {slots[0], slots[2], slots[3], never_used_slot()});

    in_process::Outcome outcome = in_process::checked_repack(image);

    EXPECT_EQ(outcome.status, 0) << visible(outcome.out);
    EXPECT_EQ(root_bytes(FatImage{image.geometry, outcome.image}), root_bytes(expected));
}

// ONE (two clusters, DEEP below it) and TWO, gaps at every level, and a hidden directory that
// the repack moves like a file.
FatImage healthy_tree()
{
    FatImage image = make_fat_image(small());
    set_root_slots(image, {named("P"), deleted_slot("X1"), dir_slot("ONE", 2), deleted_slot("X2"),
                           dir_slot("HID", 6, attr_dir | 0x02), dir_slot("TWO.D", 5), named("R")});
    std::vector<Slot> one{deleted_slot("X3"), dir_slot("DEEP", 4)};
    // With the dot entries, X3 and DEEP this makes 34 slots, two more than a cluster holds: A28
    // takes slot 32, and A29 and A30 fall into cluster 3.
    for (int i = 1; i <= 30; ++i)
        one.push_back(named(std::string("A").append(std::to_string(i))));
    make_directory(image, {2, 3}, 0, one);
    make_directory(image, {4}, 2, {named("B", 7)});
    set_chain(image, {7});
    make_directory(image, {5}, 0, {named("C"), deleted_slot("X4"), deleted_slot("X5"), named("D")});
    // The gap of X6 stays open, since HID is hidden and not repacked, and it is counted for no
    // directory in the plan.
    make_directory(image, {6}, 0, {deleted_slot("X6"), named("E")});
    return image;
}

TEST(TreePlan, ListsTheDirectoriesInTheOrderTheRepackWritesThemWithTheirSectorsAndGaps)
{
    FatImage image = healthy_tree();
    tessel::TreePlan plan;
    std::vector<std::uint8_t> root_image;
    // Runs the pass alone, with no repack after it. The buffer is copied inside the callback,
    // where the run is at hand, to show that the pass ends with the root in its first 512 bytes.
    in_process::Outcome outcome = in_process::run_on(image, [&](tessel::TesselRun& run) {
        tessel::check_tree(run, plan);
        root_image.assign(run.dir_buffer.begin(), run.dir_buffer.begin() + 512);
    });

    ASSERT_EQ(outcome.status, 0) << visible(outcome.out);
    EXPECT_EQ(outcome.out, "");
    // HID is read as well, for the chains it holds, and never written.
    EXPECT_EQ(in_process::transfer_text(outcome.transfers), "R6x2 R8x2 R10x2 R12x2 R14x2");
    EXPECT_EQ(root_image, root_bytes(image));
    ASSERT_EQ(plan.directories.size(), 4u);
    struct Expected {
        std::string path;
        std::vector<std::uint32_t> sectors;
        std::uint32_t gap_slots;
    };
    // A directory stands before those inside it, and these before its next neighbour. DEEP at
    // cluster 4 has sectors 10 and 11, by 6 + 2 (4 - 2). The gaps count deleted slots that have a
    // live one behind them: X1 and X2 in the root, X3 in ONE, X4 and X5 in TWO.D.
    const Expected expected[] = {{"\\", {5}, 2},
                                 {"\\ONE", {6, 7, 8, 9}, 1},
                                 {"\\ONE\\DEEP", {10, 11}, 0},
                                 {"\\TWO.D", {12, 13}, 2}};
    for (std::size_t i = 0; i < plan.directories.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(tessel::directory_path(plan, i), expected[i].path);
        EXPECT_EQ(plan.directories[i].sectors, expected[i].sectors);
        EXPECT_EQ(plan.directories[i].gap_slots, expected[i].gap_slots);
    }
    EXPECT_EQ(plan.too_large, "");
}

TEST(TreePlan, EndsAtADirectoryTheRepackRefusesAsTooLargeAndLeavesTheRefusalToIt)
{
    FatImage image = make_fat_image(small());
    // AFTER's chain is damaged: past BIG nothing is written, so that is not the pass's to refuse.
    set_root_slots(image, {dir_slot("ONE", 2), dir_slot("BIG", 3), dir_slot("AFTER", 40)});
    make_directory(image, {2}, 0, {});
    make_too_large_directory(image);
    tessel::TreePlan plan;
    in_process::Outcome outcome =
        in_process::run_on(image, [&](tessel::TesselRun& run) { tessel::check_tree(run, plan); });

    EXPECT_EQ(outcome.status, 0);
    // These are the root and ONE. BIG is told apart in too_large and does not appear in the list,
    // nor does anything behind it.
    ASSERT_EQ(plan.directories.size(), 2u);
    EXPECT_EQ(tessel::directory_path(plan, 1), "\\ONE");
    EXPECT_EQ(plan.too_large, "\\BIG");
    // The pass itself ended with status 0 above; in a full run the refusal on the screen comes
    // from the repack, when it reaches BIG.
    EXPECT_TRUE(in_process::checked_repack(image).out.ends_with(on_screen(tessel::too_many_files)));
}

// Past BIG the walk knows no names: a DIR it did not find that could lie in BIG or after it
// is not called missing, one that ends in a directory walked whole before BIG is. ONE holds
// INNER; BIG itself counts as found, the repack's refusal of it to come.
TEST(SelectionPastATooLargeDirectory, IsRefusedAsNotFoundWhereItCouldLie)
{
    auto not_found = [](const std::string& dir) {
        return on_screen(tessel::tree_not_found_past_format, dir.c_str(), "\\BIG");
    };
    auto missing = [](const std::string& dir) { return on_screen(tessel::tree_no_such_directory_format, dir.c_str()); };
    struct Case {
        tessel::Selection selection;
        std::string screen;
    };
    // AFTER exists but lies behind BIG, so it counts as not found. The second row shows the path
    // as it was given, although big matched BIG without regard to case. A skip that names nothing
    // is refused like the other options. Under ONE and INNER, both walked whole, a name that is
    // not there is called missing. The last row finds everything it asks for and leaves the screen
    // empty.
    const std::vector<Case> cases = {
        {{{{"AFTER"}}, {}, {}, {}}, not_found("\\AFTER")},
        {{{}, {{"big", "x"}}, {}, {}}, not_found("\\big\\x")},
        {{{}, {}, {{"NOPE"}}, {}}, not_found("\\NOPE")},
        {{{{"ONE", "NOPE"}}, {}, {}, {}}, missing("\\ONE\\NOPE")},
        {{{{"ONE", "INNER", "DEEP"}}, {}, {}, {}}, missing("\\ONE\\INNER\\DEEP")},
        {{{{"ONE", "INNER"}}, {}, {{"BIG"}}, {}}, ""},
    };
    FatImage image = make_fat_image(small());
    set_root_slots(image, {dir_slot("ONE", 2), dir_slot("BIG", 3), dir_slot("AFTER", 40)});
    // INNER at cluster 41 and AFTER at 40 keep clear of the clusters 3 to 34 that BIG takes.
    make_directory(image, {2}, 0, {dir_slot("INNER", 41)});
    make_directory(image, {41}, 2, {});
    make_too_large_directory(image);
    make_directory(image, {40}, 0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        tessel::TreePlan plan;
        in_process::Outcome outcome =
            in_process::run_on(image, [&](tessel::TesselRun& run) { tessel::check_tree(run, plan, c.selection); });
        EXPECT_EQ(outcome.status, c.screen.empty() ? 0 : 1);
        EXPECT_EQ(visible(outcome.out), visible(c.screen));
    }
}

// Their data is not the repack's to judge: it never writes file clusters. F and G are one chain
// of two clusters, H its second; each size fills the chain it names.
TEST(FilesSharingClusters, AreLeftAloneAndTheTreeIsRepacked)
{
    FatImage image = make_fat_image(small());
    // X lies in front of G, so the root has a gap to close and the run has to move entries of
    // files that share clusters, not merely accept them.
    set_root_slots(image, {file_slot("F", attr_archive, 9, 2048), deleted_slot("X"), file_slot("G", attr_archive, 9, 2048),
                           dir_slot("DIR", 2)});
    make_directory(image, {2}, 0, {deleted_slot("Y"), named("H", 10)});
    set_chain(image, {9, 10});

    in_process::Outcome outcome = in_process::checked_repack(image);

    EXPECT_EQ(outcome.status, 0) << visible(outcome.out);
    EXPECT_EQ(in_process::slot_names(root_bytes(FatImage{image.geometry, outcome.image})), "F,G,DIR");
}

TEST(HealthyTree, IsRepackedWithTheSameScreenAndWritesAsWithoutThePass)
{
    FatImage image = healthy_tree();
    in_process::Outcome plain = in_process::repack(image);
    in_process::Outcome checked = in_process::checked_repack(image);
    // The pass adds reads of its own, so the two lists of transfers differ as a whole. The writes
    // are compared alone, in their order and with everything a Transfer compares.
    std::vector<disk_stand_in::Transfer> plain_writes, checked_writes;
    for (const disk_stand_in::Transfer& t : plain.transfers)
        if (t.write)
            plain_writes.push_back(t);
    for (const disk_stand_in::Transfer& t : checked.transfers)
        if (t.write)
            checked_writes.push_back(t);

    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, plain.out);
    EXPECT_EQ(checked_writes, plain_writes);
    EXPECT_EQ(first_difference(checked.image, plain.image), -1);
}

}  // namespace
