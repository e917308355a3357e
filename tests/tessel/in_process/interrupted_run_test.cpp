// A write that fails, at any write and after any part of it landed, is put back: every directory
// is left as it was or as the run wrote it whole, and the run ends with the disk error messages
// and status 1. A run stopped at any write, or inside one, tears at most the directory being
// written; a signal tears none, and a flush that fails after one is a write fault.
#include "in_process_run.h"

#include "support/process.h"
#include "support/text_mode.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using in_process::write_fault_put_back;
using in_process::writes_of;
using in_process::tree_with_gaps;

// Every live entry of the volume as "directory/name", found by walking it from the root.
void collect(const FatImage& image, const std::vector<std::uint8_t>& region, std::size_t first_slot,
             const std::string& where, std::multiset<std::string>& names, int depth)
{
    for (std::size_t at = (first_slot - 1) * 32; at + 32 <= region.size(); at += 32) {
        if (region[at] == 0x00)
            break;
        if (region[at] == 0xE5)
            continue;
        std::string name(region.begin() + static_cast<long>(at), region.begin() + static_cast<long>(at) + 11);
        names.insert(where + "/" + name);
        if (region[at + 11] != attr_dir || depth > 8)
            continue;
        auto first = static_cast<std::uint16_t>(region[at + 26] | region[at + 27] << 8);
        testing_support::Chain chain = chain_from(image, first, 32);
        collect(image, directory_bytes(image, chain), 3, where + "/" + name, names, depth + 1);
    }
}

std::multiset<std::string> live_entries(const FatImage& image)
{
    std::multiset<std::string> names;
    collect(image, root_bytes(image), 1, "", names, 0);
    return names;
}

// The directories of tree_with_gaps and where they lie; an empty chain is the root.
const std::vector<std::pair<std::string, testing_support::Chain>> tree_directories{
    {"root", {}}, {"ONE", {2, 3}}, {"DEEP", {4}}, {"TWO", {5}}};

std::vector<std::uint8_t> region_of(const FatImage& image, const testing_support::Chain& chain)
{
    return chain.empty() ? root_bytes(image) : directory_bytes(image, chain);
}

// The live slots of a directory, byte for byte, up to its first never-used slot.
std::multiset<std::vector<std::uint8_t>> live_slots(const std::vector<std::uint8_t>& region)
{
    std::multiset<std::vector<std::uint8_t>> slots;
    for (std::size_t at = 0; at + 32 <= region.size() && region[at] != 0x00; at += 32) {
        if (region[at] != 0xE5)
            slots.insert(std::vector<std::uint8_t>(region.begin() + static_cast<long>(at),
                                                   region.begin() + static_cast<long>(at) + 32));
    }
    return slots;
}

// The directories whose live slots are not those they had: half written.
std::set<std::string> torn_directories(const FatImage& before, const std::vector<std::uint8_t>& after)
{
    std::set<std::string> torn;
    for (const auto& [name, chain] : tree_directories) {
        if (live_slots(region_of(before, chain)) != live_slots(region_of(FatImage{before.geometry, after}, chain)))
            torn.insert(name);
    }
    return torn;
}

std::string directory_at(const FatImage& image, std::uint16_t sector)
{
    std::size_t at = std::size_t{sector} * image.geometry.bytes_per_sector;
    for (const auto& [name, chain] : tree_directories) {
        if (chain.empty() && at >= root_offset(image) && at < root_offset(image) + root_size(image))
            return name;
        for (std::uint16_t cluster : chain)
            if (at >= cluster_offset(image, cluster) && at < cluster_offset(image, cluster) + cluster_size(image))
                return name;
    }
    return "";
}

TEST(StoppedRun, TearsAtMostTheDirectoryBeingWrittenWhereverItStops)
{
    FatImage image = tree_with_gaps();
    std::set<std::string> before;
    for (const std::string& name : live_entries(image))
        before.insert(name);
    std::vector<disk_stand_in::Transfer> writes = writes_of(in_process::checked_repack(image).transfers);
    ASSERT_EQ(writes.size(), 9u);

    for (unsigned k = 1; k <= writes.size(); ++k) {
        // From none of the write's sectors landed to all of them.
        for (std::size_t j = 0; j <= writes[k - 1].sector_count; ++j) {
            SCOPED_TRACE("stopped at write " + std::to_string(k) + " after " + std::to_string(j) + " sectors");
            in_process::Outcome outcome = in_process::checked_repack(image, {k, j, 0, 0});
            ASSERT_TRUE(outcome.power_lost);
            std::set<std::string> torn = torn_directories(image, outcome.image);
            EXPECT_LE(torn.size(), 1u);
            for (const std::string& name : torn)
                EXPECT_EQ(name, directory_at(image, writes[k - 1].first_sector));
            std::multiset<std::string> after = live_entries(FatImage{image.geometry, outcome.image});
            for (const std::string& name : before)
                EXPECT_GT(after.count(name), 0u) << name << " lost";
        }
    }
}

// A signal that arrives in the middle of a directory's writes ends the run once the directory is
// written whole, and not a write later.
TEST(SignalledRun, EndsAfterTheDirectoryBeingWrittenWithNoneTorn)
{
    FatImage image = tree_with_gaps();
    std::vector<disk_stand_in::Transfer> writes = writes_of(in_process::checked_repack(image).transfers);
    // ONE's two clusters are writes 2 and 3, and again 5 and 6.
    const std::map<unsigned, unsigned> last_write_of_its_directory{
        {1, 1}, {2, 3}, {3, 3}, {4, 4}, {5, 6}, {6, 6}, {7, 7}, {8, 8}, {9, 9}};
    ASSERT_EQ(writes.size(), last_write_of_its_directory.size());
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                              SIGPROF, SIGXCPU, SIGXFSZ}) {
        for (const auto& [k, last] : last_write_of_its_directory) {
            SCOPED_TRACE("signal " + std::to_string(signal_number) + " at write " + std::to_string(k));
            in_process::Outcome outcome = in_process::checked_repack(image, {0, 0, k, signal_number});
            EXPECT_EQ(outcome.status, 128 + signal_number);
            EXPECT_TRUE(outcome.out.ends_with("\r\n\r\n Repack interrupted \r\n     The disk is consistent "))
                << visible(outcome.out);
            EXPECT_EQ(writes_of(outcome.transfers).size(), last);
            EXPECT_EQ(torn_directories(image, outcome.image), std::set<std::string>{});
        }
    }
}

std::vector<disk_stand_in::Transfer> writes_after(const std::vector<disk_stand_in::Transfer>& transfers, unsigned k)
{
    std::vector<disk_stand_in::Transfer> writes = writes_of(transfers);
    writes.erase(writes.begin(), writes.begin() + k);
    return writes;
}

TEST(FailedWrite, LeavesTheDiskAsItWasBeforeTheFailedWriteWhereverItFailsAndHoweverMuchLanded)
{
    FatImage image = tree_with_gaps();
    std::vector<disk_stand_in::Transfer> writes = writes_of(in_process::checked_repack(image).transfers);
    // ONE's two clusters are writes 2 and 3, and again 5 and 6.
    const std::map<unsigned, unsigned> first_write_of_its_directory{
        {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {6, 5}, {7, 7}, {8, 8}, {9, 9}};
    ASSERT_EQ(writes.size(), first_write_of_its_directory.size());
    std::size_t sector = image.geometry.bytes_per_sector;

    for (unsigned k = 1; k <= writes.size(); ++k) {
        // Whole sectors landed, from none to all, and short writes that stop inside a sector.
        std::vector<std::size_t> landed;
        for (std::size_t j = 0; j <= writes[k - 1].sector_count; ++j)
            landed.push_back(j * sector);
        for (std::size_t j = 0; j < writes[k - 1].sector_count; ++j)
            landed.push_back(j * sector + 100);
        for (std::size_t bytes : landed) {
            SCOPED_TRACE("write " + std::to_string(k) + " fails after " + std::to_string(bytes) + " bytes");
            in_process::Outcome outcome =
                in_process::checked_repack(image, {.failing_write = k, .failing_bytes = bytes});
            EXPECT_EQ(outcome.status, 1);
            EXPECT_TRUE(outcome.out.ends_with(write_fault_put_back)) << visible(outcome.out);
            // Byte for byte as the disk was when the write of the directory began: the ones
            // written before it whole, this one as it was.
            std::vector<std::uint8_t> expected =
                in_process::checked_repack(image, {.stopping_write = first_write_of_its_directory.at(k)}).image;
            EXPECT_EQ(first_difference(outcome.image, expected), -1);
            EXPECT_EQ(torn_directories(image, outcome.image), std::set<std::string>{});
        }
    }
}

// The put-backs: the failed write's sectors that bytes reached, then the directory's earlier
// writes, the last first.
TEST(FailedWrite, PutsBackWhatLandedTheLastFirst)
{
    struct Case {
        unsigned failing_write;
        std::size_t landed_bytes;
        const char* put_back;
    };
    // ONE's clusters 2 and 3 lie at sectors 12 and 14, two sectors each; the root at 5, 7 sectors.
    const Case cases[] = {
        {2, 0, ""},
        {2, 512, "W12x1"},
        {3, 0, "W12x2"},
        {3, 600, "W14x2 W12x2"},
        {3, 1024, "W14x2 W12x2"},
        {1, 3000, "W5x6"},
    };
    FatImage image = tree_with_gaps();
    for (const Case& c : cases) {
        SCOPED_TRACE("write " + std::to_string(c.failing_write) + " after " + std::to_string(c.landed_bytes));
        in_process::Outcome outcome =
            in_process::checked_repack(image, {.failing_write = c.failing_write, .failing_bytes = c.landed_bytes});
        EXPECT_EQ(in_process::transfer_text(writes_after(outcome.transfers, c.failing_write)), c.put_back);
    }
}

// Putting back that fails, in a write or in the flush after, says so and names the way to mend
// the disk.
TEST(FailedWrite, SaysWhenTheDirectoryCouldNotBePutBack)
{
    struct Case {
        const char* name;
        in_process::Faults faults;
        std::string end;
    };
    const std::string undo_named =
        "\r\n The directory being written could not be put back \r\n"
        "     Mend the disk with tessel --undo run.undo or with fsck.fat ";
    const Case cases[] = {
        {"a put-back write fails", {.failing_write = 3, .failing_bytes = 512, .failing_from = 4},
         text_mode(tessel::write_not_undone)},
        {"the flush fails", {.failing_write = 3, .failing_flush = 1}, text_mode(tessel::write_not_undone)},
        {"with an undo file", {.failing_write = 3, .failing_from = 4, .undo_path = "run.undo"}, undo_named},
    };
    FatImage image = tree_with_gaps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_process::Outcome outcome = in_process::checked_repack(image, c.faults);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.out.ends_with("\r\n Error type 10 check DOS manual \r\n\r\n" + c.end))
            << visible(outcome.out);
    }
}

TEST(FailedWrite, WriteProtectedDiskIsReportedAndLeftUnchanged)
{
    FatImage image = tree_with_gaps();
    in_process::Outcome outcome = in_process::repack(image, 1, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out),
              visible("\r\n\r\nAanlyzing & packing ROOT directory \r\n"
                      "\r\n Error detected during disk read/write \r\n\r\n\r\n Attempt to write to protected disk"
                      "\r\n The directory being written is as it was \r\n     The disk is consistent "));
    EXPECT_EQ(first_difference(outcome.image, image.bytes), -1);
}

// "The disk is consistent" only once the flush succeeded: a failed flush after a signal is the
// write fault.
TEST(SignalledRun, WhoseFlushFailsEndsAsAWriteFault)
{
    FatImage image = tree_with_gaps();
    for (unsigned k : {1u, 2u, 9u}) {
        SCOPED_TRACE("signal at write " + std::to_string(k));
        in_process::Outcome outcome = in_process::checked_repack(
            image, {.signalling_write = k, .signal_number = SIGTERM, .failing_flush = 1});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.out.ends_with(
            "\r\n Error detected during disk read/write \r\n\r\n\r\n Error type 10 check DOS manual \r\n\r\n"))
            << visible(outcome.out);
        EXPECT_EQ(outcome.out.find("consistent"), std::string::npos) << visible(outcome.out);
    }
}

}  // namespace
