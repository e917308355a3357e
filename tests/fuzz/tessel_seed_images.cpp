// Writes the seed inputs of the tessel_run target: small volumes from the image builder, each
// behind the one control byte the target reads first (0: no write fails). Run it with the
// corpus folder as its argument when the seeds need making again.
#include "support/fat_image.h"

#include <cstdio>
#include <fstream>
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

void save(const std::string& folder, const char* name, const FatImage& image, char control = 0)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(control);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<long>(image.bytes.size()));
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
    return 0;
}
