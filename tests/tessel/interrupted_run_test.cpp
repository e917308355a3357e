// A write that fails part-way ends the run with the disk error messages and status 1, and
// whichever write it is, no entry is lost from the volume. A run stopped at any write, or inside
// one, tears at most the directory being written; a signal tears none.
#include "in_process_run.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

namespace {

using namespace testing_support;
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
        std::vector<std::uint16_t> chain = chain_from(image, first, 32);
        collect(image, directory_bytes(image, chain), 3, where + "/" + name, names, depth + 1);
    }
}

std::multiset<std::string> live_entries(const FatImage& image)
{
    std::multiset<std::string> names;
    collect(image, root_bytes(image), 1, "", names, 0);
    return names;
}

TEST(FailedWrite, EndsTheRunAndLosesNoEntryWhicheverWriteItIs)
{
    FatImage image = tree_with_gaps();
    std::set<std::string> before;
    for (const std::string& name : live_entries(image))
        before.insert(name);
    in_process::Outcome complete = in_process::repack(image);
    ASSERT_EQ(complete.status, 0);
    unsigned writes = 0;
    for (const disk_stand_in::Transfer& t : complete.transfers)
        writes += t.write ? 1 : 0;
    // Root before ONE; ONE before DEEP; DEEP; ONE; root before TWO; TWO; root.
    ASSERT_EQ(writes, 1 + 2 + 1 + 2 + 1 + 1 + 1u);

    for (unsigned k = 1; k <= writes; ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k));
        in_process::Outcome outcome = in_process::repack(image, k, 10);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.out.ends_with(
            "\r\n Error detected during disk read/write \r\n\r\n\r\n Error type 10 check DOS manual \r\n\r\n"))
            << visible(outcome.out);
        std::multiset<std::string> after = live_entries(FatImage{image.geometry, outcome.image});
        for (const std::string& name : before)
            EXPECT_EQ(after.count(name) > 0, true) << name << " lost";
    }
}

TEST(FailedWrite, WriteProtectedDiskIsReportedAndLeftUnchanged)
{
    FatImage image = tree_with_gaps();
    in_process::Outcome outcome = in_process::repack(image, 1, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out),
              visible("\r\n\r\nAanlyzing & packing ROOT directory \r\n"
                      "\r\n Error detected during disk read/write \r\n\r\n\r\n Attempt to write to protected disk"));
    EXPECT_EQ(first_difference(outcome.image, image.bytes), -1);
}

// The directories of tree_with_gaps and where they lie; an empty chain is the root.
const std::vector<std::pair<std::string, std::vector<std::uint16_t>>> tree_directories{
    {"root", {}}, {"ONE", {2, 3}}, {"DEEP", {4}}, {"TWO", {5}}};

std::vector<std::uint8_t> region_of(const FatImage& image, const std::vector<std::uint16_t>& chain)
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

std::vector<disk_stand_in::Transfer> writes_of(const std::vector<disk_stand_in::Transfer>& transfers)
{
    std::vector<disk_stand_in::Transfer> writes;
    for (const disk_stand_in::Transfer& t : transfers)
        if (t.write)
            writes.push_back(t);
    return writes;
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
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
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

}  // namespace
