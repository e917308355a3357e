// tessel as a process on volumes that mkfs.fat and mtools made and that were then damaged on
// purpose: broken cluster chains, a directory inside itself, directories sharing clusters with
// a file or with each other, an image cut short, boot sectors that lie. Each is refused with
// its fixed message and status 1, and the image is the same byte for byte.
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::RunOptions;
using testing_support::tool;
using testing_support::RunResult;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::visible;
using testing_support::write_file;

// Boot-sector fields and directory-slot fields the damage is done to.
constexpr std::size_t boot_sectors_per_cluster = 13;
constexpr std::size_t boot_reserved_sectors = 14;
constexpr std::size_t boot_fat_count = 16;
constexpr std::size_t boot_root_entries = 17;
constexpr std::size_t boot_sectors_per_fat = 22;
constexpr std::size_t slot_first_cluster = 26;
constexpr std::size_t sector_size = 512;  // mkfs.fat's default, and every image here

unsigned get16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

void put16(std::string& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// The image as bytes, with the places the cases damage.
struct Volume {
    std::string bytes;

    std::size_t fat_at() const { return get16(bytes, boot_reserved_sectors) * sector_size; }
    std::size_t root_at() const
    {
        unsigned fats = static_cast<unsigned char>(bytes[boot_fat_count]);
        return fat_at() + fats * get16(bytes, boot_sectors_per_fat) * sector_size;
    }
    std::size_t data_at() const { return root_at() + get16(bytes, boot_root_entries) * 32; }
    std::size_t cluster_at(unsigned cluster) const
    {
        unsigned spc = static_cast<unsigned char>(bytes[boot_sectors_per_cluster]);
        return data_at() + (cluster - 2) * spc * sector_size;
    }
    // The slot of the 11-character name in the directory region starting at `region`.
    std::size_t slot_of(std::size_t region, const std::string& name) const
    {
        for (std::size_t at = region; at + 32 <= bytes.size(); at += 32)
            if (bytes.compare(at, 11, name) == 0)
                return at;
        throw std::runtime_error("no slot " + name);
    }
    std::size_t sub_slot() const { return slot_of(root_at(), "SUB        "); }
    unsigned sub_cluster() const { return get16(bytes, sub_slot() + slot_first_cluster); }
    std::size_t inner_slot() const { return slot_of(cluster_at(sub_cluster()), "INNER      "); }
    unsigned inner_cluster() const { return get16(bytes, inner_slot() + slot_first_cluster); }
    unsigned file_cluster() const
    {
        return get16(bytes, slot_of(cluster_at(sub_cluster()), "FILE    TXT") + slot_first_cluster);
    }

    // Every copy of the FAT gets the entry, as a tool that damaged it would leave them.
    void set_fat_entry(unsigned cluster, unsigned value)
    {
        unsigned fats = static_cast<unsigned char>(bytes[boot_fat_count]);
        for (unsigned copy = 0; copy < fats; ++copy) {
            std::size_t at = fat_at() + copy * get16(bytes, boot_sectors_per_fat) * sector_size + cluster * 3 / 2;
            unsigned pair = get16(bytes, at);
            pair = cluster % 2 == 0 ? (pair & 0xF000) | value : (pair & 0x000F) | value << 4;
            put16(bytes, at, pair);
        }
    }
    void set_sub_cluster(unsigned cluster) { put16(bytes, sub_slot() + slot_first_cluster, cluster); }
};

// A scratch directory with the image and a drive table that gives it the letter X.
struct Workspace {
    std::string dir = testing_support::make_temp_dir();
    std::string image = dir + "/volume.img";
    std::string before = dir + "/before.img";
    Workspace() { write_file(dir + "/mtoolsrc", "drive x: file=\"" + image + "\"\n"); }
    ~Workspace() { testing_support::remove_tree(dir); }

    RunOptions options(std::vector<std::string> args) const
    {
        RunOptions o;
        o.args = std::move(args);
        o.env = {{"MTOOLSRC", dir + "/mtoolsrc"}, {"HOME", dir}, {"MTOOLS_SKIP_CHECK", "1"}};
        o.cwd = dir;
        return o;
    }
    void tool_run(const std::string& name, std::vector<std::string> args) const
    {
        RunResult r = run_program(tool(name), options(args));
        ASSERT_EQ(r.status, 0) << name << " " << testing::PrintToString(args) << ": " << r.err;
    }
};

// mkfs.fat's volume with SUB in the root, and INNER and a file in SUB.
void make_volume(const Workspace& w, const std::vector<std::string>& format)
{
    std::vector<std::string> args{"-C", "-F", "12"};
    args.insert(args.end(), format.begin(), format.end());
    args.insert(args.end(), {w.image, format.empty() ? "360" : "10240"});
    w.tool_run("mkfs.fat", args);
    w.tool_run("mmd", {"x:/SUB", "x:/SUB/INNER"});
    write_file(w.dir + "/FILE.TXT", "the file's bytes\n");
    w.tool_run("mcopy", {w.dir + "/FILE.TXT", "x:/SUB/FILE.TXT"});
}

const std::string supported_drives = "\r\nThis program supports IBM floppy,10mb,20mb drives only";
const std::string root_heading = "\r\n\r\nAanlyzing & packing ROOT directory \r\n";
const std::string working_on_sub = "    Working on subdirectory SUB        \r\n";
// The tree is checked before the first write, so these come straight after the report.
const std::string cannot_repack = " \r\n     I cannot repack this drive ";
const std::string sub_damaged = "\r\n\r\n Directory cluster chain is damaged in \\SUB" + cannot_repack;
const std::string inner_loop = "\r\n\r\n Directory \\SUB\\INNER is inside itself" + cannot_repack;
const std::string inner_shares = "\r\n\r\n Directory \\SUB\\INNER shares clusters with \\SUB" + cannot_repack;
const std::string too_many_files = "\r\n\r\n To many files for anyone to control !! ";

struct DamageCase {
    const char* name;
    std::vector<std::string> format;  // mkfs.fat's options for a 10 MB volume; none: a 360 KB floppy
    std::function<void(Volume&)> damage;
    std::string after_report;  // what follows the media report's capacity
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
    make_volume(w, c.format);
    Volume v{read_file(w.image)};
    c.damage(v);
    write_file(w.image, v.bytes);
    write_file(w.before, v.bytes);

    RunResult r = run_program(testing_support::program_path("tessel"), w.options({"x:"}));

    EXPECT_EQ(r.status, 1) << visible(r.out);
    const std::string capacity_line = "Total bytes of storage are ";
    std::size_t report_end = r.out.find(capacity_line);
    ASSERT_NE(report_end, std::string::npos) << visible(r.out);
    EXPECT_EQ(visible(r.out.substr(report_end + capacity_line.size() + 13)), visible(c.after_report));
    RunResult same = run_program(tool("cmp"), w.options({w.before, w.image}));
    EXPECT_EQ(same.status, 0) << same.out;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedVolume,
    testing::Values(
        DamageCase{"ChainLoopsBackToItsStart", {},
                   [](Volume& v) { v.set_fat_entry(v.sub_cluster(), v.sub_cluster()); },
                   sub_damaged},
        DamageCase{"SubdirectoryEntryPointsAtItsParent", {},
                   [](Volume& v) { put16(v.bytes, v.inner_slot() + slot_first_cluster, v.sub_cluster()); },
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
                   "\r\n\r\n Directory \\SUB shares clusters with \\SUB\\FILE.TXT" + cannot_repack},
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
                   [](Volume& v) { v.bytes.resize(v.cluster_at(v.inner_cluster())); },
                   "\r\n\r\n Directory \\SUB\\INNER lies past the end of the disk" + cannot_repack},
        DamageCase{"BootSectorOfZeros", {}, [](Volume& v) { v.bytes.replace(0, sector_size, sector_size, '\0'); },
                   supported_drives},
        DamageCase{"FatRunsPastTheEndOfTheVolume", {},
                   // 720 sectors: the FAT copies would be sectors 719 to 722.
                   [](Volume& v) { put16(v.bytes, boot_reserved_sectors, 719); }, supported_drives},
        DamageCase{"RootRunsPastTheEndOfTheVolume", {},
                   // The FATs at 714 to 717 fit; the root at 718 to 724 does not.
                   [](Volume& v) { put16(v.bytes, boot_reserved_sectors, 714); }, supported_drives},
        DamageCase{"ClusterLargerThanTheDirectoryBuffer", {"-a", "-r", "512", "-s", "128"}, [](Volume&) {},
                   root_heading + working_on_sub + too_many_files}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
