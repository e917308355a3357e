// tessel --any-fat as a process on volumes that mkfs.fat made and mtools filled: the volume's
// writes, as strace sees them, reach exactly the sectors whose contents the run changed; a run
// on the volume the first one left compact writes nothing, and its undo file holds no sector.
#include "support/tool_volume.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

namespace {

using testing_support::RunResult;
using testing_support::ToolVolume;
using testing_support::VolumeWorkspace;
using testing_support::visible;

// The sectors of the image that the traced run's pwrite64 calls reached.
struct TracedRun {
    RunResult run;
    std::set<std::size_t> written;
    // Matched calls on any descriptor, since the trace is not filtered by file; zero therefore
    // means that nothing at all went through pwrite64.
    unsigned calls = 0;
};

// Runs the repack under strace, then turns each logged call's offset and length into sector
// numbers. The trace lies in the workspace under one name, so it is read before the next run
// replaces it.
TracedRun traced_repack(const VolumeWorkspace& w, std::size_t sector_size, const std::string& undo_file)
{
    std::string trace = w.dir + "/writes";
    // With -s 0 strace prints none of the written data, so bytes from the volume cannot be
    // mistaken for the length and offset parsed below.
    testing_support::RunOptions options =
        w.options({"-qq", "-s", "0", "-o", trace, "-e", "trace=pwrite64", testing_support::program_path("tessel"),
                   "--any-fat", "--undo-file", undo_file, w.letter});
    // Options already set are kept in front, joined by a colon; the sanitizer takes the last value
    // of a repeated flag, so detect_leaks=0 holds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
    TracedRun traced;
    traced.run = run_program(testing_support::tool_path("strace"), options);
    // pwrite64(fd, "..."..., length, offset) = written
    std::string text = testing_support::read_file(trace);
    // A failed call returns -1, which the last group does not match, so only calls that succeeded
    // are counted.
    std::regex call(R"(pwrite64\(\d+, .*, (\d+), (\d+)\) += (\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        std::size_t length = std::stoul((*it)[1]);
        std::size_t offset = std::stoul((*it)[2]);
        ++traced.calls;
        // Steps from the call's offset, which covers every sector when a write starts on a sector
        // boundary: 1024 bytes at offset 512 with 512-byte sectors give sectors 1 and 2.
        for (std::size_t at = offset; at < offset + length; at += sector_size)
            traced.written.insert(at / sector_size);
    }
    return traced;
}

// Compares byte by byte up to the shorter image's end; several differing bytes in one sector give
// one entry.
std::set<std::size_t> changed_sectors(const std::string& before, const std::string& after, std::size_t sector_size)
{
    std::set<std::size_t> changed;
    for (std::size_t at = 0; at < before.size() && at < after.size(); ++at) {
        if (before[at] != after[at])
            changed.insert(at / sector_size);
    }
    return changed;
}

const std::regex undo_complete(R"( Undo complete: (\d+) sectors written back )");

// The count an undo file's replay writes back, on a copy of the volume it was made on.
unsigned sectors_written_back(const VolumeWorkspace& w, const std::string& image, const std::string& undo_file)
{
    // The replay works on the volume's own path, so the present contents are set aside and put
    // back afterwards. The test's second repack depends on this: it must start from the compact
    // volume, not the undone one.
    std::string kept = testing_support::read_file(w.image);
    testing_support::write_file(w.image, image);
    RunResult undo = run_program(testing_support::program_path("tessel"), w.options({"--undo", undo_file, w.letter}));
    testing_support::write_file(w.image, kept);
    std::smatch found;
    EXPECT_TRUE(std::regex_search(undo.out, found, undo_complete)) << visible(undo.out);
    // Without a match the expectation above has already failed the test, so this 0 cannot pass for
    // a real count.
    return found.empty() ? 0 : static_cast<unsigned>(std::stoul(found[1]));
}

class ChangedSectorsVolume : public testing::TestWithParam<ToolVolume> {};

TEST_P(ChangedSectorsVolume, AreTheOnlyOnesWrittenAndACompactVolumeGetsNoWrite)
{
    const ToolVolume& v = GetParam();
    VolumeWorkspace w;
    ASSERT_NO_FATAL_FAILURE(testing_support::format(w, v));
    ASSERT_NO_FATAL_FAILURE(testing_support::populate(w));
    std::string before = testing_support::read_file(w.image);
    // Makes sure there is something to repack, or the comparisons below would prove little.
    ASSERT_GT(testing_support::directories_with_gaps(before, w.base), 3u);

    TracedRun first = traced_repack(w, v.sector_size, w.dir + "/first.undo");
    ASSERT_EQ(first.run.status, 0) << visible(first.run.out) << first.run.err;
    std::string after = testing_support::read_file(w.image);
    std::set<std::size_t> changed = changed_sectors(before, after, v.sector_size);
    EXPECT_FALSE(changed.empty());
    // Equality checks both directions: a sector rewritten with the same contents fails, and so
    // does a change that no traced call accounts for.
    EXPECT_EQ(first.written, changed);
    EXPECT_EQ(sectors_written_back(w, after, w.dir + "/first.undo"), changed.size());

    TracedRun second = traced_repack(w, v.sector_size, w.dir + "/second.undo");
    EXPECT_EQ(second.run.status, 0) << visible(second.run.out) << second.run.err;
    EXPECT_EQ(second.calls, 0u);
    EXPECT_TRUE(testing_support::read_file(w.image) == after) << "the compact volume changed";
    EXPECT_EQ(sectors_written_back(w, after, w.dir + "/second.undo"), 0u);
}

// Sector numbers follow each volume's own sector size: on the 4096-byte one, byte 8192 is in
// sector 2, not 16.
INSTANTIATE_TEST_SUITE_P(
    Volumes, ChangedSectorsVolume,
    testing::Values(ToolVolume{.name = "Floppy1440K", .kilobytes = 1440},
                    ToolVolume{.name = "Fat16", .kilobytes = 16384, .fat_bits = 16},
                    ToolVolume{.name = "Fat16SectorsOf4096", .kilobytes = 20480, .sectors_per_cluster = 1,
                               .fat_bits = 16, .sector_size = 4096},
                    ToolVolume{.name = "Fat32", .kilobytes = 34000, .sectors_per_cluster = 1, .fat_bits = 32}),
    [](const testing::TestParamInfo<ToolVolume>& info) { return std::string(info.param.name); });

}  // namespace
