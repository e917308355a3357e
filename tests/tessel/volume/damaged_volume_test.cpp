// tessel as a process on volumes that mkfs.fat and mtools made and that were then damaged on
// purpose: broken cluster chains, a directory inside itself, directories sharing clusters with
// a file or with each other or with a file in a hidden directory, a file marked directory, a
// name held twice, an image cut short, boot sectors that lie. Each is refused with
// its fixed message and status 1, and the image is the same byte for byte.
#include "support/fat_image.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"
#include "support/tools.h"
#include "support/workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::RunOptions;
using testing_support::tool_path;
using testing_support::RunResult;
using testing_support::run_program;
using testing_support::visible;
using tessel_test::on_screen;
using testing_support::write_file;

// Boot-sector fields and directory-slot fields the damage is done to.
constexpr std::size_t boot_sectors_per_cluster = 13;
constexpr std::size_t boot_reserved_sectors = 14;
constexpr std::size_t slot_attr = 11;
constexpr std::size_t slot_first_cluster = 26;
constexpr std::size_t slot_size = 32;
constexpr std::size_t sector_size = 512;  // mkfs.fat's default, and every image here

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The image as its boot sector describes it, with the places the cases damage.
struct Volume {
    testing_support::FatImage image;

    // The slot of the 11-character name in the directory region starting at `region`.
    std::size_t slot_of(std::size_t region, std::string_view name) const
    {
        for (std::size_t at = region; at + 32 <= image.bytes.size(); at += 32)
            if (std::equal(name.begin(), name.end(), image.bytes.begin() + static_cast<long>(at)))
                return at;
        throw std::runtime_error("no slot " + std::string(name));
    }
    std::uint16_t first_cluster(std::size_t slot) const
    {
        return static_cast<std::uint16_t>(image.bytes[slot + slot_first_cluster] |
                                          image.bytes[slot + slot_first_cluster + 1] << 8);
    }
    std::size_t cluster_at(std::uint16_t cluster) const { return testing_support::cluster_offset(image, cluster); }
    std::size_t sub_slot() const { return slot_of(testing_support::root_offset(image), "SUB        "); }
    std::uint16_t sub_cluster() const { return first_cluster(sub_slot()); }
    std::size_t inner_slot() const { return slot_of(cluster_at(sub_cluster()), "INNER      "); }
    std::uint16_t inner_cluster() const { return first_cluster(inner_slot()); }
    std::size_t file_slot() const { return slot_of(cluster_at(sub_cluster()), "FILE    TXT"); }
    std::uint16_t file_cluster() const { return first_cluster(file_slot()); }
    std::uint16_t hidden_file_cluster() const
    {
        std::uint16_t hid = first_cluster(slot_of(testing_support::root_offset(image), "HID        "));
        return first_cluster(slot_of(cluster_at(hid), "SECRET  TXT"));
    }

    // Every copy of the FAT gets the entry, as a tool that damaged it would leave them.
    void set_fat_entry(std::uint16_t cluster, std::uint16_t value)
    {
        testing_support::set_fat_entry(image, cluster, value);
    }
    void set_sub_cluster(unsigned cluster) { put16(image.bytes, sub_slot() + slot_first_cluster, cluster); }
};

// A workspace with the image and a drive table that gives it the letter X.
struct Workspace {
    testing_support::Workspace space;
    std::string dir = space.dir;
    std::string image = space.path("volume.img");
    std::string before = space.path("before.img");
    Workspace() { space.drive_table("drive x: file=\"" + image + "\"\n"); }

    RunOptions options(std::vector<std::string> args) const
    {
        RunOptions o = space.options(std::move(args));
        o.env.emplace_back("MTOOLS_SKIP_CHECK", "1");
        return o;
    }
    void tool_run(const std::string& name, std::vector<std::string> args) const
    {
        RunResult r = run_program(tool_path(name), options(args));
        ASSERT_EQ(r.status, 0) << name << " " << testing::PrintToString(args) << ": " << r.err;
    }
};

// mkfs.fat's volume with SUB in the root, and INNER and a file in SUB; then the hidden HID
// with a file in it.
void make_volume(const Workspace& w, const std::vector<std::string>& format, unsigned kilobytes)
{
    std::vector<std::string> args{"-C", "-F", "12"};
    args.insert(args.end(), format.begin(), format.end());
    args.insert(args.end(), {w.image, std::to_string(kilobytes)});
    w.tool_run("mkfs.fat", args);
    w.tool_run("mmd", {"x:/SUB", "x:/SUB/INNER"});
    write_file(w.dir + "/FILE.TXT", "the file's bytes\n");
    w.tool_run("mcopy", {w.dir + "/FILE.TXT", "x:/SUB/FILE.TXT"});
    w.tool_run("mmd", {"x:/HID"});
    w.tool_run("mcopy", {w.dir + "/FILE.TXT", "x:/HID/SECRET.TXT"});
    w.tool_run("mattrib", {"+h", "x:/HID"});
}

const std::string supported_drives = on_screen(tessel::unsupported_drive);
const std::string root_heading = on_screen(tessel::root_heading);
const std::string working_on_sub = "    " + on_screen(tessel::working_on_format, "SUB        ");
// The tree is checked before the first write, so these come straight after the report.
const std::string sub_damaged = on_screen(tessel::tree_damaged_chain_format, "\\SUB");
const std::string inner_loop = on_screen(tessel::tree_directory_loop_format, "\\SUB\\INNER");
const std::string inner_shares = on_screen(tessel::tree_shared_clusters_format, "\\SUB\\INNER", "\\SUB");
const std::string too_many_files = on_screen(tessel::too_many_files);

struct DamageCase {
    const char* name;
    std::vector<std::string> format;  // mkfs.fat's options for a 10 MB volume; none: a floppy
    std::function<void(Volume&)> damage;
    std::string after_report;  // what follows the media report's capacity
    unsigned floppy_kilobytes = 360;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedVolume : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedVolume, IsRefusedWithItsMessageAndLeftAsItWas)
{
    const DamageCase& c = GetParam();
    Workspace w;
    make_volume(w, c.format, c.format.empty() ? c.floppy_kilobytes : 10240);
    Volume v{testing_support::read_fat_image(testing_support::load_file_bytes(w.image))};
    c.damage(v);
    testing_support::save_image(v.image, w.image);
    testing_support::save_image(v.image, w.before);

    RunResult r = run_program(testing_support::program_path("tessel"), w.options({"x:"}));

    EXPECT_EQ(r.status, 1) << visible(r.out);
    const std::string capacity_line = "Total bytes of storage are ";
    std::size_t report_end = r.out.find(capacity_line);
    ASSERT_NE(report_end, std::string::npos) << visible(r.out);
    EXPECT_EQ(visible(r.out.substr(report_end + capacity_line.size() + 13)), visible(c.after_report));
    RunResult same = run_program(tool_path("cmp"), w.options({w.before, w.image}));
    EXPECT_EQ(same.status, 0) << same.out;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedVolume,
    testing::Values(
        DamageCase{"ChainLoopsBackToItsStart", {},
                   [](Volume& v) { v.set_fat_entry(v.sub_cluster(), v.sub_cluster()); },
                   sub_damaged},
        DamageCase{"SubdirectoryEntryPointsAtItsParent", {},
                   [](Volume& v) { put16(v.image.bytes, v.inner_slot() + slot_first_cluster, v.sub_cluster()); },
                   inner_loop},
        DamageCase{"FirstClusterZero", {}, [](Volume& v) { v.set_sub_cluster(0); },
                   sub_damaged},
        DamageCase{"FirstClusterEndMark", {}, [](Volume& v) { v.set_sub_cluster(0xFFF); },
                   sub_damaged},
        DamageCase{"ChainRunsIntoAFreeEntry", {},
                   // Cluster 300 lies far past what the few entries use, and is free.
                   [](Volume& v) { v.set_fat_entry(v.sub_cluster(), 300); },
                   sub_damaged},
        DamageCase{"ClusterNumberBeyondTheVolume", {},
                   // 354 clusters, 2 to 355.
                   [](Volume& v) { v.set_sub_cluster(356); }, sub_damaged},
        DamageCase{"DirectoryChainRunsIntoAFile", {},
                   [](Volume& v) { v.set_fat_entry(v.sub_cluster(), v.file_cluster()); },
                   on_screen(tessel::tree_shared_clusters_format, "\\SUB", "\\SUB\\FILE.TXT")},
        DamageCase{"DirectoryChainRunsIntoItsSubdirectory", {},
                   [](Volume& v) { v.set_fat_entry(v.sub_cluster(), v.inner_cluster()); }, inner_shares},
        DamageCase{"TwoDirectoryChainsMerge", {},
                   [](Volume& v) {
                       v.set_fat_entry(300, 0xFFF);
                       v.set_fat_entry(v.sub_cluster(), 300);
                       v.set_fat_entry(v.inner_cluster(), 300);
                   },
                   inner_shares},
        DamageCase{"ImageCutShortInsideTheDataArea", {},
                   // The boot sector still counts 720 sectors.
                   [](Volume& v) { v.image.bytes.resize(v.cluster_at(v.inner_cluster())); },
                   on_screen(tessel::tree_past_the_end_format, "\\SUB\\INNER")},
        DamageCase{"BootSectorOfZeros", {},
                   [](Volume& v) { std::fill_n(v.image.bytes.begin(), sector_size, std::uint8_t{0}); },
                   supported_drives},
        DamageCase{"FatRunsPastTheEndOfTheVolume", {},
                   // 720 sectors: the FAT copies would be sectors 719 to 722.
                   [](Volume& v) { put16(v.image.bytes, boot_reserved_sectors, 719); }, supported_drives},
        DamageCase{"RootRunsPastTheEndOfTheVolume", {},
                   // The FATs at 714 to 717 fit; the root at 718 to 724 does not.
                   [](Volume& v) { put16(v.image.bytes, boot_reserved_sectors, 714); }, supported_drives},
        DamageCase{"ClusterLargerThanTheDirectoryBuffer", {"-a", "-r", "512", "-s", "128"}, [](Volume&) {},
                   root_heading + working_on_sub + too_many_files},
        DamageCase{"ChainHoldsTheBadClusterMark", {}, [](Volume& v) { v.set_fat_entry(v.sub_cluster(), 0xFF7); },
                   sub_damaged},
        DamageCase{"ChainHoldsAReservedEntry", {}, [](Volume& v) { v.set_fat_entry(v.sub_cluster(), 1); },
                   sub_damaged},
        DamageCase{"ChainRunsPastTheLastCluster", {}, [](Volume& v) { v.set_fat_entry(v.sub_cluster(), 356); },
                   sub_damaged},
        DamageCase{"FileMarkedDirectory", {},
                   [](Volume& v) { v.image.bytes[v.file_slot() + slot_attr] = 0x10; },
                   on_screen(tessel::tree_no_dot_entries_format, "\\SUB\\FILE.TXT")},
        DamageCase{"DirectoryChainRunsIntoAFileOfAHiddenDirectory", {},
                   [](Volume& v) { v.set_fat_entry(v.sub_cluster(), v.hidden_file_cluster()); },
                   on_screen(tessel::tree_shared_clusters_format, "\\SUB", "\\HID\\SECRET.TXT")},
        DamageCase{"NameHeldTwice", {},
                   [](Volume& v) {
                       std::size_t file = v.file_slot();
                       std::copy_n(v.image.bytes.begin() + static_cast<long>(file), slot_size,
                                   v.image.bytes.begin() + static_cast<long>(file + slot_size));
                   },
                   on_screen(tessel::tree_name_twice_format, "\\SUB", "FILE.TXT")},
        // A floppy of 1,440 KB made with clusters of one sector, said to have two: INNER's
        // cluster is then read where FILE.TXT's bytes lie.
        DamageCase{"ClusterSizeDoubled", {}, [](Volume& v) { v.image.bytes[boot_sectors_per_cluster] = 2; },
                   on_screen(tessel::tree_no_dot_entries_format, "\\SUB\\INNER"), 1440},
        DamageCase{"ClusterSizeHalved", {}, [](Volume& v) { v.image.bytes[boot_sectors_per_cluster] = 1; },
                   supported_drives}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
