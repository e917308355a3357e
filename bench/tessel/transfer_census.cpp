// Sets the transfers a run made on a FAT image against what the image holds: standard input
// gives one transfer a line, "r offset bytes" for a read and "w offset bytes" for a write, in
// bytes from the start of the image (as strace shows each pread64 and pwrite64 on it); the
// image's own boot sector, FAT and directory tree say where its FATs and directory clusters lie.
// For reads and for writes it tells how many times each sector of the active FAT, each sector
// of a fixed root and each directory cluster was transferred whole, and what else was.
// Reads the image itself, independently of tessel, so that the counts check tessel; give it the
// image as it was before the run (the run does not move clusters, so either serves).
//   transfer_census IMAGE <transfers
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Volume {
    std::uint32_t sector_bytes = 0;
    std::uint32_t cluster_sectors = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t fat_sectors = 0;
    std::uint32_t active_fat = 0;
    std::uint32_t root_sectors = 0;  // the fixed root of FAT12 and FAT16; 0 on FAT32
    std::uint32_t root_cluster = 0;  // FAT32's root chain
    std::uint64_t total_sectors = 0;
    std::uint32_t clusters = 0;
    int fat_bits = 0;

    std::uint64_t fat_start() const { return reserved_sectors + std::uint64_t{active_fat} * fat_sectors; }
    std::uint64_t root_start() const { return reserved_sectors + std::uint64_t{fat_count} * fat_sectors; }
    std::uint64_t data_start() const { return root_start() + root_sectors; }
    std::uint64_t cluster_start(std::uint32_t cluster) const
    {
        return data_start() + std::uint64_t{cluster - 2} * cluster_sectors;
    }
};

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

[[noreturn]] void fail(const std::string& why)
{
    std::cerr << "transfer_census: " << why << '\n';
    std::exit(1);
}

std::vector<std::uint8_t> read_bytes(std::ifstream& image, std::uint64_t offset, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    image.seekg(static_cast<std::streamoff>(offset));
    image.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!image)
        fail("the image is shorter than its boot sector says");
    return bytes;
}

// The layout from the boot sector; the FAT type from the count of clusters.
Volume read_volume(std::ifstream& image)
{
    std::vector<std::uint8_t> boot = read_bytes(image, 0, 512);
    Volume v;
    v.sector_bytes = le16(boot, 11);
    v.cluster_sectors = boot[13];
    v.reserved_sectors = le16(boot, 14);
    v.fat_count = boot[16];
    std::uint32_t root_entries = le16(boot, 17);
    v.total_sectors = le16(boot, 19) != 0 ? le16(boot, 19) : le32(boot, 32);
    v.fat_sectors = le16(boot, 22) != 0 ? le16(boot, 22) : le32(boot, 36);
    if (v.sector_bytes < 512 || v.cluster_sectors == 0 || v.fat_count == 0 || v.fat_sectors == 0)
        fail("not a FAT boot sector");
    v.root_sectors = (root_entries * 32 + v.sector_bytes - 1) / v.sector_bytes;
    if (v.total_sectors <= v.data_start())
        fail("not a FAT boot sector");
    v.clusters = static_cast<std::uint32_t>((v.total_sectors - v.data_start()) / v.cluster_sectors);
    v.fat_bits = v.clusters < 4085 ? 12 : v.clusters < 65525 ? 16 : 32;
    if (v.fat_bits == 32) {
        v.root_cluster = le32(boot, 44);
        std::uint32_t flags = le16(boot, 40);
        if ((flags & 0x80) != 0)
            v.active_fat = flags & 0x0F;
    }
    return v;
}

struct Fat {
    std::vector<std::uint8_t> bytes;
    int bits = 0;

    std::uint32_t next(std::uint32_t cluster) const
    {
        if (bits == 12) {
            std::uint32_t pair = le16(bytes, cluster + cluster / 2);
            return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
        }
        if (bits == 16)
            return le16(bytes, std::size_t{cluster} * 2);
        return le32(bytes, std::size_t{cluster} * 4) & 0x0FFFFFFF;
    }
};

// A chain's clusters in order, ended by any value outside the volume's clusters (end, bad,
// free) and cut short at a loop.
std::vector<std::uint32_t> chain_of(const Fat& fat, const Volume& v, std::uint32_t first)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t c = first; c >= 2 && c < v.clusters + 2 && chain.size() <= v.clusters; c = fat.next(c))
        chain.push_back(c);
    return chain;
}

struct Tree {
    std::vector<std::uint32_t> directory_clusters;  // of the root chain and every subdirectory
    std::uint32_t directories = 0;                  // the root among them
    std::uint32_t files = 0;
};

// Every directory under the root, breadth first: each entry with the directory bit other than
// '.' and '..' is one.
Tree walk_tree(std::ifstream& image, const Volume& v, const Fat& fat)
{
    Tree tree;
    std::vector<std::vector<std::uint8_t>> pending;
    std::uint64_t cluster_bytes = std::uint64_t{v.cluster_sectors} * v.sector_bytes;
    auto read_chain = [&](std::uint32_t first) {
        std::vector<std::uint8_t> all;
        for (std::uint32_t c : chain_of(fat, v, first)) {
            tree.directory_clusters.push_back(c);
            std::vector<std::uint8_t> bytes =
                read_bytes(image, v.cluster_start(c) * v.sector_bytes, cluster_bytes);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        ++tree.directories;
        pending.push_back(std::move(all));
    };
    if (v.fat_bits == 32) {
        read_chain(v.root_cluster);
    } else {
        pending.push_back(read_bytes(image, v.root_start() * v.sector_bytes,
                                     std::size_t{v.root_sectors} * v.sector_bytes));
        ++tree.directories;
    }
    while (!pending.empty()) {
        std::vector<std::uint8_t> dir = std::move(pending.back());
        pending.pop_back();
        for (std::size_t at = 0; at + 32 <= dir.size() && dir[at] != 0; at += 32) {
            std::uint8_t attribute = dir[at + 11];
            if (dir[at] == 0xE5 || attribute == 0x0F || (attribute & 0x08) != 0)
                continue;
            if ((attribute & 0x10) == 0) {
                ++tree.files;
                continue;
            }
            if (dir[at] == '.')
                continue;
            std::uint32_t first = le16(dir, at + 26) | (v.fat_bits == 32 ? le16(dir, at + 20) << 16 : 0);
            read_chain(first);
        }
    }
    return tree;
}

// How many times each unit (a sector, or a cluster of sectors) was transferred whole.
struct Tally {
    std::uint64_t never = 0, once = 0, more = 0, partly = 0;
    std::uint32_t most = 0;     // the most times a unit was transferred whole
    std::uint64_t in_all = 0;   // the whole transfers of all units
};

// One kind of transfer, counted a sector at a time into the sectors of the active FAT, the
// fixed root, the directory clusters, and everything else by region.
struct Counts {
    std::vector<std::uint32_t> fat, root, directory;  // a counter for each sector
    std::uint64_t calls = 0, bytes = 0;
    std::uint64_t reserved = 0, other_fats = 0, file_data = 0, outside = 0, unaligned = 0;
};

constexpr std::uint32_t none = 0xFFFFFFFF;

// Where a volume's sectors belong: a directory cluster's place among the tree's, or none.
struct Places {
    const Volume& v;
    std::vector<std::uint32_t> directory_index;
};

void count_sector(Counts& n, const Places& p, std::uint64_t sector)
{
    const Volume& v = p.v;
    if (sector < v.reserved_sectors) {
        ++n.reserved;
    } else if (sector < v.root_start()) {
        if (sector - v.fat_start() < v.fat_sectors)
            ++n.fat[sector - v.fat_start()];
        else
            ++n.other_fats;
    } else if (sector < v.data_start()) {
        ++n.root[sector - v.root_start()];
    } else if (sector < v.cluster_start(v.clusters + 2)) {
        std::uint64_t cluster = (sector - v.data_start()) / v.cluster_sectors + 2;
        std::uint32_t index = p.directory_index[cluster];
        if (index == none)
            ++n.file_data;
        else
            ++n.directory[std::uint64_t{index} * v.cluster_sectors + (sector - v.data_start()) % v.cluster_sectors];
    } else {
        ++n.outside;
    }
}

Tally tally(const std::vector<std::uint32_t>& sectors, std::uint32_t unit)
{
    Tally t;
    for (std::size_t at = 0; at < sectors.size(); at += unit) {
        auto [low, high] = std::minmax_element(sectors.begin() + at, sectors.begin() + at + unit);
        t.most = std::max(t.most, *low);
        t.in_all += *low;
        if (*high == 0)
            ++t.never;
        else if (*low == 0)
            ++t.partly;
        else if (*high == 1)
            ++t.once;
        else
            ++t.more;
    }
    return t;
}

unsigned long long ull(std::uint64_t n)
{
    return n;
}

void print_tally(const char* what, const char* verb, std::uint64_t count, const Tally& t)
{
    std::printf("  %s: %llu in the image; %s once: %llu, more than once: %llu", what, ull(count), verb, ull(t.once),
                ull(t.more));
    if (t.more != 0)
        std::printf(" (at most %u times, %llu whole in all)", t.most, ull(t.in_all));
    std::printf(", in part only: %llu, never: %llu\n", ull(t.partly), ull(t.never));
}

void print_counts(const char* heading, const char* verb, const Counts& n, const Volume& v, std::uint64_t clusters)
{
    std::printf("%s: %llu, %llu bytes (%llu not of whole sectors)\n", heading, ull(n.calls), ull(n.bytes),
                ull(n.unaligned));
    print_tally("sectors of the active FAT", verb, v.fat_sectors, tally(n.fat, 1));
    if (v.root_sectors != 0)
        print_tally("sectors of the root directory", verb, v.root_sectors, tally(n.root, 1));
    print_tally("directory clusters", verb, clusters, tally(n.directory, v.cluster_sectors));
    std::printf("  sectors elsewhere: reserved area %llu, other FATs %llu, file data %llu, past the clusters %llu\n",
                ull(n.reserved), ull(n.other_fats), ull(n.file_data), ull(n.outside));
}

Counts empty_counts(const Volume& v, std::uint64_t directory_clusters)
{
    Counts n;
    n.fat.assign(v.fat_sectors, 0);
    n.root.assign(v.root_sectors, 0);
    n.directory.assign(directory_clusters * v.cluster_sectors, 0);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        fail("usage: transfer_census IMAGE <transfers");
    std::ifstream image(argv[1], std::ios::binary);
    if (!image)
        fail(std::string("cannot open ") + argv[1]);
    Volume v = read_volume(image);
    Fat fat{read_bytes(image, v.fat_start() * v.sector_bytes, std::size_t{v.fat_sectors} * v.sector_bytes), v.fat_bits};
    if (fat.bytes.size() * 8 < (std::uint64_t{v.clusters} + 2) * static_cast<unsigned>(v.fat_bits))
        fail("the FAT is shorter than the volume's clusters");
    Tree tree = walk_tree(image, v, fat);

    Places places{v, std::vector<std::uint32_t>(std::size_t{v.clusters} + 2, none)};
    for (std::size_t i = 0; i < tree.directory_clusters.size(); ++i)
        places.directory_index[tree.directory_clusters[i]] = static_cast<std::uint32_t>(i);
    Counts reads = empty_counts(v, tree.directory_clusters.size());
    Counts writes = reads;
    unsigned long long offset = 0, size = 0;
    char kind = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (std::sscanf(line.c_str(), "%c %llu %llu", &kind, &offset, &size) != 3 || (kind != 'r' && kind != 'w'))
            fail("a transfer is not \"r offset bytes\" or \"w offset bytes\": " + line);
        Counts& n = kind == 'r' ? reads : writes;
        ++n.calls;
        n.bytes += size;
        if (offset % v.sector_bytes != 0 || size % v.sector_bytes != 0)
            ++n.unaligned;
        for (std::uint64_t s = offset / v.sector_bytes; s * v.sector_bytes < offset + size; ++s)
            count_sector(n, places, s);
    }

    std::printf("FAT%d, %u-byte sectors, %u-byte clusters, %u clusters; %u directories (the root among "
                "them), %u files\n",
                v.fat_bits, v.sector_bytes, v.cluster_sectors * v.sector_bytes, v.clusters, tree.directories,
                tree.files);
    print_counts("reads", "read", reads, v, tree.directory_clusters.size());
    print_counts("writes", "written", writes, v, tree.directory_clusters.size());
    return 0;
}
