// Volumes made by mkfs.fat and mtools, and the checks of a run's result on them.
#include "support/tool_volume.h"

#include "support/fat_image.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// The partition ends where sector 20480 would begin, which is 10240 KB of 512-byte sectors. The
// disk itself is sized from ToolVolume::kilobytes, so a partitioned volume has to ask for 10240
// for the two to end together.
constexpr std::uint64_t partition_start = 63;                         // sectors
constexpr std::uint64_t partition_sectors = 20480 - partition_start;  // to the end of the disk, as mtools wants

// Stores the low byte first and overwrites in place, so the bytes must already exist: 0xAA55 at
// 510 with width 2 puts 55 at 510 and AA at 511. The width may be at most 4, as value has 32 bits.
void write_le(std::string& bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// One primary FAT12 partition (type 1) in a master boot record.
void format_partitioned(VolumeWorkspace& w, const ToolVolume& v)
{
    std::string disk(std::size_t{v.kilobytes} * 1024, '\0');
    // The first partition entry starts at byte 446. Its byte 0 stays zero, so the partition is not
    // marked active.
    write_le(disk, 446 + 1, 0x000101, 3);  // first sector in CHS form: head 1, sector 1
    write_le(disk, 446 + 4, 0x01, 1);
    write_le(disk, 446 + 5, 0xFFFFFE, 3);  // last sector in CHS form: past what CHS can say
    write_le(disk, 446 + 8, partition_start, 4);
    write_le(disk, 446 + 12, partition_sectors, 4);
    write_le(disk, 510, 0xAA55, 2);
    write_file(w.image, disk);
    // There is no -C here because the file already exists and carries the boot record. The block
    // count is 20417 / 2 = 10208, so the odd last sector of the partition stays outside the file
    // system, though w.size counts it.
    RunResult r = w.tool_run("mkfs.fat", {"-F", "12", "--offset", std::to_string(partition_start), "-h",
                                          std::to_string(partition_start), w.image,
                                          std::to_string(partition_sectors / 2)});  // 1 KB blocks
    // A failed ASSERT returns from this function only: letter, base, size and the drive table stay
    // unset, and the caller carries on.
    ASSERT_EQ(r.status, 0) << r.err;
    w.letter = "c";
    w.base = partition_start * 512;
    w.size = partition_sectors * 512;
    w.space.drive_table("drive c: file=\"" + w.image + "\" partition=1\n");
}

// Directories get an entry too, so an empty one that disappears shows up when two of these maps
// are compared.
std::map<std::string, std::string> tree_contents(const std::string& top)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        std::string name = fs::relative(entry.path(), top).string();
        files[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "<dir>";
    }
    return files;
}

}  // namespace

void PrintTo(const ToolVolume& v, std::ostream* os)
{
    *os << v.name;
}

// The run takes place in the workspace, so relative file names and the drive letters of its table
// both resolve there. The exit status is left to the caller to check.
RunResult VolumeWorkspace::tool_run(const std::string& name, std::vector<std::string> args) const
{
    return run_program(tool_path(name), options(std::move(args)));
}

// A failure is recorded, but it ends only this call: populate goes on with its next command.
void VolumeWorkspace::mtools(const std::string& name, std::vector<std::string> args) const
{
    RunResult r = tool_run(name, args);
    ASSERT_EQ(r.status, 0) << name << " " << testing::PrintToString(args) << ": " << r.err;
}

void format(VolumeWorkspace& w, const ToolVolume& v)
{
    if (v.partitioned)
        return format_partitioned(w, v);
    std::vector<std::string> args{"-C", "-F", std::to_string(v.fat_bits), w.image, std::to_string(v.kilobytes)};
    // Options are put in at the front because the image path and the size must stay last.
    if (v.sectors_per_cluster != 0)
        args.insert(args.begin(), {"-s", std::to_string(v.sectors_per_cluster)});
    if (v.sector_size != 512)
        args.insert(args.begin(), {"-S", std::to_string(v.sector_size)});
    RunResult r = w.tool_run("mkfs.fat", args);
    ASSERT_EQ(r.status, 0) << r.err;
    w.letter = "a";
    w.base = 0;
    w.size = std::size_t{v.kilobytes} * 1024;
    w.space.drive_table("drive a: file=\"" + w.image + "\"\n");
}

// The file number stands in each line, so the contents for two different n never match and swapped
// files are noticed.
std::string content(int n)
{
    std::string text;
    for (int i = 0; i < 40 * n; ++i)
        text += "line " + std::to_string(i) + " of file " + std::to_string(n) + "\n";
    return text;
}

// The order of the steps matters: parents are made before their children, and files are deleted
// only after later ones were copied behind them, which leaves free slots in front of live ones.
void populate(const VolumeWorkspace& w)
{
    std::vector<std::string> sources;
    for (int n = 1; n <= 45; ++n) {
        std::string name = "F" + std::to_string(n) + ".TXT";
        // The sizes cycle through seven contents: F6 gets content(7), F7 gets content(1).
        write_file(w.dir + "/" + name, content(n % 7 + 1));
        sources.push_back(name);
    }
    write_file(w.dir + "/A long file name of the root.txt", content(3));
    write_file(w.dir + "/another long name.text", content(2));
    write_file(w.dir + "/Long name alike, the first.txt", content(1));
    write_file(w.dir + "/Long name alike, the second.txt", "");
    auto copy = [&](std::vector<std::string> names, const std::string& to) {
        std::vector<std::string> args = names;
        args.push_back(w.on_drive(to));
        w.mtools("mcopy", args);
    };
    w.mtools("mmd", {w.on_drive("/DOCS"), w.on_drive("/DOCS/DEEP"), w.on_drive("/DOCS/DEEP/DEEPER"),
                     w.on_drive("/GONE"), w.on_drive("/EMPTY"), w.on_drive("/MANY"), w.on_drive("/HID"),
                     w.on_drive("/HID/INSIDE")});
    copy({"F1.TXT", "F2.TXT", "F3.TXT", "A long file name of the root.txt", "F4.TXT", "F5.TXT"}, "/");
    copy({"F6.TXT", "another long name.text", "F7.TXT", "F8.TXT"}, "/DOCS");
    copy({"F9.TXT", "F10.TXT", "F11.TXT"}, "/DOCS/DEEP");
    copy({"F12.TXT", "A long file name of the root.txt", "F13.TXT"}, "/DOCS/DEEP/DEEPER");
    // sources[13] is F14.TXT, so MANY receives F14 to F45. These 32 files with "." and ".." need
    // 34 slots, 1088 bytes, more than one cluster of 1 KB.
    copy(std::vector<std::string>(sources.begin() + 13, sources.end()), "/MANY");
    copy({"Long name alike, the first.txt", "Long name alike, the second.txt"}, "/DOCS");
    copy({"F1.TXT", "F9.TXT"}, "/HID");
    copy({"F3.TXT"}, "/HID/INSIDE");
    w.mtools("mattrib", {"+h", w.on_drive("/HID")});
    w.mtools("mcopy", {"F1.TXT", w.on_drive("/GONE")});
    // The file goes first, since mrd removes only empty directories.
    w.mtools("mdel", {w.on_drive("/GONE/F1.TXT")});
    w.mtools("mrd", {w.on_drive("/GONE")});
    // The long name has 32 characters, so it frees three long-name slots of 13 characters each and
    // one short entry. F3.TXT, copied after F2.TXT, stays live behind a hole.
    w.mtools("mdel", {w.on_drive("/F2.TXT"), w.on_drive("/A long file name of the root.txt"),
                      w.on_drive("/DOCS/F6.TXT"), w.on_drive("/DOCS/DEEP/F10.TXT"),
                      w.on_drive("/DOCS/DEEP/DEEPER/F12.TXT")});
    // Deletes F14, F17 and so on to F44, 11 of the 32 files, so holes and live entries alternate
    // through the directory.
    for (int n = 14; n <= 45; n += 3)
        w.mtools("mdel", {w.on_drive("/MANY/F" + std::to_string(n) + ".TXT")});
    w.mtools("mmd", {w.on_drive("/LATE")});  // goes into the first free slot of the root
}

// Joins the extents in chain order, so slots can be counted in one run even where the clusters lie
// scattered in the image.
std::string region_bytes(const std::string& image, const DirectoryRegion& region)
{
    std::string bytes;
    for (auto [at, length] : region.extents)
        bytes += image.substr(at, length);
    return bytes;
}

std::vector<DirectoryRegion> directories(const std::string& image, std::size_t base)
{
    // The volume is parsed from its own first byte, so its offsets are relative to it; base is
    // added back to each extent to make it an image offset.
    FatImage volume = read_fat_image(std::vector<std::uint8_t>(image.begin() + static_cast<long>(base), image.end()));
    auto on_chain = [&](const Chain& chain, std::size_t first_slot) {
        DirectoryRegion region{{}, first_slot};
        for (std::uint32_t cluster : chain)
            region.extents.emplace_back(base + cluster_offset(volume, cluster), cluster_size(volume));
        return region;
    };
    // On FAT32 the root is a cluster chain like any directory; on FAT12 and FAT16 it is one fixed
    // area.
    std::vector<DirectoryRegion> found{volume.geometry.fat_bits == 32
                                           ? on_chain(root_chain(volume), 1)
                                           : DirectoryRegion{{{base + root_offset(volume), root_size(volume)}}, 1}};
    for (const Chain& chain : directory_chains(volume, SIZE_MAX))
        found.push_back(on_chain(chain, 3));
    return found;
}

// Slots count from 1, so first_slot must not be 0. With slot 3 live, slot 4 starting with E5 and
// slot 5 live, the result is 5. The scan goes on past a 0x00 slot, so live entries behind the end
// mark are found as well.
long first_stray_slot(const std::string& bytes, std::size_t first_slot)
{
    bool free_seen = false;
    for (std::size_t at = (first_slot - 1) * 32; at + 32 <= bytes.size(); at += 32) {
        auto status = static_cast<std::uint8_t>(bytes[at]);
        bool live = status != 0x00 && status != 0xE5;
        if (live && free_seen)
            return static_cast<long>(at / 32 + 1);
        free_seen = free_seen || !live;
    }
    return -1;
}

std::size_t directories_with_gaps(const std::string& image, std::size_t base)
{
    std::vector<DirectoryRegion> dirs = directories(image, base);
    return static_cast<std::size_t>(std::count_if(dirs.begin(), dirs.end(), [&](const DirectoryRegion& d) {
        return first_stray_slot(region_bytes(image, d), d.first_slot) > 0;
    }));
}

std::string listing(const VolumeWorkspace& w)
{
    RunResult r = w.tool_run("mdir", {"-/", "-a", w.on_drive("/")});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The directory named by into should be new to the workspace: files left in it by an earlier call
// would be read back as if they had just been copied.
std::map<std::string, std::string> copied_out(const VolumeWorkspace& w, const std::string& into)
{
    fs::create_directory(w.dir + "/" + into);
    RunResult r = w.tool_run("mcopy", {"-s", "-n", "-m", w.on_drive("/*"), into});
    EXPECT_EQ(r.status, 0) << r.err;
    return tree_contents(w.dir + "/" + into);
}

SoundVolume sound_volume(const VolumeWorkspace& w)
{
    return SoundVolume{listing(w), copied_out(w, "before")};
}

// fsck.fat takes a whole file: a partition is checked in a copy of its own.
void expect_fsck_clean(const VolumeWorkspace& w)
{
    std::string checked = w.image;
    if (w.base != 0) {
        checked = w.dir + "/check.img";
        write_file(checked, read_file(w.image).substr(w.base, w.size));
    }
    RunResult fsck = w.tool_run("fsck.fat", {"-n", checked});
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
}

// Each call in a workspace needs its own tag, or leftovers of the earlier copy could hide a file
// now missing from the volume.
void expect_sound(const VolumeWorkspace& w, const SoundVolume& before, const std::string& tag)
{
    expect_fsck_clean(w);
    EXPECT_EQ(listing(w), before.listed);
    EXPECT_EQ(copied_out(w, "after-" + tag), before.files);
}

VolumeBefore volume_before(const VolumeWorkspace& w)
{
    return VolumeBefore{read_file(w.image), sound_volume(w)};
}

void expect_repacked(const VolumeWorkspace& w, const VolumeBefore& before)
{
    expect_only_directories_compacted(w, before.image);
    expect_sound(w, before.sound, "repacked");
}

void expect_only_directories_compacted(const VolumeWorkspace& w, const std::string& before_image)
{
    VolumeBefore before{before_image, {}};
    std::string after = read_file(w.image);
    // The bytes allowed to change come from the layout before the run, while compactness is
    // checked on the layout after it. A directory moved to other clusters would therefore be
    // reported.
    std::vector<DirectoryRegion> dirs = directories(before.image, w.base);
    for (const DirectoryRegion& d : directories(after, w.base))
        EXPECT_EQ(first_stray_slot(region_bytes(after, d), d.first_slot), -1);
    // The loops below index both images with the same offsets, so a different size has to end the
    // check here.
    ASSERT_EQ(after.size(), before.image.size());
    std::vector<bool> in_directory(after.size());
    for (const DirectoryRegion& d : dirs)
        for (auto [at, length] : d.extents)
            std::fill_n(in_directory.begin() + static_cast<long>(at), length, true);
    // Whole blocks are compared first, and only a differing block is searched byte by byte. The
    // last block may be shorter; compare stops at the end of the string.
    constexpr std::size_t block = 4096;
    for (std::size_t at = 0; at < after.size(); at += block) {
        if (after.compare(at, block, before.image, at, block) == 0)
            continue;
        for (std::size_t i = at; i < std::min(at + block, after.size()); ++i)
            if (before.image[i] != after[i] && !in_directory[i])
                FAIL() << "byte " << i << " outside the directories changed";
    }
}

}  // namespace testing_support
