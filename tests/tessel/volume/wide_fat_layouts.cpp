// The FAT16 and FAT32 layouts, from the image builder.
#include "wide_fat_layouts.h"

#include <cstdio>
#include <stdexcept>

namespace tessel_test {

using namespace testing_support;

namespace {

// A short name as mdir lists it: the name padded to eight, then the extension.
std::string listed(const std::string& base, const std::string& ext = "")
{
    std::string shown = base;
    // resize pads short names and would cut a base longer than eight. R1 with TXT becomes R1,
    // seven spaces, TXT, which the tests search for in mdir's output, so the columns must match
    // exactly.
    shown.resize(8, ' ');
    return shown + " " + ext;
}

// Pads n in upper-case hexadecimal with zeros so that prefix and number fill the eight characters
// of a short name: E and 65536 give E0010000. The buffer has room for those eight and the
// terminating null.
std::string numbered(const char* prefix, std::uint32_t n)
{
    char name[9];
    std::snprintf(name, sizeof name, "%s%0*X", prefix, static_cast<int>(8 - std::char_traits<char>::length(prefix)), n);
    return name;
}

// Files R1.TXT to R<count>.TXT, every third one deleted.
std::vector<Slot> files_with_gaps(const char* prefix, unsigned count, std::vector<std::string>& names)
{
    std::vector<Slot> slots;
    for (unsigned i = 1; i <= count; ++i) {
        std::string base = prefix + std::to_string(i);
        if (i % 3 == 0) {
            slots.push_back(deleted_slot(base + ".TXT"));
            continue;
        }
        slots.push_back(file_slot(base + ".TXT"));
        names.push_back(listed(base, "TXT"));
    }
    return slots;
}

void append(std::vector<Slot>& to, const std::vector<Slot>& slots)
{
    to.insert(to.end(), slots.begin(), slots.end());
}

// A long-named file: its long-name slots, then its short entry.
std::vector<Slot> long_named(const std::string& long_name, const std::string& short_name,
                             std::vector<std::string>& names)
{
    // The long-name slots are made from the finished short entry because each carries a checksum
    // of the short name. They must stand directly before that entry, or readers take them for
    // strays.
    Slot entry = file_slot(short_name);
    std::vector<Slot> slots = long_name_slots(long_name, entry);
    slots.push_back(entry);
    names.push_back(long_name);
    return slots;
}

}  // namespace

// These 39 characters fill exactly three long-name slots of 13, so the whole set with its short
// entry is four slots. A change of length moves the set relative to the cluster edge.
const std::string edge_long_name = "A long name across the cluster edge.txt";

FatGeometry small_fat16(std::uint16_t bytes_per_sector)
{
    // FAT16 starts at 4085 clusters, so 4200 keeps the image small and still has room for the 4096
    // clusters of a directory of 65536 slots.
    return sized_geometry(16, 4200, bytes_per_sector, 1);
}

FatGeometry small_fat32()
{
    // The cluster count decides the FAT type, so with fewer clusters readers would take the volume
    // for FAT16.
    return sized_geometry(32, fat32_least_clusters, 512, 1);
}

BuiltVolume fat32_root_over_clusters()
{
    BuiltVolume v{make_fat_image(small_fat32()), {}};
    // The root's chain runs forward, back and forward again, so code that reads the root as
    // consecutive clusters gets the wrong slots. SUB and DATA.TXT use clusters 9 and 10, outside
    // the chain.
    make_root_chain(v.image, {2, 5, 3, 8});
    std::vector<Slot> root = files_with_gaps("R", 20, v.names);
    append(root, long_named("A long name in the root.txt", "ALONGN~1.TXT", v.names));
    append(root, files_with_gaps("S", 12, v.names));
    root.push_back(dir_slot("SUB", 9));
    v.names.push_back(listed("SUB"));
    root.push_back(file_slot("DATA.TXT", attr_archive, 10, 14));
    v.names.push_back(listed("DATA", "TXT"));
    // The root now has 20 + 4 + 12 + 1 + 1 + 13 = 51 slots. Three clusters of 16 hold 48, so the
    // last three slots reach the fourth cluster.
    append(root, files_with_gaps("T", 13, v.names));
    set_root_slots(v.image, root);
    std::vector<std::string> inner;
    // The third argument is the parent's cluster for the ".." entry. It is 0 for a parent that is
    // the root, even on FAT32, where the root has a cluster number.
    make_directory(v.image, {9}, 0, files_with_gaps("U", 8, inner));
    v.names.insert(v.names.end(), inner.begin(), inner.end());
    set_file_data(v.image, {10}, "data of a file");
    return v;
}

BuiltVolume long_name_across_cluster_edge(const FatGeometry& geometry)
{
    BuiltVolume v{make_fat_image(geometry), {}};
    std::vector<Slot> root{dir_slot("EDGE", edge_directory_cluster)};
    v.names.push_back(listed("EDGE"));
    set_root_slots(v.image, root);
    std::vector<Slot> slots;  // from slot 3
    for (const char* name : {"A1", "A2", "A3"}) {
        slots.push_back(file_slot(std::string(name) + ".TXT"));
        v.names.push_back(listed(name, "TXT"));
    }
    for (int i = 0; i < 9; ++i)
        slots.push_back(deleted_slot("GONE" + std::to_string(i) + ".TXT"));
    // Slots count from 1, with "." and ".." first. The A files take 3 to 5 and the deleted ones 6
    // to 14, so the long name takes 15 to 17 and its short entry 18. The edge after slot 16 splits
    // the set in half.
    append(slots, long_named(edge_long_name, "ALONGN~1.TXT", v.names));
    slots.push_back(file_slot("B1.TXT"));
    v.names.push_back(listed("B1", "TXT"));
    std::uint32_t slots_per_cluster = static_cast<std::uint32_t>(cluster_size(v.image) / 32);
    if (slots_per_cluster != 16)
        throw std::invalid_argument("the set stands across the edge in clusters of 16 slots");
    make_directory(v.image, {edge_directory_cluster, edge_directory_cluster + 1}, 0, slots);
    return v;
}

// Here slots is the directory's full length, "." and ".." included, and must be at least 3. For
// 65536 the chain has 4096 clusters, slot 3 is deleted and slots 4 to 65536 are files. Only BIG
// goes into names.
BuiltVolume directory_of(std::uint32_t slots)
{
    BuiltVolume v{make_fat_image(small_fat16()), {}};
    set_root_slots(v.image, {dir_slot("BIG", big_directory_cluster)});
    v.names.push_back(listed("BIG"));
    std::uint32_t per_cluster = static_cast<std::uint32_t>(cluster_size(v.image) / 32);
    Chain chain;
    for (std::uint32_t i = 0; i < (slots + per_cluster - 1) / per_cluster; ++i)
        chain.push_back(big_directory_cluster + i);
    std::vector<Slot> entries{deleted_slot("GONE")};
    for (std::uint32_t k = 4; k <= slots; ++k)
        entries.push_back(file_slot(numbered("E", k)));
    make_directory(v.image, chain, 0, entries);
    return v;
}

// Directories nested depth levels deep, each named D, level k in cluster k + 1. With a depth of 3
// the root points to cluster 2, which points to 3, which points to 4. Each level starts with a
// deleted slot, and the deepest holds no other entry of its own. The depth must be at least 1,
// because the root's entry always points to cluster 2.
BuiltVolume directory_chain(std::uint32_t depth, std::uint8_t top_attr)
{
    BuiltVolume v{make_fat_image(small_fat16()), {}};
    if (depth + 2 > cluster_count(v.image))
        throw std::invalid_argument("a chain deeper than the volume's clusters");
    set_root_slots(v.image, {deleted_slot("GONE"), dir_slot("D", 2, top_attr)});
    v.names.push_back(listed("D"));
    for (std::uint32_t k = 1; k <= depth; ++k) {
        std::vector<Slot> slots{deleted_slot("GONE")};
        if (k < depth)
            slots.push_back(dir_slot("D", k + 2));
        // Level k - 1 stands in cluster k, which is therefore the parent, except at the first
        // level, whose parent is the root.
        make_directory(v.image, {k + 1}, k == 1 ? 0 : k, slots);
    }
    return v;
}

BuiltVolume active_second_fat()
{
    FatGeometry g = small_fat32();
    // With mirroring off, the low bits of the flags give the active FAT counted from 0, so 1
    // selects the second.
    g.ext_flags = mirroring_off | 1;
    BuiltVolume v{make_fat_image(g), {}};
    std::vector<Slot> root{deleted_slot("OLD"), dir_slot("SUB", active_sub_cluster)};
    v.names.push_back(listed("SUB"));
    set_root_slots(v.image, root);
    // These take slots 3 to 18, so LAST.TXT is slot 19, in SUB's second cluster, and can be found
    // only by following the chain.
    std::vector<Slot> slots = files_with_gaps("F", 16, v.names);
    slots.push_back(file_slot("LAST.TXT", attr_archive, active_sub_cluster + 2, 9));
    v.names.push_back(listed("LAST", "TXT"));
    make_directory(v.image, {active_sub_cluster, active_sub_cluster + 1}, 0, slots);
    set_file_data(v.image, {active_sub_cluster + 2}, "last file");
    // In the first FAT, SUB's first cluster links to itself. A reader that follows this inactive
    // copy goes round in a loop and never reaches LAST.TXT.
    set_fat_entry_in_copy(v.image, 0, active_sub_cluster, active_sub_cluster);
    return v;
}

BuiltVolume end_mark_forms(const FatGeometry& geometry)
{
    BuiltVolume v{make_fat_image(geometry), {}};
    // The top four bits of a FAT32 entry are reserved and not part of the cluster number. Setting
    // them shows whether a reader masks them off.
    std::uint32_t top = geometry.fat_bits == 32 ? 0xF0000000 : 0;
    std::vector<Slot> root;
    std::uint32_t per_cluster = static_cast<std::uint32_t>(cluster_size(v.image) / 32);
    for (std::uint16_t n = 0; n < 8; ++n) {
        std::string name = "D" + std::to_string(n);
        // Each directory takes two clusters: D0 has 3 and 4, D7 has 17 and 18.
        std::uint32_t first = 3 + 2u * n;
        root.push_back(dir_slot(name, first));
        v.names.push_back(listed(name));
        std::vector<Slot> slots{deleted_slot("GONE")};
        // Running to per_cluster + 2 puts the last two files in the second cluster, so a link
        // misread as an end mark loses names.
        for (std::uint32_t k = 4; k <= per_cluster + 2; ++k) {
            std::string file = numbered("F", k);
            slots.push_back(file_slot(file));
            v.names.push_back(listed(file));
        }
        make_directory(v.image, {first, first + 1}, 0, slots);
        // These replace the links that make_directory made, so they must come after it. The eight
        // directories end in the eight end marks, from 0xFF8 to 0xFFF in FAT12 terms.
        set_fat_entry(v.image, first, top | (first + 1));
        set_fat_entry(v.image, first + 1, top | fat_mark(v.image, static_cast<std::uint16_t>(0xFF8 + n)));
    }
    set_root_slots(v.image, root);
    return v;
}

BuiltVolume damaged_chain(const FatGeometry& geometry, std::uint32_t value)
{
    BuiltVolume v{make_fat_image(geometry), {}};
    set_root_slots(v.image, {deleted_slot("OLD"), dir_slot("SUB", damaged_link)});
    std::uint32_t per_cluster = static_cast<std::uint32_t>(cluster_size(v.image) / 32);
    std::vector<Slot> slots{deleted_slot("GONE")};
    for (std::uint32_t k = 4; k <= per_cluster + 2; ++k)
        slots.push_back(file_slot(numbered("F", k)));
    make_directory(v.image, {damaged_link, damaged_link + 1}, 0, slots);
    // Set after make_directory, so the given value replaces the link to the second cluster, where
    // the last two files stand.
    set_fat_entry(v.image, damaged_link, value);
    return v;
}

// The names become test name suffixes, so they must be unique and made of letters and digits. In
// the last two, the label contradicts the real type, which follows from the cluster count.
const SoundLayout sound_layouts[10] = {
    {"Fat32RootOverClusters", SoundLayout::Fat32RootOverClusters, 32},
    {"Fat16LongNameAcrossClusterEdge", SoundLayout::LongNameAcrossClusterEdge, 16},
    {"Fat32LongNameAcrossClusterEdge", SoundLayout::LongNameAcrossClusterEdge, 32},
    {"DirectoryOf65536Entries", SoundLayout::DirectoryOf65536, 16},
    {"Fat12EndMarkForms", SoundLayout::EndMarkForms, 12},
    {"Fat16EndMarkForms", SoundLayout::EndMarkForms, 16},
    {"Fat16EndMarkFormsInSectorsOf4096", SoundLayout::EndMarkForms, 16, 4096},
    {"Fat32EndMarkFormsWithTheTopBitsSet", SoundLayout::EndMarkForms, 32},
    {"Fat16LabelledFat32", SoundLayout::EndMarkForms, 16, 512, "FAT32"},
    {"Fat32LabelledFat16", SoundLayout::EndMarkForms, 32, 512, "FAT16"},
};

namespace {

BuiltVolume build_kind(const SoundLayout& layout)
{
    // Any width other than 32 or 16 gets the FAT12 floppy, and the sector size counts only for
    // FAT16. Two of the kinds ignore this geometry and choose their own.
    FatGeometry geometry = layout.fat_bits == 32   ? small_fat32()
                           : layout.fat_bits == 16 ? small_fat16(layout.bytes_per_sector)
                                                   : floppy_360k();
    switch (layout.kind) {
    case SoundLayout::Fat32RootOverClusters:
        return fat32_root_over_clusters();
    case SoundLayout::LongNameAcrossClusterEdge:
        return long_name_across_cluster_edge(geometry);
    case SoundLayout::DirectoryOf65536:
        return directory_of(65536);
    case SoundLayout::EndMarkForms:
        return end_mark_forms(geometry);
    }
    throw std::invalid_argument("no such layout");
}

}  // namespace

BuiltVolume build(const SoundLayout& layout)
{
    BuiltVolume v = build_kind(layout);
    if (layout.type_label != nullptr)
        set_type_label(v.image, layout.type_label);
    return v;
}

// Lets GoogleTest show a layout by name in its messages instead of dumping its bytes.
void PrintTo(const SoundLayout& layout, std::ostream* os)
{
    *os << layout.name;
}

}  // namespace tessel_test
