// exFAT volumes from mkfs.exfat, loop devices and the FUSE exFAT driver.
#include "support/exfat_volume.h"

#include "support/process.h"
#include "support/tools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testing_support {

namespace {

RunResult tool(const std::string& name, const std::string& package, std::vector<std::string> args)
{
    RunOptions run;
    run.args = std::move(args);
    return run_program(tool_path(name, package), run);
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();  // a full volume fails the write only here
    if (!out)
        ADD_FAILURE() << "could not write " << path;
}

std::string numbered(const std::string& what, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += what + " line " + std::to_string(i) + "\n";
    return text;
}

const char* const long_name = "a file whose name runs well past fifteen letters, and further still.txt";
const char* const accented = "\xc3\xa9t\xc3\xa9 \xc3\xa0 la plage.txt";               // été à la plage
const char* const japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d";  // 日本語の名前
const char* const emoji = "smile \xf0\x9f\x98\x80.txt";                                 // a unit pair
const char* const many = "a directory with many files";
const char* const empties = "empty files";

}  // namespace

void format_exfat_image(const std::string& path, unsigned megabytes, unsigned cluster_bytes, const std::string& label)
{
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(megabytes) << 20), 0) << path;
    std::vector<std::string> args{"-c", std::to_string(cluster_bytes)};
    if (!label.empty())
        args.insert(args.end(), {"-L", label});
    args.push_back(path);
    RunResult r = tool("mkfs.exfat", "exfatprogs", args);
    ASSERT_EQ(r.status, 0) << describe(r);
}

void format_exfat_device(const std::string& device, unsigned cluster_bytes)
{
    RunResult r = tool("mkfs.exfat", "exfatprogs", {"-c", std::to_string(cluster_bytes), device});
    ASSERT_EQ(r.status, 0) << describe(r);
}

std::string exfat_mount_unavailable()
{
    if (::geteuid() != 0)
        return "attaching a loop device and mounting need root";
    if (::access("/dev/loop-control", F_OK) != 0)
        return "the machine has no loop devices (/dev/loop-control)";
    if (::access("/dev/fuse", F_OK) != 0)
        return "the machine has no FUSE (/dev/fuse)";
    return "";
}

LoopDevice::LoopDevice(const std::string& image, unsigned sector_size)
{
    RunResult r = tool("losetup", "mount", {"-f", "--show", "-b", std::to_string(sector_size), image});
    if (r.status == 0)
        device = trimmed(r.out);
    else
        error = "losetup could not attach a loop device: " + trimmed(r.err);
}

LoopDevice::~LoopDevice()
{
    if (!device.empty()) {
        RunResult r = tool("losetup", "mount", {"-d", device});
        EXPECT_EQ(r.status, 0) << describe(r);
    }
}

FuseMount::FuseMount(const std::string& device, const std::string& at) : dir(at)
{
    std::filesystem::create_directories(dir);
    RunResult r = tool("mount.exfat-fuse", "exfat-fuse", {device, dir});
    if (r.status != 0) {
        error = "the FUSE exFAT driver could not mount " + device + ": " + trimmed(r.err);
        dir.clear();
    }
}

void FuseMount::unmount()
{
    if (dir.empty())
        return;
    RunResult r = tool("umount", "mount", {dir});
    EXPECT_EQ(r.status, 0) << describe(r);
    dir.clear();
}

FuseMount::~FuseMount()
{
    unmount();
}

std::vector<std::pair<std::string, std::string>> fill_exfat_tree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> kept;
    auto file = [&](const std::string& path, const std::string& text) {
        write_text(fs::path(root) / path, text);
        kept.emplace_back(path, text);
    };
    auto dir = [&](const std::string& path) {
        fs::create_directory(fs::path(root) / path);
        kept.emplace_back(path, "<dir>");
    };
    // Deleted before what follows them is made, so that their entries stand between sets.
    write_text(fs::path(root) / "first to go.txt", "gone\n");
    file("README.TXT", numbered("readme", 3));
    write_text(fs::path(root) / "a second file to go, with a long name.txt", numbered("gone", 500));
    file(long_name, numbered("long", 40));
    file(accented, numbered("plage", 200));
    fs::create_directory(fs::path(root) / "removed");
    write_text(fs::path(root) / "removed" / "inside.txt", "inside\n");
    file(japanese, "\xe5\x90\x8d\n");
    dir("deep");
    dir("deep/deeper");
    file("deep/deeper/note.txt", numbered("deeper", 7));
    dir("deep/deeper/deepest");
    file("deep/deeper/deepest/bottom.txt", numbered("bottom", 2000));
    auto numbered_files = [&](const char* in, int count, bool with_data) {
        dir(in);
        for (int n = 0; n < count; ++n) {
            std::string name = std::string(in) + "/file number " + std::to_string(n) + " of many.txt";
            if (n % 3 == 1)
                write_text(fs::path(root) / name, with_data ? "gone\n" : "");
            else
                file(name, with_data ? numbered(std::to_string(n), n % 10 == 0 ? 3 : 0) : "");
        }
    };
    numbered_files(many, 240, true);
    numbered_files(empties, 120, false);
    file(emoji, "\xf0\x9f\x98\x80\n");
    fs::remove(fs::path(root) / "first to go.txt");
    fs::remove(fs::path(root) / "a second file to go, with a long name.txt");
    fs::remove_all(fs::path(root) / "removed");
    for (auto [in, count] : {std::pair{many, 240}, std::pair{empties, 120}})
        for (int n = 1; n < count; n += 3)
            fs::remove(fs::path(root) / in / ("file number " + std::to_string(n) + " of many.txt"));
    return kept;
}

}  // namespace testing_support
