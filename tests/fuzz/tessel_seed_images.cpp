// Writes the seed inputs of the tessel_run target: small volumes from the image builder, each
// behind the bytes the target reads first (the failing write, the options, the selection's
// DIR). Run it with the corpus folder as its argument when the seeds need making again.
#include "support/exfat_image.h"
#include "support/fat_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Twenty 512-byte sectors: boot, one FAT sector, one root sector, seventeen clusters.
FatGeometry small_floppy()
{
    FatGeometry g;
    g.sectors_per_cluster = 1;
    g.fat_count = 1;
    g.root_entries = 16;
    g.total_sectors = 20;
    g.media_byte = 0xF0;
    g.sectors_per_fat = 1;
    g.sectors_per_track = 10;
    g.heads = 1;
    return g;
}

// Root P, deleted, D1, Q, deleted, R; D1 on clusters 2 -> 3 holds a deleted slot, D2 and a file.
FatImage nested_tree(const FatGeometry& g)
{
    FatImage image = make_fat_image(g);
    set_root_slots(image, {file_slot("P.TXT", attr_archive, 6, 5), deleted_slot("X.TXT"),
                           dir_slot("D1", 2), file_slot("Q"), deleted_slot("Y"), file_slot("R")});
    make_directory(image, {2, 3}, 0, {deleted_slot("Z"), dir_slot("D2", 4), file_slot("F.TXT", attr_archive, 5, 5)});
    make_directory(image, {4}, 2, {deleted_slot("W"), file_slot("G")});
    set_file_data(image, {5}, "file5");
    set_file_data(image, {6}, "file6");
    return image;
}

// Root P, deleted, D1; D1 on clusters 2 -> 3 holds a deleted slot and sixteen files, so that
// the repack moves an entry from its second cluster into its first.
FatImage spanning_tree(const FatGeometry& g)
{
    FatImage image = make_fat_image(g);
    set_root_slots(image, {file_slot("P.TXT", attr_archive, 4, 5), deleted_slot("X.TXT"), dir_slot("D1", 2)});
    std::vector<Slot> slots{deleted_slot("Z")};
    for (int i = 1; i <= 16; ++i)
        slots.push_back(file_slot("F" + std::to_string(i)));
    make_directory(image, {2, 3}, 0, slots);
    set_file_data(image, {4}, "file4");
    return image;
}

// The target's options byte.
constexpr std::uint8_t any_fat = 1;
constexpr std::uint8_t undo_file = 2;
constexpr std::uint8_t only = 1 << 2;
constexpr std::uint8_t below = 2 << 2;
constexpr std::uint8_t skip = 3 << 2;
constexpr std::uint8_t skip_below = 4 << 2;

// A FAT16 or FAT32 image without its run of zero sectors at the end, so that the seed stays
// small: the volume may say it is larger, as a sparse image file's does.
std::vector<std::uint8_t> trimmed(const FatImage& image)
{
    std::size_t sector = image.geometry.bytes_per_sector;
    std::vector<std::uint8_t> bytes = image.bytes;
    if (image.geometry.fat_bits == 12)
        return bytes;
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0)
        --end;
    bytes.resize(std::min(bytes.size(), (end + sector - 1) / sector * sector));
    return bytes;
}

void save_bytes(const std::string& folder, const char* name, std::span<const std::uint8_t> bytes, std::uint8_t control,
                std::uint8_t options, const std::string& dir)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(static_cast<char>(control));
    out.put(static_cast<char>(options));
    out.put(static_cast<char>(dir.size()));
    out.write(dir.data(), static_cast<long>(dir.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

void save(const std::string& folder, const char* name, const FatImage& image, std::uint8_t control = 0,
          std::uint8_t options = 0, const std::string& dir = "")
{
    save_bytes(folder, name, trimmed(image), control, options, dir);
}

std::vector<Slot> with_long_name(std::string_view long_name, const Slot& short_slot)
{
    std::vector<Slot> slots = long_name_slots(long_name, short_slot);
    slots.push_back(short_slot);
    return slots;
}

void append(std::vector<Slot>& slots, const std::vector<Slot>& more)
{
    slots.insert(slots.end(), more.begin(), more.end());
}

void append_entries(std::vector<ExfatEntry>& entries, const std::vector<ExfatEntry>& more)
{
    entries.insert(entries.end(), more.begin(), more.end());
}

// A long-name slot left by a delete that marked only its short entry: its checksum is that of
// a name no entry has.
Slot orphaned_long_slot()
{
    return long_name_slots("gone", file_slot("GONE.TXT")).front();
}

// A tree of long names on a volume of any width: the root with a named file, gaps and an
// orphaned long-name slot, "Sub directory" (SUB) on two clusters with gaps and DEEP below it.
// The root of FAT32 goes on clusters 2 -> 3; the others start at `first`.
FatImage long_name_tree(const FatGeometry& g)
{
    FatImage image = make_fat_image(g);
    std::uint32_t first = g.fat_bits == 32 ? 4 : 2;
    if (g.fat_bits == 32)
        make_root_chain(image, {2, 3});
    std::uint32_t sub = first, sub_next = first + 1, deep = first + 2, data = first + 3;
    std::vector<Slot> root;
    append(root, with_long_name("A long file name.txt", file_slot("ALONGF~1.TXT", attr_archive, data, 4)));
    append(root, deleted_slots(long_name_slots("deleted name", file_slot("DELETE~1"))));
    root.push_back(deleted_slot("DELETE~1"));
    root.push_back(orphaned_long_slot());
    root.push_back(deleted_slot("X.TXT"));
    append(root, with_long_name("Sub directory", dir_slot("SUBDIR~1", sub)));
    root.push_back(file_slot("Q.TXT"));
    set_root_slots(image, root);
    std::vector<Slot> below{deleted_slot("Z")};
    append(below, with_long_name("Deep one", dir_slot("DEEP", deep)));
    for (int i = 1; i <= 10; ++i) {
        below.push_back(deleted_slot("Y"));
        below.push_back(file_slot(std::string("F").append(std::to_string(i))));
    }
    make_directory(image, {sub, sub_next}, 0, below);
    make_directory(image, {deep}, sub, {deleted_slot("W"), orphaned_long_slot(), file_slot("G")});
    set_file_data(image, {data}, "data");
    return image;
}

// ---- exFAT ---------------------------------------------------------------------------------

// Deleted sets, and single deleted entries to make up the count, until entry `until`.
void delete_until(std::vector<ExfatEntry>& entries, std::size_t until)
{
    while (entries.size() + 3 <= until) {
        std::vector<ExfatEntry> set = exfat_gone_file(u"deleted " + std::u16string(1, static_cast<char16_t>(u'a' + entries.size() % 26)));
        entries.insert(entries.end(), set.begin(), set.end());
    }
    while (entries.size() < until)
        entries.push_back(exfat_gone_file(u"x").front());
}

// A tree of clusters of 512 << shift bytes, sectors of 512: the root over two clusters or three
// (its GUID, files, deleted sets, a long name over three name entries, /Chained's set across a
// cluster edge) holding /Chained (two clusters of a FAT chain, a file's cluster between them, a
// set across its edge) and /Répertoire contigu (NoFatChain, two clusters) holding "Deeper"
// (chained) and a file with a vendor entry. Each subdirectory opens with a deleted set.
struct SeedTree {
    ExfatImage image;
    ExfatDirectory chained;
};

SeedTree exfat_tree(std::uint8_t cluster_shift, bool alpha_in_chained = false)
{
    ExfatGeometry g;
    g.sectors_per_cluster_shift = cluster_shift;
    g.cluster_count = cluster_shift == 0 ? 256 : 64;
    g.root_clusters = cluster_shift == 0 ? 3 : 2;
    g.label = u"CARD";
    SeedTree tree{make_exfat_image(g), {}};
    ExfatImage& image = tree.image;
    std::size_t per_cluster = exfat_cluster_bytes(image) / 32;
    ExfatFileData alpha = put_exfat_file_data(image, "alpha\n", false);
    tree.chained = make_exfat_directory(image, 1, false);
    ExfatFileData between = put_exfat_file_data(image, std::string(600, 'x'), false);
    extend_exfat_chain(image, tree.chained.chain, 1);
    ExfatDirectory contiguous = make_exfat_directory(image, 2, true);
    ExfatDirectory deeper = make_exfat_directory(image, 1, false);
    ExfatFileData deep = put_exfat_file_data(image, "deep\n", true);
    if (alpha_in_chained)
        alpha.chain = {tree.chained.chain[0]};

    std::vector<ExfatEntry> root = exfat_joined({exfat_guid_set(0x42), exfat_gone_file(u"gone.txt"), exfat_data_set(u"alpha.txt", alpha)});
    // /Chained's set begins on the last entry of one of the root's clusters.
    std::size_t at = image.root_first_free_entry + root.size();
    delete_until(root, at + (per_cluster - 1 - at % per_cluster) % per_cluster - image.root_first_free_entry);
    append_entries(root, exfat_joined({exfat_directory_set(image, u"Chained", tree.chained),
                               exfat_directory_set(image, u"R\u00e9pertoire contigu", contiguous),
                               exfat_data_set(u"A long file name over three name entries", between),
                               exfat_gone_file(u"also gone, with a longer name"), exfat_gone_file(u"last gone")}));
    set_exfat_entries(image, image.root, image.root_first_free_entry, root);

    std::vector<ExfatEntry> chained = exfat_joined({exfat_gone_file(u"x"), exfat_empty_file(u"one"), exfat_gone_file(u"y"), exfat_empty_file(u"two")});
    delete_until(chained, per_cluster - 1);
    append_entries(chained, exfat_joined({exfat_empty_file(u"across the edge"), exfat_gone_file(u"z"), exfat_empty_file(u"last")}));
    set_exfat_entries(image, tree.chained.chain, 0, chained);
    set_exfat_entries(image, contiguous.chain, 0,
                      exfat_joined({exfat_gone_file(u"old"), exfat_directory_set(image, u"Deeper", deeper), exfat_gone_file(u"older"),
                            exfat_data_set(u"deep.txt", deep, {exfat_vendor_extension(0x77)})}));
    set_exfat_entries(image, deeper.chain, 0, exfat_joined({exfat_gone_file(u"oldest"), exfat_empty_file(u"bottom.txt")}));
    return tree;
}

void set_exfat_fat_entry(ExfatImage& image, std::uint32_t cluster, std::uint32_t next)
{
    std::size_t at = image.geometry.fat_offset * exfat_sector_bytes(image) + std::size_t{cluster} * 4;
    for (int i = 0; i < 4; ++i)
        image.bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(next >> (8 * i));
}

// The image without its run of zeros at the end: the boot sector still gives the volume's
// whole length (at least 1 MB), as a sparse image file's does.
std::vector<std::uint8_t> trimmed_exfat(const ExfatImage& image)
{
    std::size_t sector = exfat_sector_bytes(image);
    std::vector<std::uint8_t> bytes = image.bytes;
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0)
        --end;
    bytes.resize((end + sector - 1) / sector * sector);
    return bytes;
}

// FAT32 with the fewest clusters its type takes, and one FAT, so that the seed stays small.
FatGeometry smallest_fat32()
{
    FatGeometry g = sized_geometry(32, fat32_least_clusters + 10);
    g.total_sectors -= g.sectors_per_fat;
    g.fat_count = 1;
    return g;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    FatGeometry g = small_floppy();
    save(folder, "nested", nested_tree(g));

    FatImage looped = nested_tree(g);
    set_chain(looped, {2, 3});
    set_fat_entry(looped, 3, 2);
    save(folder, "chain_loop", looped);

    FatImage cycle = nested_tree(g);
    set_directory_slots(cycle, {4}, {dir_slot("UP", 2)}, 4);
    save(folder, "directory_cycle", cycle);

    // A file's cluster right before and right after a directory's, where a sector number
    // one cluster off would land.
    FatImage between = make_fat_image(g);
    set_root_slots(between, {file_slot("A.TXT", attr_archive, 2, 5), deleted_slot("X"), dir_slot("D", 3),
                             file_slot("B.TXT", attr_archive, 4, 5)});
    set_file_data(between, {2}, "fileA");
    make_directory(between, {3}, 0, {deleted_slot("Y"), file_slot("C")});
    set_file_data(between, {4}, "fileB");
    save(folder, "file_clusters_around", between);

    // A directory entry whose first cluster is 0, on a volume whose FAT entry 0 ends a chain
    // (media F8): taken as a cluster it would be the FAT's sector.
    FatGeometry hard_disk = g;
    hard_disk.media_byte = 0xF8;
    FatImage cluster_zero = nested_tree(hard_disk);
    set_root_slots(cluster_zero, {dir_slot("Z", 0)}, 7);
    save(folder, "first_cluster_zero", cluster_zero);

    // Cross-linked directories: both entries of each level name the next level's directory.
    FatImage shared = make_fat_image(g);
    set_root_slots(shared, {dir_slot("D", 2)});
    for (std::uint16_t here = 2; here < 6; ++here) {
        std::vector<Slot> slots;
        if (here < 5)
            slots = {dir_slot("X", static_cast<std::uint16_t>(here + 1)), dir_slot("Y", static_cast<std::uint16_t>(here + 1))};
        make_directory(shared, {here}, here == 2 ? 0 : static_cast<std::uint16_t>(here - 1), slots);
    }
    save(folder, "cross_linked", shared);

    // D's chain runs on into B.TXT's cluster.
    FatImage into_file = between;
    set_chain(into_file, {3, 4});
    save(folder, "directory_into_file", into_file);

    // D1's and D2's chains end on one cluster.
    FatImage merged = nested_tree(g);
    set_chain(merged, {4, 3});
    save(folder, "merged_chains", merged);

    // Cut short after D1's clusters: D2's lies past the end.
    FatImage cut = nested_tree(g);
    cut.bytes.resize(std::size_t{3 + 2} * g.bytes_per_sector);
    save(folder, "cut_short", cut);

    FatGeometry small_sectors = g;
    small_sectors.bytes_per_sector = 256;
    small_sectors.total_sectors = 24;
    small_sectors.root_entries = 8;
    save(folder, "sectors_256", nested_tree(small_sectors));

    // Unfailed, and with D1's second cluster, the third write, failing after half a sector.
    save(folder, "spanning", spanning_tree(g));
    save(folder, "spanning_fails", spanning_tree(g), 3 | 1 << 3);

    // The selection options, by short name, either separator and any case.
    save(folder, "only", nested_tree(g), 0, only, "/D1");
    save(folder, "below", nested_tree(g), 0, below, "\\d1");
    save(folder, "skip", nested_tree(g), 0, skip, "/D1/D2");
    save(folder, "skip_below", nested_tree(g), 0, skip_below, "/d1");
    save(folder, "only_missing", nested_tree(g), 0, only, "/NONE");
    // The undo file, after a whole run and after a failed write put back.
    save(folder, "undo", nested_tree(g), 0, undo_file);
    save(folder, "undo_fails", spanning_tree(g), 3 | 1 << 3, undo_file);
    FatImage root_only = make_fat_image(g);
    set_root_slots(root_only, {file_slot("P.TXT"), deleted_slot("X.TXT"), file_slot("Q.TXT")});
    save(folder, "undo_one_sector", root_only, 0, undo_file);

    // FAT16 and FAT32 with long names, with --any-fat and without (refused).
    FatGeometry fat16 = sized_geometry(16, fat16_least_clusters + 10);
    save(folder, "fat16", long_name_tree(fat16), 0, any_fat);
    save(folder, "fat16_default", long_name_tree(fat16));
    save(folder, "fat16_only_long_name", long_name_tree(fat16), 0, any_fat | only, "/sub DIRECTORY/deep ONE");
    save(folder, "fat16_skip_below", long_name_tree(fat16), 0, any_fat | skip_below, "/Sub directory");
    save(folder, "fat16_undo_fails", long_name_tree(fat16), 2 | 1 << 3, any_fat | undo_file);
    save(folder, "fat32", long_name_tree(smallest_fat32()), 0, any_fat);
    save(folder, "fat32_below_undo", long_name_tree(smallest_fat32()), 0, any_fat | below | undo_file, "/SUBDIR~1");
    // FAT32 by its boot sector, with fewer clusters than the type's least.
    save(folder, "fat32_few_clusters", long_name_tree(sized_geometry(32, 200)), 0, any_fat);
    // exFAT, with --any-fat and without (refused), by clusters of 512 bytes, 1 KB and 4 KB.
    SeedTree tree = exfat_tree(0);
    std::vector<std::uint8_t> exfat = trimmed_exfat(tree.image);
    save_bytes(folder, "exfat", exfat, 0, any_fat, "");
    save_bytes(folder, "exfat_default", exfat, 0, 0, "");
    save_bytes(folder, "exfat_1k_undo", trimmed_exfat(exfat_tree(1).image), 0, any_fat | undo_file, "");
    save_bytes(folder, "exfat_4k", trimmed_exfat(exfat_tree(3).image), 0, any_fat, "");
    // The selection by exFAT names, in any case, and one beyond ASCII as UTF-8.
    save_bytes(folder, "exfat_only", exfat, 0, any_fat | only, "/r\xC3\xA9PERTOIRE CONTIGU/deeper");
    save_bytes(folder, "exfat_below", exfat, 0, any_fat | below, "\\CHAINED");
    save_bytes(folder, "exfat_skip_below", exfat, 0, any_fat | skip_below, "/R\xC3\xA9pertoire contigu");
    // A failed write: the second, after half a sector; the first, with an undo file; the flush.
    save_bytes(folder, "exfat_fails", exfat, 2 | 1 << 3, any_fat, "");
    save_bytes(folder, "exfat_fails_undo", exfat, 1, any_fat | undo_file, "");
    save_bytes(folder, "exfat_flush_fails", exfat, 1 << 6, any_fat, "");

    // Refused with nothing written: a volume marked dirty; a boot region that does not match
    // its checksum; /Chained's chain looping; a set whose checksum does not match; a file's
    // cluster in a directory.
    SeedTree dirty = exfat_tree(0);
    dirty.image.geometry.volume_flags = 0x02;
    seal_exfat_boot_regions(dirty.image);
    save_bytes(folder, "exfat_dirty", trimmed_exfat(dirty.image), 0, any_fat, "");
    SeedTree unsealed = exfat_tree(0);
    unsealed.image.bytes[512 + 7] ^= 1;
    save_bytes(folder, "exfat_boot_checksum", trimmed_exfat(unsealed.image), 0, any_fat, "");
    SeedTree looped_exfat = exfat_tree(0);
    set_exfat_fat_entry(looped_exfat.image, looped_exfat.chained.chain[1], looped_exfat.chained.chain[0]);
    save_bytes(folder, "exfat_chain_loop", trimmed_exfat(looped_exfat.image), 0, any_fat, "");
    SeedTree resealed = exfat_tree(0);
    resealed.image.bytes[exfat_cluster_offset(resealed.image, resealed.chained.chain[0]) + 32 * 4 + 8] ^= 1;  // "one"'s stream
    save_bytes(folder, "exfat_set_checksum", trimmed_exfat(resealed.image), 0, any_fat, "");
    // alpha.txt's data named in /Chained's first cluster: two chains hold it.
    save_bytes(folder, "exfat_file_in_directory", trimmed_exfat(exfat_tree(0, true).image), 0, any_fat, "");
    return 0;
}
