// The sample floppy of the README's demo, and a slot-by-slot view of a volume's directories.
//   tessel_sample_image make IMAGE   writes a 1.44 MB FAT12 floppy with gaps in its directories
//   tessel_sample_image show IMAGE   lists every directory's slots, deleted ones included
//   tessel_sample_image compare BEFORE AFTER   the same, two images side by side in 80 columns
//   tessel_sample_image transfers IMAGE   the sector transfers a repack of IMAGE makes
#include "support/fat_image.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace testing_support;

// Clusters are handed out in order, so every file and directory gets a chain of its own.
struct Allocator {
    std::uint16_t next = 2;
    testing_support::Chain take(std::size_t count)
    {
        testing_support::Chain chain;
        for (std::size_t i = 0; i < count; ++i)
            chain.push_back(next++);
        return chain;
    }
};

std::string text_of(std::string_view what, int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += std::string(what) + ", line " + std::to_string(i) + "\r\n";
    return text;
}

// A file's slots (long-name slots first when it has one) and its contents on fresh clusters.
std::vector<Slot> add_file(FatImage& image, Allocator& clusters, std::string_view short_name,
                           std::string_view long_name, const std::string& data)
{
    std::size_t count = (data.size() + cluster_size(image) - 1) / cluster_size(image);
    testing_support::Chain chain = clusters.take(count);
    set_file_data(image, chain, data);
    Slot entry = file_slot(short_name, attr_archive, chain.front(), static_cast<std::uint32_t>(data.size()));
    std::vector<Slot> slots = long_name.empty() ? std::vector<Slot>{} : long_name_slots(long_name, entry);
    slots.push_back(entry);
    return slots;
}

// What a deleting tool leaves: every slot marked, the clusters given back (never allocated here).
std::vector<Slot> deleted_file(std::string_view short_name, std::string_view long_name)
{
    Slot entry = file_slot(short_name);
    std::vector<Slot> slots = long_name.empty() ? std::vector<Slot>{} : long_name_slots(long_name, entry);
    slots.push_back(entry);
    return deleted_slots(slots);
}

void append(std::vector<Slot>& to, const std::vector<Slot>& slots)
{
    to.insert(to.end(), slots.begin(), slots.end());
}

FatImage sample()
{
    FatImage image = make_fat_image(floppy_1440k());
    Allocator clusters;
    testing_support::Chain docs = clusters.take(2);
    testing_support::Chain letters = clusters.take(1);
    testing_support::Chain old_year = clusters.take(1);
    testing_support::Chain games = clusters.take(1);

    set_boot_label(image, "SAMPLE");
    std::vector<Slot> root{file_slot("SAMPLE", attr_label)};
    append(root, add_file(image, clusters, "README.TXT", "", text_of("Read me first", 20)));
    append(root, deleted_file("OLDNOTES.TXT", "Old notes from the meeting.txt"));
    root.push_back(dir_slot("DOCS", docs.front()));
    append(root, deleted_file("TEMP.$$$", ""));
    append(root, deleted_file("SCRATCH.BAK", ""));
    append(root, add_file(image, clusters, "BUDGET~1.WKS", "Budget for 1986.wks", text_of("Budget", 60)));
    root.push_back(deleted_slot("TRASH", attr_dir));
    root.push_back(dir_slot("GAMES", games.front()));
    append(root, add_file(image, clusters, "AUTOEXEC.BAT", "", "PATH C:\\DOS\r\nPROMPT $P$G\r\n"));
    set_root_slots(image, root);

    std::vector<Slot> in_docs;
    for (int i = 1; i <= 12; ++i) {
        std::string name = "CHAPTER" + std::to_string(i % 10) + (i >= 10 ? ".TX2" : ".TXT");
        if (i % 3 == 0)
            append(in_docs, deleted_file(name, ""));
        else
            append(in_docs, add_file(image, clusters, name, "", text_of(name, 10 * i)));
    }
    append(in_docs, deleted_file("MANUAL~1.DOC", "Manual of the repacker.doc"));
    in_docs.push_back(dir_slot("LETTERS", letters.front()));
    append(in_docs, add_file(image, clusters, "INDEX~1.TXT", "Index of all chapters.txt", text_of("Index", 30)));
    make_directory(image, docs, 0, in_docs);

    std::vector<Slot> in_letters;
    append(in_letters, deleted_file("DRAFT.TXT", ""));
    append(in_letters, add_file(image, clusters, "TOBANK.TXT", "", text_of("Dear bank", 8)));
    append(in_letters, deleted_file("DEARBO~1.TXT", "Dear board of directors.txt"));
    in_letters.push_back(dir_slot("1985", old_year.front()));
    append(in_letters, add_file(image, clusters, "THANKS~1.TXT", "Thanks for the disks.txt", text_of("Thanks", 5)));
    make_directory(image, letters, docs.front(), in_letters);

    std::vector<Slot> in_old;
    append(in_old, deleted_file("JANUARY.TXT", ""));
    append(in_old, deleted_file("FEBRUARY.TXT", ""));
    append(in_old, add_file(image, clusters, "MARCH.TXT", "", text_of("March", 12)));
    make_directory(image, old_year, letters.front(), in_old);

    std::vector<Slot> in_games;
    append(in_games, add_file(image, clusters, "CHESS.EXE", "", std::string(3000, '\x90')));
    append(in_games, deleted_file("HISCORE.DAT", ""));
    make_directory(image, games, 0, in_games);
    return image;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The characters a long-name part holds, where they are plain ASCII.
std::string long_name_part(const std::uint8_t* slot)
{
    static constexpr std::size_t places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::string text;
    for (std::size_t at : places) {
        std::uint16_t unit = static_cast<std::uint16_t>(slot[at] | slot[at + 1] << 8);
        if (unit == 0 || unit == 0xFFFF)
            break;
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

std::string stored_name(const std::uint8_t* slot)
{
    if (slot[11] == 0x0F)
        return std::string("\"").append(long_name_part(slot)).append("\"");
    std::string name(reinterpret_cast<const char*>(slot), 11);
    if (slot[0] == 0xE5)
        name[0] = '?';
    return name.substr(0, 8).append(" ").append(name, 8);
}

const char* kind(const std::uint8_t* slot)
{
    if (slot[11] == 0x0F)
        return "long name";
    if (slot[11] == attr_label)
        return "volume label";
    if (slot[11] & attr_dir)
        return "directory";
    return "file";
}

struct Listed {
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::size_t clusters = 0;         // 0 for the root
    std::size_t subdirectories = 0;   // entries the repack enters: live, attribute exactly 0x10
};

// Every directory of the volume, the root first, each followed later by those it holds.
std::vector<Listed> walk(const std::vector<std::uint8_t>& bytes_of_image)
{
    FatImage image = read_fat_image(bytes_of_image);
    std::vector<Listed> dirs{{"\\", root_bytes(image)}};
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        // Copies: dirs grows below.
        const std::vector<std::uint8_t> bytes = dirs[d].bytes;
        const std::string where = dirs[d].path;
        std::size_t first = d == 0 ? 0 : 2;
        for (std::size_t k = first; k < bytes.size() / 32; ++k) {
            const std::uint8_t* slot = &bytes[k * 32];
            if (slot[0] == 0x00)
                break;
            if (slot[0] == 0xE5 || slot[11] == 0x0F || !(slot[11] & attr_dir))
                continue;
            dirs[d].subdirectories += slot[11] == attr_dir;
            Listed sub{where + std::string(reinterpret_cast<const char*>(slot), 8) + "\\", {}};
            sub.path.erase(std::remove(sub.path.begin(), sub.path.end(), ' '), sub.path.end());
            testing_support::Chain chain = chain_from(image, le16(bytes, k * 32 + 26), 64);
            sub.bytes = directory_bytes(image, chain);
            sub.clusters = chain.size();
            dirs.push_back(sub);
        }
    }
    return dirs;
}

// The number of slots up to the last one ever used.
std::size_t slots_used(const Listed& dir)
{
    std::size_t last = 0;
    for (std::size_t k = 0; k < dir.bytes.size() / 32; ++k)
        if (dir.bytes[k * 32] != 0)
            last = k + 1;
    return last;
}

// Slot k of a directory as one cell of at most 33 columns (a long-name part's 13 characters,
// quoted, and "deleted long name"); blank past the first never-used slot after the last used.
std::string slot_cell(const Listed& dir, std::size_t k)
{
    std::size_t last = slots_used(dir);
    if (k == last)
        return "(never used from here on)";
    if (k > last)
        return "";
    const std::uint8_t* slot = &dir.bytes[k * 32];
    if (slot[0] == 0x00)
        return "(never used)";
    std::string name = stored_name(slot);
    name.resize(std::max<std::size_t>(name.size(), 15), ' ');
    return name + " " + (slot[0] == 0xE5 ? "deleted " : "") + kind(slot);
}

void show(const std::string& path)
{
    for (const Listed& dir : walk(load_file_bytes(path))) {
        std::printf("%s\n", dir.path.c_str());
        for (std::size_t k = 0; k <= slots_used(dir); ++k)
            std::printf("  %4zu  %s\n", k + 1, slot_cell(dir, k).c_str());
    }
}

// Directories are paired in walk order, which a repack keeps: it moves no directory entry
// past another live one.
void compare(const std::string& before_path, const std::string& after_path)
{
    std::vector<Listed> before = walk(load_file_bytes(before_path));
    std::vector<Listed> after = walk(load_file_bytes(after_path));
    const Listed none{};
    for (std::size_t d = 0; d < std::max(before.size(), after.size()); ++d) {
        const Listed& left = d < before.size() ? before[d] : none;
        const Listed& right = d < after.size() ? after[d] : none;
        std::string path = left.path == right.path ? left.path : left.path + " / " + right.path;
        std::printf("%s\n  slot  %-33s  %s\n", path.c_str(), "before", "after");
        std::size_t rows = std::max(slots_used(left), slots_used(right)) + 1;
        for (std::size_t k = 0; k < rows; ++k) {
            std::string line = slot_cell(left, k);
            line.resize(std::max<std::size_t>(line.size(), 33), ' ');
            line += "  " + slot_cell(right, k);
            while (line.ends_with(' '))
                line.pop_back();
            std::printf("  %4zu  %s\n", k + 1, line.c_str());
        }
    }
}

// The transfers a whole run makes: the boot sector, the FAT and the root are read once; the root
// is read again after each of its k subdirectories and written k + 1 times; a subdirectory with
// k subdirectories is read and written k + 1 times, one transfer per cluster.
void transfers(const std::string& path)
{
    std::vector<Listed> dirs = walk(load_file_bytes(path));
    std::size_t reads = 3 + dirs[0].subdirectories;
    std::size_t writes = dirs[0].subdirectories + 1;
    for (std::size_t d = 1; d < dirs.size(); ++d) {
        reads += (dirs[d].subdirectories + 1) * dirs[d].clusters;
        writes += (dirs[d].subdirectories + 1) * dirs[d].clusters;
    }
    std::printf("%zu directories, %zu reads, %zu writes\n", dirs.size(), reads, writes);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view mode = argc >= 3 ? argv[1] : "";
    try {
        if (mode == "make" && argc == 3) {
            save_image(sample(), argv[2]);
            return 0;
        }
        if (mode == "show" && argc == 3) {
            show(argv[2]);
            return 0;
        }
        if (mode == "compare" && argc == 4) {
            compare(argv[2], argv[3]);
            return 0;
        }
        if (mode == "transfers" && argc == 3) {
            transfers(argv[2]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel_sample_image: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: tessel_sample_image make|show|transfers IMAGE, or compare BEFORE AFTER\n");
    return 2;
}
