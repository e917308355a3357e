// The directory form answers the walk alike on FAT and on exFAT: the entries of a root that hold
// chains, in order, with their names and every cluster they hold, and a subdirectory's clusters
// or its fault.
#include "in_process_run.h"

#include "tessel/directory/directory_form.h"
#include "tessel/directory/exfat_refusals.h"
#include "tessel/texts.h"
#include "tessel/write/dir_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// One entry as the tests compare it. The defaulted equality covers the order of the clusters too,
// so a chain 3, 5, 4 read as 3, 4, 5 is a mismatch.
struct Held {
    std::string name;
    bool subdirectory = false;
    Chain clusters;
    bool operator==(const Held&) const = default;
};

// GoogleTest calls this to show a mismatch, for example as "F.TXT: 3 5 4".
void PrintTo(const Held& held, std::ostream* os)
{
    *os << held.name << (held.subdirectory ? " (dir):" : ":");
    for (std::uint32_t cluster : held.clusters)
        *os << ' ' << cluster;
}

// A root holding a subdirectory and two files: on FAT, a fragmented file chain; on exFAT, one
// file chained in the FAT and one contiguous, without a chain.
struct Root {
    std::unique_ptr<tessel::TesselRun> run;
    // What the walk must give, in root order. The subdirectory comes first, since the test drops
    // the first element to get the files.
    std::vector<Held> holders;
};

Root fat_root()
{
    FatGeometry g = floppy_360k();
    FatImage image = make_fat_image(g);
    make_directory(image, {2}, 0, {});
    // Out of order on purpose: taking the clusters after the first one in a row would give 3, 4,
    // 5.
    set_chain(image, {3, 5, 4});
    set_chain(image, {6});
    std::uint32_t bytes = static_cast<std::uint32_t>(cluster_size(image));
    // The deleted slot must add no holder. F.TXT's size fills its three clusters exactly, and G's
    // one byte still takes a whole cluster.
    set_root_slots(image, {deleted_slot("GONE"), dir_slot("SUB", 2), file_slot("F.TXT", attr_archive, 3, 3 * bytes),
                           file_slot("G", attr_archive, 6, 1)});
    return Root{in_process::prepare_run(image), {{"SUB", true, {2}}, {"F.TXT", false, {3, 5, 4}}, {"G", false, {6}}}};
}

Root exfat_root()
{
    ExfatImage image = make_exfat_image();
    ExfatDirectory sub = make_exfat_directory(image, 1, true);
    // One byte past two clusters, so each file needs a third.
    std::string three_clusters(2 * exfat_cluster_bytes(image) + 1, 'x');
    ExfatFileData f = put_exfat_file_data(image, three_clusters, false);
    // With no chain in the FAT to follow, this file's clusters have to come from its first cluster
    // and its length.
    ExfatFileData g = put_exfat_file_data(image, three_clusters, true);
    std::vector<ExfatEntry> entries = exfat_directory_set(image, u"Sub", sub);
    for (const auto& set : {exfat_data_set(u"f.txt", f), exfat_data_set(u"g", g)})
        entries.insert(entries.end(), set.begin(), set.end());
    // The sets go in from the first free entry on, so the entries already in the root stay.
    set_exfat_entries(image, image.root, image.root_first_free_entry, entries);
    seal_exfat_boot_regions(image);
    return Root{in_process::prepare_exfat_run(image),
                {{"Sub", true, sub.chain}, {"f.txt", false, f.chain}, {"g", false, g.chain}}};
}

std::vector<Held> holders_of(const tessel::TesselRun& run, std::size_t entered)
{
    tessel::DirectoryPlace place = tessel::root_place(run);
    // A copy, because the slots are passed on as a writable span while the run is const.
    std::vector<std::uint8_t> image = run.dir_buffer;
    std::vector<Held> found;
    // A slot takes 32 bytes: the 360 KB floppy's 112 root slots make 3584 bytes.
    std::span<std::uint8_t> slots = std::span(image).first(std::size_t{place.slot_count} * 32);
    for (const tessel::ChainEntry& entry : tessel::chain_entries(slots, place, entered)) {
        if (entry.name.utf16.empty() && entry.name.stored[0] == 0)
            continue;  // exFAT's bitmap and up-case table
        Held held{tessel::name_in_path(run.format, entry.name, true), entry.subdirectory, {}};
        tessel::HeldClusters clusters = tessel::start_held_clusters(run, entry);
        // The call both fills in the next cluster and ends the loop by returning false, so the
        // loop has no step of its own.
        for (std::uint32_t cluster = 0; tessel::next_held_cluster(run, clusters, cluster);)
            held.clusters.push_back(cluster);
        found.push_back(held);
    }
    return found;
}

TEST(DirectoryForm, GivesTheEntriesThatHoldChainsWithEveryClusterTheyHold)
{
    for (const std::function<Root()>& make : {std::function<Root()>(fat_root), std::function<Root()>(exfat_root)}) {
        Root root = make();
        // The spelling tells the formats apart in a failure: SUB is the FAT root, Sub the exFAT
        // one.
        SCOPED_TRACE(root.holders.front().name);
        EXPECT_EQ(holders_of(*root.run, 0), root.holders);
        // The subdirectory the compaction enters is left to the walk.
        std::vector<Held> files(root.holders.begin() + 1, root.holders.end());
        EXPECT_EQ(holders_of(*root.run, 1), files);
    }
}

// Each format's damaged subdirectory gives its own message; a sound one its clusters.
TEST(DirectoryForm, GivesASubdirectorysClustersOrItsFault)
{
    struct Case {
        std::function<Root()> make;
        // Changes the tables the prepared run holds in memory, not the image it was made from.
        std::function<void(tessel::TesselRun&)> damage;
        const char* fault;
    };
    // In FAT12, cluster 2's entry is byte 3 and the low half of byte 4. Clearing those marks SUB's
    // only cluster free and keeps the high half of byte 4, which belongs to cluster 3. The exFAT
    // case clears the whole bitmap and leaves the FAT alone.
    const std::vector<Case> cases = {
        {fat_root, [](tessel::TesselRun&) {}, nullptr},
        {fat_root, [](tessel::TesselRun& run) { run.fat_buffer[3] = 0; run.fat_buffer[4] &= 0xF0; },
         tessel::tree_damaged_chain_format},
        {exfat_root, [](tessel::TesselRun&) {}, nullptr},
        {exfat_root, [](tessel::TesselRun& run) { run.allocation_bitmap.assign(run.allocation_bitmap.size(), 0); },
         tessel::exfat_chain_fault_format(tessel::ExfatChainFault::free_in_bitmap)},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so no damage carries over.
        Root root = c.make();
        c.damage(*root.run);
        tessel::DirectoryPlace place = tessel::root_place(*root.run);
        std::vector<std::uint8_t> image = root.run->dir_buffer;
        std::span<std::uint8_t> slots = std::span(image).first(std::size_t{place.slot_count} * 32);
        std::vector<tessel::ChainEntry> entries = tessel::chain_entries(slots, place, 0);
        // An iterator into entries, which must stay unchanged while sub is in use.
        auto sub = std::ranges::find_if(entries, [](const tessel::ChainEntry& e) { return e.subdirectory; });
        ASSERT_NE(sub, entries.end());
        tessel::ClusterTable table;
        tessel::SubdirectoryClusters found = tessel::subdirectory_clusters(*root.run, *sub, table);
        SCOPED_TRACE(c.fault == nullptr ? "sound" : c.fault);
        // Both are C string pointers, so this compares addresses: the fault must be the very
        // constant named in the case, not just equal text.
        EXPECT_EQ(found.fault, c.fault);
        EXPECT_FALSE(found.too_large);
        if (c.fault == nullptr) {
            EXPECT_EQ(table.cluster_count, 1U);
        }
    }
}

}  // namespace
