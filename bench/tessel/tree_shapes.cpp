// Writes a FAT32 image of one of the tree shapes whose cost grew faster than the tree: a
// directory P holding COUNT subdirectories (wide), or a chain of COUNT directories each holding
// the next (deep). Every directory is one 512-byte cluster but P, which takes as many as its
// slots need; the volume has the fewest clusters FAT32 takes.
//   tree_shapes IMAGE wide|deep COUNT
#include "support/fat_image.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace testing_support;

constexpr std::uint32_t slots_per_cluster = 16;  // clusters of one 512-byte sector

std::string numbered(std::uint32_t n)
{
    char name[9];
    std::snprintf(name, sizeof name, "D%07X", static_cast<unsigned>(n));
    return name;
}

FatImage wide(std::uint32_t count)
{
    FatImage image = make_fat_image(sized_geometry(32, fat32_least_clusters, 512, 1));
    std::uint32_t parent_clusters = (count + 2 + slots_per_cluster - 1) / slots_per_cluster;
    Chain chain;
    for (std::uint32_t c = 3; c < 3 + parent_clusters; ++c)
        chain.push_back(c);
    std::vector<Slot> slots;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t cluster = 3 + parent_clusters + k;
        slots.push_back(dir_slot(numbered(k), cluster));
        make_directory(image, {cluster}, chain.front(), {});
    }
    set_root_slots(image, {dir_slot("P", chain.front())});
    make_directory(image, chain, 0, slots);
    return image;
}

FatImage deep(std::uint32_t count)
{
    FatImage image = make_fat_image(sized_geometry(32, fat32_least_clusters, 512, 1));
    set_root_slots(image, {dir_slot("D", 3)});
    for (std::uint32_t k = 1; k <= count; ++k) {
        std::vector<Slot> slots;
        if (k < count)
            slots.push_back(dir_slot("D", k + 3));
        make_directory(image, {k + 2}, k == 1 ? 0 : k + 1, slots);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view shape = argc == 4 ? argv[2] : "";
    std::uint32_t count = argc == 4 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
    if ((shape != "wide" && shape != "deep") || count == 0 || count > fat32_least_clusters - 1000) {
        std::fputs("usage: tree_shapes IMAGE wide|deep COUNT\n", stderr);
        return 2;
    }
    save_image(shape == "wide" ? wide(count) : deep(count), argv[1]);
    return 0;
}
