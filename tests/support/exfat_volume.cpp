// exFAT volumes from mkfs.exfat, loop devices and the FUSE exFAT driver.
#include "support/exfat_volume.h"

#include "support/process.h"
#include "support/tools.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <linux/netlink.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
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

LoopDevice::LoopDevice(const std::string& image, unsigned sector_size, std::uint64_t offset) : image(image)
{
    RunResult r = tool("losetup", "mount",
                       {"-f", "--show", "-b", std::to_string(sector_size), "-o", std::to_string(offset), image});
    if (r.status == 0)
        device = trimmed(r.out);
    else
        error = "losetup could not attach a loop device: " + trimmed(r.err);
}

namespace {

// Whether the loop device is still bound to the image (and not, since, to another test's).
bool loop_backed_by(const std::string& device, const std::string& image)
{
    std::string name = std::filesystem::path(device).filename().string();
    std::ifstream in("/sys/block/" + name + "/loop/backing_file");
    std::string backing;
    std::getline(in, backing);
    std::error_code ignored;
    return !backing.empty() && std::filesystem::equivalent(backing, image, ignored);
}

// The kernel's device events (NETLINK_KOBJECT_UEVENT, the group of kernel events); -1 where
// the machine gives none.
int open_device_events()
{
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    sockaddr_nl events{};
    events.nl_family = AF_NETLINK;
    events.nl_groups = 1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&events), sizeof events) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the kernel has let the image go. A loop device still open elsewhere when it is
// detached (the FUSE driver's hold on it outlasts umount by a moment) is only marked to be
// cleared at its last close, and until then the image backs it: tessel rightly refuses such
// an image, and another test's run would read it mid-release. The release comes with a change
// event of the device; where no events reach this process (a network namespace of its own),
// the short timeout of the wait makes it a look at the device every 50 ms.
void await_loop_release(const std::string& device, const std::string& image, int events)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(30);
    while (loop_backed_by(device, image)) {
        if (clock::now() > deadline) {
            ADD_FAILURE() << device << " still holds " << image << " 30 s after it was detached";
            return;
        }
        pollfd ready{events, POLLIN, 0};  // with no events (-1), only the timeout
        char event[8192];
        if (::poll(&ready, 1, 50) > 0)
            while (::recv(events, event, sizeof event, 0) > 0) {
            }
    }
}

}  // namespace

LoopDevice::~LoopDevice()
{
    if (device.empty())
        return;
    int events = open_device_events();  // before the detach, so that its event is not missed
    RunResult r = tool("losetup", "mount", {"-d", device});
    EXPECT_EQ(r.status, 0) << describe(r);
    if (r.status == 0)
        await_loop_release(device, image, events);
    if (events >= 0)
        ::close(events);
}

FuseMount::FuseMount(const std::string& device, const std::string& at, bool read_only) : dir(at)
{
    std::filesystem::create_directories(dir);
    std::vector<std::string> args{device, dir};
    if (read_only)
        args.insert(args.begin(), {"-o", "ro"});
    RunResult r = tool("mount.exfat-fuse", "exfat-fuse", args);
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

void PrintTo(const ExfatVolumeShape& shape, std::ostream* os)
{
    *os << shape.name;
}

std::vector<std::uint8_t> exfat_volume_bytes(const std::vector<std::uint8_t>& image, const ExfatVolumeShape& shape)
{
    auto from = image.begin() + static_cast<long>(std::min<std::uint64_t>(shape.volume_offset(), image.size()));
    return {from, image.end()};
}

std::uint64_t contents_checksum(const std::string& bytes)
{
    std::uint64_t sum = 0xcbf29ce484222325;  // FNV-1a
    for (char c : bytes)
        sum = (sum ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return sum;
}

namespace {

std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Text of about `bytes` bytes, told apart by `what`.
std::string text_of(const std::string& what, std::size_t bytes)
{
    std::string text;
    for (int line = 0; text.size() < bytes; ++line)
        text += what + " line " + std::to_string(line) + "\n";
    text.resize(bytes);
    return text;
}

std::size_t at_least(std::size_t least, double count)
{
    return std::max(least, static_cast<std::size_t>(count) + 1);
}

// The tree below `root`, read back, sorted by path.
std::vector<ExfatTreeItem> read_exfat_tree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, ExfatTreeItem> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        std::string path = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            found[path] = {path, true, 0, 0};
        } else {
            std::string text = read_bytes(e.path());
            found[path] = {path, false, text.size(), contents_checksum(text)};
        }
    }
    std::vector<ExfatTreeItem> tree;
    for (auto& [path, item] : found)
        tree.push_back(item);
    return tree;
}

}  // namespace

std::vector<ExfatTreeItem> fill_exfat_volume(const std::string& root, unsigned cluster_bytes)
{
    namespace fs = std::filesystem;
    const double entries_a_cluster = cluster_bytes / 32.0;
    std::map<std::string, ExfatTreeItem> made;
    std::vector<std::string> doomed;
    auto file = [&](const std::string& path, const std::string& text) {
        write_text(fs::path(root) / path, text);
        made[path] = {path, false, text.size(), contents_checksum(text)};
    };
    auto dir = [&](const std::string& path) {
        fs::create_directory(fs::path(root) / path);
        made[path] = {path, true, 0, 0};
    };
    auto file_or_doomed = [&](std::size_t n, const std::string& path, const std::string& text) {
        file(path, text);
        if (n % 3 == 1)
            doomed.push_back(path);
    };

    file("first to go.txt", "gone\n");
    doomed.push_back("first to go.txt");
    file("README.TXT", text_of("readme", 300));
    file("a second file to go, its name long.txt", text_of("gone", cluster_bytes + 10));
    doomed.push_back("a second file to go, its name long.txt");
    // exFAT's longest name, 255 units in 19 entries; where clusters hold 16 entries, one that
    // fills 16, as fsck.exfat (exfatprogs 1.2) miscounts the checksum of a set over three clusters.
    std::string longest = "a name as long as exFAT allows, ";
    std::size_t units = std::min<std::size_t>(255, (cluster_bytes / 32 - 2) * 15);
    file(longest + std::string(units - longest.size() - 4, 'n') + ".txt", text_of("longest", 2000));
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xc3\xa9";  // é: two bytes in UTF-8, one unit in UTF-16
    file(accents, text_of("accents", 100));
    file("\xc3\xa9t\xc3\xa9 \xc3\xa0 la plage.txt", text_of("plage", 5000));  // été à la plage
    file("\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1.txt", text_of("sophia", 40));  // Σοφία
    file("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d", "\xe5\x90\x8d\n");  // 日本語の名前
    file("smile \xf0\x9f\x98\x80.txt", "\xf0\x9f\x98\x80\n");  // a unit pair in UTF-16
    dir("removed");
    dir("removed/inside");
    file("removed/inside/note.txt", "inside\n");
    doomed.push_back("removed");
    dir("deep");
    dir("deep/deeper");
    file("deep/deeper/note.txt", text_of("deeper", 700));
    dir("deep/deeper/deepest");
    file("deep/deeper/deepest/bottom.txt", text_of("bottom", 3 * cluster_bytes / 2));
    dir("empty");
    dir("emptied");
    for (std::size_t n = 0; n < 5; ++n) {
        file("emptied/file " + std::to_string(n), "");
        doomed.push_back("emptied/file " + std::to_string(n));
    }

    // Long names of 14 entries a set, for two and a half clusters; the files empty, so that
    // nothing takes a cluster while it grows.
    dir("large");
    std::size_t large = at_least(40, 2.5 * entries_a_cluster / 14);
    for (std::size_t n = 0; n < large; ++n) {
        std::string name = std::to_string(n) + ", a name long enough to fill the directory's clusters fast ";
        name.resize(180, 'l');  // 12 name entries
        file_or_doomed(n, "large/" + name, "");
    }

    // Sets of 4 entries, three clusters' worth in each (1,200 at the most), made by turns.
    dir("left");
    dir("right");
    std::size_t in_turn = std::min<std::size_t>(at_least(12, 3 * entries_a_cluster / 4), 1200);
    for (std::size_t n = 0; n < in_turn; ++n) {
        for (const char* side : {"left", "right"})
            file_or_doomed(n, std::string(side) + "/file number " + std::to_string(n) + " grown in turn", "");
        if (n == in_turn / 2) {
            dir("left/inner");
            file("left/inner/inside.txt", "inner\n");
            doomed.push_back("left/inner");
            dir("right/kept below");
            file("right/kept below/kept.txt", text_of("kept", 90));
        }
    }

    // Files of a few clusters at the most, two grown in turn so that their clusters interleave.
    dir("data");
    std::vector<std::size_t> sizes{1, 100, cluster_bytes / 2, cluster_bytes - 1, cluster_bytes, cluster_bytes + 1,
                                   2 * std::size_t{cluster_bytes} + 3};
    for (std::size_t& size : sizes)
        size = std::min<std::size_t>(size, 200000);
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::size_t n = 0;
    for (std::size_t size : sizes) {
        for (const char* side : {"one", "two"}) {
            std::string name = "data/" + std::string(side) + " of " + std::to_string(size) + " bytes";
            file_or_doomed(n++, name, text_of(name, size));
        }
    }

    for (const std::string& path : doomed) {
        fs::remove_all(fs::path(root) / path);
        for (auto it = made.lower_bound(path); it != made.end() && it->first.starts_with(path);)
            it = it->first == path || it->first[path.size()] == '/' ? made.erase(it) : std::next(it);
    }
    std::vector<ExfatTreeItem> tree;
    for (auto& [path, item] : made)
        tree.push_back(item);
    return tree;
}

namespace {

// A sparse disk of the volume's size and the sectors before it, whose master boot record holds
// one partition of exFAT's type from the shape's start to the end.
void write_partitioned_disk(const std::string& image, const ExfatVolumeShape& shape)
{
    std::uint64_t sectors = (std::uint64_t{shape.megabytes} << 20) / 512;
    std::string mbr(512, '\0');
    auto put32 = [&](std::size_t at, std::uint64_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            mbr[at + i] = static_cast<char>(v >> (8 * i));
    };
    mbr[446 + 4] = 0x07;
    put32(446 + 8, shape.partition_start);
    put32(446 + 12, sectors);
    mbr[510] = 0x55;
    mbr[511] = static_cast<char>(0xAA);
    write_file(image, mbr);
    ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(shape.volume_offset() + sectors * 512)), 0) << image;
}

}  // namespace

MadeExfatVolume make_exfat_volume(const std::string& image, const std::string& mount_dir, const ExfatVolumeShape& shape)
{
    MadeExfatVolume made;
    made.unavailable = exfat_mount_unavailable();
    if (!made.unavailable.empty())
        return made;
    if (shape.partition_start == 0)
        format_exfat_image(image, shape.megabytes, shape.cluster_bytes);
    else
        write_partitioned_disk(image, shape);
    LoopDevice loop(image, shape.sector_size, shape.volume_offset());
    if (loop.device.empty()) {
        made.unavailable = loop.error;
        return made;
    }
    // 4096-byte sectors come from the loop device, a partition from one at its offset: the
    // volume is made on it.
    if (shape.sector_size != 512 || shape.partition_start != 0)
        format_exfat_device(loop.device, shape.cluster_bytes);
    FuseMount mount(loop.device, mount_dir);
    if (mount.dir.empty()) {
        made.unavailable = mount.error;
        return made;
    }
    made.tree = fill_exfat_volume(mount.dir, shape.cluster_bytes);
    mount.unmount();
    return made;
}

std::vector<std::string> exfat_tree_differences(const std::string& image, const ExfatVolumeShape& shape,
                                                const std::string& mount_dir, const std::vector<ExfatTreeItem>& tree)
{
    LoopDevice loop(image, shape.sector_size, shape.volume_offset());
    if (loop.device.empty())
        return {loop.error};
    FuseMount mount(loop.device, mount_dir, true);
    if (mount.dir.empty())
        return {mount.error};
    std::vector<ExfatTreeItem> found = read_exfat_tree(mount.dir);
    mount.unmount();
    std::map<std::string, const ExfatTreeItem*> made;
    for (const ExfatTreeItem& item : tree)
        made[item.path] = &item;
    std::vector<std::string> differences;
    for (const ExfatTreeItem& item : found) {
        auto it = made.find(item.path);
        if (it == made.end())
            differences.push_back(item.path + ": on the volume, and not made");
        else if (item.directory != it->second->directory)
            differences.push_back(item.path + ": " + (item.directory ? "a directory, made a file" : "a file, made a directory"));
        else if (item.length != it->second->length || item.checksum != it->second->checksum)
            differences.push_back(item.path + ": " + std::to_string(item.length) + " bytes of other contents than the " +
                                  std::to_string(it->second->length) + " made");
        if (it != made.end())
            made.erase(it);
    }
    for (const auto& [path, item] : made)
        differences.push_back(path + ": made, and not on the volume");
    return differences;
}

}  // namespace testing_support
