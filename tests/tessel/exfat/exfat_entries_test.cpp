// exFAT directory images read as entry sets: the sets and the end, what the check names, a
// set's name and stream, the root's tables, and the compaction.
#include "tessel/directory/exfat_entries.h"

#include "support/exfat_image.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

using namespace testing_support;
using tessel::ExfatSetFault;

using Entries = std::vector<ExfatEntry>;

// Directory images are put together from 32-byte entries, read into sets by read_exfat_entries,
// and the result is compared with tables of cases. Small builders make the sets, join concatenates
// them, and image_of turns them into bytes, so a case can place a set at an exact entry or leave
// the directory without an end. The fault cases spoil a set and expect the problem at a given
// entry, while the compaction cases rewrite the bytes in place and read them again. The functions
// that take a name, stream or table need both the bytes and the sets read from those same bytes.
Entries join(std::initializer_list<Entries> parts)
{
    Entries all;
    for (const Entries& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A directory image of `size` entries (as many as given when 0), the rest zeros.
std::vector<std::uint8_t> image_of(const Entries& entries, std::size_t size = 0)
{
    // With size 0 the directory is exactly full and has no end-of-directory entry. A larger size
    // adds zero entries, the first of which is the end. A size below the number of entries cuts
    // nothing.
    std::vector<std::uint8_t> bytes(std::max(size, entries.size()) * 32, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), bytes.begin() + 32 * i);
    return bytes;
}

// A sealed set with no clusters: File, stream, then one name entry for each 15 units begun, so "a"
// takes 3 entries. The extra entries follow the names and are part of the set's count.
Entries file(std::u16string_view name, const Entries& extra = {})
{
    return exfat_file_set(name, exfat_attr_archive, 0, 0, false, extra);
}

// A bare entry with only its type set and no checksum; a case that needs it to pass as a sound
// primary reseals it first.
Entries one(std::uint8_t type)
{
    ExfatEntry e{};
    e[0] = type;
    return {e};
}

// The builder's root entries: label, bitmap, up-case table.
Entries root_tables()
{
    ExfatImage image = make_exfat_image();
    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    // Taken from a built volume rather than made up, so the tables carry real clusters, lengths
    // and checksum. They are three sets of one entry each, which is why a set joined after them is
    // sets[3] and starts at entry 3.
    Entries e(3);
    for (std::size_t i = 0; i < 3; ++i)
        std::copy_n(root.begin() + 32 * i, 32, e[i].begin());
    return e;
}

// The two lengths sit on either side of a name entry's 15 units: 20 units need two name entries
// and a set of 4, while 15 fill one exactly in a set of 3.
const std::u16string twenty = u"twenty letters long.";
const std::u16string fifteen = u"fifteen letters";

// `end` is the entry where reading stops, which is the directory's size when it is full. `deleted`
// counts entries, not sets: one deleted file with a short name counts 3.
struct SetsCase {
    const char* name;
    Entries entries;
    std::size_t size;
    // Each set as (first entry, entries, type), the end, the deleted count.
    std::vector<std::array<std::uint32_t, 3>> sets;
    std::uint32_t end;
    std::uint32_t deleted;
};

TEST(ExfatEntrySets, SetsEndAndDeleted)
{
    // In DeletedSetBetween, a takes entries 0 to 2, the deleted b 3 to 5 and the twenty-unit name
    // 6 to 9, so the end is 10. In NothingReadPastTheEnd the zero entry at 3 hides a sound set
    // behind it. The unknown 0xA5 is kept as a set of its own because its benign bit, 0x20, is
    // set.
    const SetsCase cases[] = {
        {"RootTablesAndAFile", join({root_tables(), file(u"a")}), 8, {{0, 1, 0x83}, {1, 1, 0x81}, {2, 1, 0x82}, {3, 3, 0x85}}, 6, 0},
        {"DeletedSetBetween", join({file(u"a"), exfat_deleted(file(u"b")), file(twenty)}), 0,
         {{0, 3, 0x85}, {6, 4, 0x85}}, 10, 3},
        {"NothingReadPastTheEnd", join({file(u"a"), one(0x00), file(u"b")}), 0, {{0, 3, 0x85}}, 3, 0},
        {"FullWithNoEnd", join({file(u"a"), file(fifteen)}), 0, {{0, 3, 0x85}, {3, 3, 0x85}}, 6, 0},
        {"GuidAndVendorEntries",
         join({exfat_guid_set(7), file(u"v", {exfat_vendor_extension(1), exfat_vendor_allocation(2, 9, 4096)})}), 0,
         {{0, 1, 0xA0}, {1, 5, 0x85}}, 6, 0},
        {"UnknownBenignPrimary", join({[] { Entries e = one(0xA5); reseal_exfat_set(e); return e; }(), file(u"x")}), 0,
         {{0, 1, 0xA5}, {1, 3, 0x85}}, 4, 0},
        {"EmptyDirectory", {}, 16, {}, 0, 0},
        {"OnlyDeleted", exfat_deleted(file(u"gone")), 4, {}, 3, 3},
    };
    for (const SetsCase& c : cases) {
        std::vector<std::uint8_t> bytes = image_of(c.entries, c.size);
        tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(bytes);
        // The case's name is printed with each check, as one loop runs the whole table.
        EXPECT_EQ(read.problem.fault, ExfatSetFault::none) << c.name << " at " << read.problem.entry;
        std::vector<std::array<std::uint32_t, 3>> sets;
        for (const tessel::ExfatEntrySet& s : read.sets)
            sets.push_back({s.first, s.entries, s.type});
        EXPECT_EQ(sets, c.sets) << c.name;
        EXPECT_EQ(read.end, c.end) << c.name;
        EXPECT_EQ(read.deleted, c.deleted) << c.name;
    }
}

// `entry` is the first entry of the set at fault, even when a later entry of that set is the one
// that was spoiled.
struct FaultCase {
    const char* name;
    Entries entries;
    ExfatSetFault fault;
    std::uint32_t entry;
};

// A File set changed by `change` and sealed again, so that only the change is at fault.
Entries changed(Entries set, void (*change)(Entries&))
{
    change(set);
    reseal_exfat_set(set);
    return set;
}

TEST(ExfatEntrySets, ProblemNamedAtItsSet)
{
    // The table also fixes which fault wins when more than one could be named. In
    // PrimaryWithinTheCount the count of 3 takes in the File entry of b, and the order is named,
    // not the checksum. The name length cases sit at the edge: 16 units do not fit in one name
    // entry, and 15 do not need two. NineteenSecondaries has a stream, a name and 17 vendor
    // entries, one above the 18 that a stream and the 17 name entries of a 255-unit name come to.
    // The cases called Unsealed keep the old checksum so that only it can tell.
    const FaultCase cases[] = {
        {"CountPastTheDirectory", [] { Entries e = file(twenty); e.pop_back(); return join({file(u"a"), e}); }(),
         ExfatSetFault::past_directory, 3},
        {"NameEntryDeleted", join({file(u"a"), changed(file(twenty), [](Entries& e) { e[3][0] = 0x41; })}),
         ExfatSetFault::secondary_not_in_use, 3},
        {"EndWithinTheCount", changed(file(twenty), [](Entries& e) { e[3] = ExfatEntry{}; }),
         ExfatSetFault::secondary_not_in_use, 0},
        {"PrimaryWithinTheCount", join({changed(file(u"a"), [](Entries& e) { e[0][1] = 3; }), file(u"b")}),
         ExfatSetFault::secondary_out_of_order, 0},
        {"NameBeforeStream", changed(file(u"a"), [](Entries& e) { std::swap(e[1], e[2]); }),
         ExfatSetFault::secondary_out_of_order, 0},
        {"VendorBetweenNames", changed(file(twenty, {exfat_vendor_extension(1)}), [](Entries& e) { std::swap(e[3], e[4]); }),
         ExfatSetFault::secondary_out_of_order, 0},
        {"SecondStream", changed(file(u"a", {file(u"b")[1]}), [](Entries&) {}), ExfatSetFault::secondary_out_of_order, 0},
        {"NameLongerThanItsEntries", changed(file(fifteen), [](Entries& e) { e[1][3] = 16; }), ExfatSetFault::name_length, 0},
        {"NameShorterThanItsEntries", changed(file(twenty), [](Entries& e) { e[1][3] = 15; }), ExfatSetFault::name_length, 0},
        {"NameOfNoUnits", changed(file(u"a"), [](Entries& e) { e[1][3] = 0; }), ExfatSetFault::name_length, 0},
        {"StreamOnly", changed(file(u"a"), [](Entries& e) { e.pop_back(); e[0][1] = 1; }), ExfatSetFault::secondary_count, 0},
        {"NineteenSecondaries",
         changed(file(u"a", Entries(17, exfat_vendor_extension(3))), [](Entries&) {}), ExfatSetFault::secondary_count, 0},
        {"NameChangedUnsealed", [] { Entries e = file(u"abc"); e[2][2] = 'x'; return join({root_tables(), e}); }(),
         ExfatSetFault::checksum, 3},
        {"FirstClusterChangedUnsealed", [] { Entries e = file(u"abc"); e[1][20] = 9; return e; }(), ExfatSetFault::checksum, 0},
        {"VendorEntryChangedUnsealed", [] { Entries e = file(u"v", {exfat_vendor_extension(1)}); e[3][30] = 1; return e; }(),
         ExfatSetFault::checksum, 0},
        {"GuidChangedUnsealed", [] { Entries e = exfat_guid_set(5); e[0][10] = 0; return e; }(), ExfatSetFault::checksum, 0},
        {"NameEntryAfterADeletedSet", join({exfat_deleted(file(twenty)), {file(twenty)[3]}}), ExfatSetFault::lone_secondary, 4},
        {"StreamAlone", join({file(u"a"), {file(u"b")[1]}}), ExfatSetFault::lone_secondary, 3},
        {"UnknownCriticalPrimary", join({file(u"a"), one(0x84)}), ExfatSetFault::unknown_critical, 3},
        {"InvalidEntryType", one(0x80), ExfatSetFault::unknown_critical, 0},
    };
    for (const FaultCase& c : cases) {
        // No size is given, so the image ends with the last entry; for CountPastTheDirectory this
        // puts the count of the set at 3 one entry beyond the 6 there are.
        std::vector<std::uint8_t> bytes = image_of(c.entries);
        tessel::ExfatSetProblem problem = tessel::read_exfat_entries(bytes).problem;
        EXPECT_EQ(problem.fault, c.fault) << c.name;
        EXPECT_EQ(problem.entry, c.entry) << c.name;
    }
}

TEST(ExfatEntrySets, NamesInUtf16)
{
    // Lengths around the edges of a name entry: 15 units fill one, 16 start a second, and 255, the
    // longest name, fill 17. The mixed name has 8 characters but 9 units, since the last is a
    // surrogate pair, so a count of characters would cut it short.
    const std::u16string names[] = {u"a", fifteen, u"sixteen letters.", u"\u00e9t\u00e9 \u65e5\u672c \U0001F600",
                                    std::u16string(255, u'z')};
    for (const std::u16string& name : names) {
        std::vector<std::uint8_t> bytes = image_of(join({root_tables(), file(name)}));
        tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(bytes);
        ASSERT_EQ(read.problem.fault, ExfatSetFault::none) << name.size();
        ASSERT_EQ(read.sets.size(), 4u);
        EXPECT_EQ(tessel::exfat_set_name(bytes, read.sets[3]), name);
    }
}

TEST(ExfatEntrySets, OtherSetsHaveNoNameOrStream)
{
    // The up-case entry stands last, its set of one entry: nothing past it is read.
    std::vector<std::uint8_t> bytes = image_of(root_tables());
    tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(bytes);
    ASSERT_EQ(read.sets.size(), 3u);
    EXPECT_EQ(tessel::exfat_set_name(bytes, read.sets[2]), u"");
    // The up-case entry does name a cluster, but in its own fields; exfat_root_table reads those,
    // while a stream belongs to File sets.
    EXPECT_EQ(tessel::exfat_set_stream(bytes, read.sets[2]).first_cluster, 0u);
    EXPECT_FALSE(tessel::exfat_set_is_directory(bytes, read.sets[2]));
}

TEST(ExfatEntrySets, VolumeLabel)
{
    // No label, a short one, and one of 11 units, the most a label entry holds, with letters
    // outside ASCII.
    for (std::u16string label : {std::u16string(), std::u16string(u"CARD"), std::u16string(u"ÉTÉ 2024 SD")}) {
        ExfatGeometry g;
        g.label = label;
        ExfatImage image = make_exfat_image(g);
        std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
        EXPECT_EQ(tessel::exfat_volume_label_of(root, tessel::read_exfat_entries(root)), label);
    }
}

TEST(ExfatEntrySets, SubdirectoriesWithTheirStreams)
{
    ExfatImage image = make_exfat_image();
    ExfatDirectory chained = make_exfat_directory(image, 2, false);
    ExfatDirectory contiguous = make_exfat_directory(image, 3, true);
    ExfatFileData data = put_exfat_file_data(image, "data", true);
    set_exfat_entries(image, image.root, image.root_first_free_entry,
                      join({exfat_directory_set(image, u"Chained", chained), exfat_data_set(u"file", data),
                            exfat_directory_set(image, u"Contiguous", contiguous)}));
    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(root);
    ASSERT_EQ(read.problem.fault, ExfatSetFault::none);
    std::vector<tessel::ExfatSubdirectory> dirs = tessel::exfat_subdirectories(root, read);
    ASSERT_EQ(dirs.size(), 2u);
    // `set` is an index into read.sets, not an entry number: after the three tables come Chained
    // (3), file (4) and Contiguous (5), whose File entry is entry 9.
    struct Expected {
        std::uint32_t set;
        const ExfatDirectory& dir;
    } expected[] = {{3, chained}, {5, contiguous}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(dirs[i].set, expected[i].set);
        EXPECT_EQ(dirs[i].stream.first_cluster, expected[i].dir.chain.front());
        // A directory's length is whole clusters, whereas the file below keeps its 4 bytes.
        EXPECT_EQ(dirs[i].stream.data_length, expected[i].dir.chain.size() * exfat_cluster_bytes(image));
        EXPECT_EQ(dirs[i].stream.no_fat_chain, expected[i].dir.no_fat_chain);
    }
    tessel::ExfatStream file_stream = tessel::exfat_set_stream(root, read.sets[4]);
    EXPECT_FALSE(tessel::exfat_set_is_directory(root, read.sets[4]));
    EXPECT_EQ(file_stream.first_cluster, data.chain.front());
    EXPECT_EQ(file_stream.data_length, 4u);
    EXPECT_EQ(file_stream.valid_data_length, 4u);
    EXPECT_TRUE(file_stream.no_fat_chain);
}

TEST(ExfatEntrySets, RootTablesFound)
{
    ExfatImage image = make_exfat_image();
    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(root);
    // Without a last argument the lookup is for the first FAT's bitmap, as the calls with 0 and 1
    // further down show.
    auto bitmap = tessel::exfat_root_table(root, read, tessel::exfat_allocation_bitmap);
    auto upcase = tessel::exfat_root_table(root, read, tessel::exfat_upcase_table);
    ASSERT_TRUE(bitmap && upcase);
    EXPECT_EQ(bitmap->first_cluster, image.bitmap.front());
    EXPECT_EQ(bitmap->data_length, (image.geometry.cluster_count + 7) / 8);
    EXPECT_EQ(upcase->first_cluster, image.upcase.front());
    EXPECT_EQ(upcase->data_length, image.upcase_bytes);
    EXPECT_EQ(upcase->table_checksum, image.upcase_checksum);
    // With one bitmap in the root, asking for the second FAT's gives nothing, not the first one in
    // its place.
    EXPECT_FALSE(tessel::exfat_root_table(root, read, tessel::exfat_allocation_bitmap, 1));

    // Two FATs keep two bitmaps; the flag of each names its FAT.
    Entries second = one(0x81);
    second[0][1] = 1;
    second[0][20] = 0x77;
    std::vector<std::uint8_t> two = image_of(join({root_tables(), second}));
    tessel::ExfatDirectoryEntries read_two = tessel::read_exfat_entries(two);
    EXPECT_EQ(tessel::exfat_root_table(two, read_two, tessel::exfat_allocation_bitmap, 1)->first_cluster, 0x77u);
    EXPECT_EQ(tessel::exfat_root_table(two, read_two, tessel::exfat_allocation_bitmap, 0)->first_cluster,
              image.bitmap.front());
}

// With size 0 the pieces and past_end fill the directory, so there may be no end entry before the
// compaction.
struct CompactionCase {
    const char* name;
    // The directory in pieces, each kept in use or deleted; what the compaction keeps is the
    // pieces in use, in order.
    std::vector<std::pair<bool, Entries>> pieces;
    std::size_t size;
    Entries past_end;  // after an end-of-directory entry, left as they are
};

TEST(ExfatCompaction, SetsMoveWholeInOrder)
{
    ExfatEntry stale{};  // an end-of-directory entry holding old bytes, past the end
    // The type byte stays 0 while another byte is not, so a compaction that cleared everything
    // after the sets would be noticed.
    stale[5] = 0x33;
    const CompactionCase cases[] = {
        {"DeletedBeforeEach", {{false, file(u"x")}, {true, file(u"a")}, {false, file(twenty)}, {true, file(twenty)}}, 0, {}},
        {"AlreadyCompact", {{true, file(u"a")}, {true, file(u"b")}}, 8, {}},
        {"DeletedAtTheTail", {{true, file(u"a")}, {false, file(u"b")}}, 8, {}},
        {"RootTablesAmongTheSets",
         {{true, {root_tables()[0]}}, {false, file(u"old")}, {true, {root_tables()[1], root_tables()[2]}},
          {false, file(u"older")}, {true, exfat_guid_set(4)}, {true, file(u"kept", {exfat_vendor_extension(9)})}},
         0, {}},
        {"FullDirectory", {{false, file(u"x")}, {true, file(u"a")}}, 0, {}},
        {"PastTheEndUntouched", {{false, file(u"x")}, {true, file(u"a")}}, 0, {one(0x00)[0], stale, file(u"late")[0]}},
    };
    for (const CompactionCase& c : cases) {
        Entries before, kept;
        for (const auto& [in_use, entries] : c.pieces) {
            Entries stored = in_use ? entries : exfat_deleted(entries);
            before.insert(before.end(), stored.begin(), stored.end());
            if (in_use)
                kept.insert(kept.end(), entries.begin(), entries.end());
        }
        // Taken before past_end is added: entries below it are rewritten or zeroed, and those from
        // it on must keep their bytes.
        std::size_t old_end = before.size();
        before.insert(before.end(), c.past_end.begin(), c.past_end.end());
        std::vector<std::uint8_t> bytes = image_of(before, c.size);
        std::vector<std::uint8_t> expected = bytes;
        // The expected image is built apart from the code under test: the old range is cleared,
        // then the kept sets are laid from entry 0. In DeletedBeforeEach that is 14 entries (3 + 3
        // + 4 + 4), of which 7 are kept, so entries 7 to 13 end as zeros.
        std::fill(expected.begin(), expected.begin() + 32 * old_end, 0);
        std::vector<std::uint8_t> kept_bytes = image_of(kept);
        std::copy(kept_bytes.begin(), kept_bytes.end(), expected.begin());

        tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(bytes);
        ASSERT_EQ(read.problem.fault, ExfatSetFault::none) << c.name;
        // The result tells whether any byte changed, not whether a set moved: DeletedAtTheTail
        // moves nothing but clears three entries, so it gives true, and AlreadyCompact gives
        // false. The old image is built anew for the comparison because the call changes `bytes`
        // in place.
        EXPECT_EQ(tessel::compact_exfat_entries(bytes, read), expected != image_of(before, c.size)) << c.name;
        EXPECT_EQ(first_difference(bytes, expected), -1) << c.name;
        // Read again because `read` holds the places from before the move; as many sets must
        // remain, with no deleted entry among them.
        tessel::ExfatDirectoryEntries again = tessel::read_exfat_entries(bytes);
        EXPECT_EQ(again.problem.fault, ExfatSetFault::none) << c.name;
        EXPECT_EQ(again.deleted, 0u) << c.name;
        EXPECT_EQ(again.sets.size(), read.sets.size()) << c.name;
    }
}

// A set across the edge of the root's first cluster moves whole into it.
TEST(ExfatCompaction, SetAcrossAClusterEdge)
{
    // One 512-byte sector a cluster gives 16 entries, so the two root clusters hold 32.
    ExfatGeometry g;
    g.sectors_per_cluster_shift = 0;
    g.root_clusters = 2;
    ExfatImage image = make_exfat_image(g);
    Entries deleted = exfat_deleted(file(u"gone"));
    Entries edge = file(twenty);  // 4 entries: from entry 14 of 16 into the second cluster
    // Fills entries 3 to 13 with 3 + 3 + 3 + 2 deleted entries. The last set is cut to two so that
    // the next one starts at 14, which works because deleted entries are passed over one by one
    // and need not form whole sets.
    set_exfat_entries(image, image.root, 3, join({deleted, deleted, deleted, {deleted[0], deleted[1]}}));
    set_exfat_entries(image, image.root, 14, edge);
    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    tessel::ExfatDirectoryEntries read = tessel::read_exfat_entries(root);
    ASSERT_EQ(read.problem.fault, ExfatSetFault::none);
    // The three root tables and the one file; deleted entries make no set.
    ASSERT_EQ(read.sets.size(), 4u);
    EXPECT_EQ(read.sets[3].first, 14u);
    EXPECT_TRUE(tessel::compact_exfat_entries(root, read));
    // The set now follows the tables: entry 3 is byte 96, and its 4 entries take 128 bytes, up to
    // entry 7, well inside the first cluster.
    EXPECT_EQ(first_difference(std::vector<std::uint8_t>(root.begin() + 96, root.begin() + 96 + 128), image_of(edge)), -1);
    // From byte 224 to the end of both clusters, 800 of the 1,024 bytes, zeros must remain,
    // including the part of the old set that lay in the second cluster.
    EXPECT_EQ(std::count(root.begin() + 96 + 128, root.end(), 0), static_cast<long>(root.size() - 96 - 128));
}

}  // namespace
