// Writes a FAT32 image whose one subdirectory, BIG, holds 60,000 slots: "." and "..", then
// either every slot deleted but the last, or every other one deleted. The case where closing
// gaps slot by slot moves every slot behind each gap.
//   gapped_directory IMAGE all-but-last|every-other
#include "support/fat_image.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace testing_support;

constexpr std::uint32_t directory_slots = 60000;
constexpr std::uint32_t slots_per_cluster = 16;  // clusters of one 512-byte sector

std::string numbered(char prefix, std::uint32_t n)
{
    char name[9];
    std::snprintf(name, sizeof name, "%c%07X", prefix, static_cast<unsigned>(n));
    return name;
}

FatImage gapped(bool every_other)
{
    // As many clusters as FAT32 takes at the least; the directory needs 3,750 of them.
    FatImage image = make_fat_image(sized_geometry(32, fat32_least_clusters, 512, 1));
    Chain chain;
    for (std::uint32_t c = 3; c < 3 + directory_slots / slots_per_cluster; ++c)
        chain.push_back(c);
    std::vector<Slot> slots;
    for (std::uint32_t k = 3; k <= directory_slots; ++k) {
        bool live = every_other ? k % 2 == 0 : k == directory_slots;
        slots.push_back(live ? file_slot(numbered('F', k)) : deleted_slot(numbered('X', k)));
    }
    set_root_slots(image, {dir_slot("BIG", chain.front())});
    make_directory(image, chain, 0, slots);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view kind = argc == 3 ? argv[2] : "";
    if (kind != "all-but-last" && kind != "every-other") {
        std::fputs("usage: gapped_directory IMAGE all-but-last|every-other\n", stderr);
        return 2;
    }
    save_image(gapped(kind == "every-other"), argv[1]);
    return 0;
}
