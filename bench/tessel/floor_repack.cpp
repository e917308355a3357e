// The floor the big-volume bench sets tessel --any-fat against: the least a directory repack of a
// FAT12, FAT16 or FAT32 image can do. It reads the FAT once and every directory cluster once,
// compacts each directory in one pass (the live entries together from the first slot in their
// order, the deleted ones behind the last live entry after them, the slots left over as the
// never-used slot that ended the directory, or zeros at its end), and writes only the sectors
// that changed, each run of them in one write. Nothing is checked: a bench tool for sound images.
// Its result is the same image tessel --any-fat leaves, which the bench checks.
//   floor_repack IMAGE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t slot_size = 32;
constexpr std::uint8_t never_used = 0x00;
constexpr std::uint8_t deleted = 0xE5;
constexpr std::uint8_t attr_directory = 0x10;

struct Volume {
    int fd = -1;
    std::uint32_t sector_bytes = 0;
    std::uint32_t cluster_sectors = 0;
    std::uint64_t fat_start = 0;   // the active FAT, in sectors
    std::uint64_t root_start = 0;  // a fixed root's first sector
    std::uint32_t root_sectors = 0;
    std::uint64_t data_start = 0;
    std::uint32_t root_cluster = 0;  // FAT32
    int fat_bits = 0;
    std::vector<std::uint8_t> fat;
};

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "floor_repack: %s\n", why.c_str());
    std::exit(1);
}

std::uint32_t le16(const std::uint8_t* b)
{
    return b[0] | (b[1] << 8);
}

std::uint32_t le32(const std::uint8_t* b)
{
    return le16(b) | (le16(b + 2) << 16);
}

void read_at(const Volume& v, std::uint64_t sector, std::uint8_t* into, std::size_t bytes)
{
    if (pread(v.fd, into, bytes, static_cast<off_t>(sector * v.sector_bytes)) != static_cast<ssize_t>(bytes))
        fail("a read failed");
}

void write_at(const Volume& v, std::uint64_t sector, const std::uint8_t* from, std::size_t bytes)
{
    if (pwrite(v.fd, from, bytes, static_cast<off_t>(sector * v.sector_bytes)) != static_cast<ssize_t>(bytes))
        fail("a write failed");
}

Volume open_volume(const char* path)
{
    Volume v;
    v.fd = open(path, O_RDWR);
    if (v.fd < 0)
        fail(std::string("cannot open ") + path);
    std::uint8_t boot[512];
    if (pread(v.fd, boot, sizeof boot, 0) != static_cast<ssize_t>(sizeof boot))
        fail("no boot sector");
    v.sector_bytes = le16(boot + 11);
    v.cluster_sectors = boot[13];
    std::uint32_t reserved = le16(boot + 14);
    std::uint32_t fats = boot[16];
    std::uint32_t root_entries = le16(boot + 17);
    std::uint64_t total = le16(boot + 19) != 0 ? le16(boot + 19) : le32(boot + 32);
    std::uint32_t fat_sectors = le16(boot + 22) != 0 ? le16(boot + 22) : le32(boot + 36);
    if (v.sector_bytes == 0 || v.cluster_sectors == 0)
        fail("not a FAT volume");
    v.root_sectors = (root_entries * slot_size + v.sector_bytes - 1) / v.sector_bytes;
    v.root_start = reserved + std::uint64_t{fats} * fat_sectors;
    v.data_start = v.root_start + v.root_sectors;
    std::uint64_t clusters = (total - v.data_start) / v.cluster_sectors;
    v.fat_bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    std::uint32_t active = 0;
    if (v.fat_bits == 32) {
        v.root_cluster = le32(boot + 44);
        std::uint32_t flags = le16(boot + 40);
        if ((flags & 0x80) != 0)
            active = flags & 0x0F;
    }
    v.fat_start = reserved + std::uint64_t{active} * fat_sectors;
    v.fat.resize(std::size_t{fat_sectors} * v.sector_bytes);
    read_at(v, v.fat_start, v.fat.data(), v.fat.size());
    return v;
}

std::uint32_t next_cluster(const Volume& v, std::uint32_t c)
{
    switch (v.fat_bits) {
    case 32:
        return le32(&v.fat[std::size_t{c} * 4]) & 0x0FFFFFFF;
    case 16:
        return le16(&v.fat[std::size_t{c} * 2]);
    default: {
        std::uint32_t pair = le16(&v.fat[c + c / 2]);
        return c % 2 == 0 ? pair & 0xFFF : pair >> 4;
    }
    }
}

bool ends_chain(const Volume& v, std::uint32_t entry)
{
    std::uint32_t end = v.fat_bits == 32 ? 0x0FFFFFF8 : v.fat_bits == 16 ? 0xFFF8 : 0xFF8;
    return entry >= end || entry < 2;
}

// A directory's transfers: a fixed root in one, else one a cluster, in chain order.
struct Piece {
    std::uint64_t sector = 0;
    std::uint32_t sectors = 0;
};

std::vector<Piece> pieces_of(const Volume& v, std::uint32_t first_cluster)
{
    if (first_cluster == 0)
        return {Piece{v.root_start, v.root_sectors}};
    std::vector<Piece> pieces;
    for (std::uint32_t c = first_cluster;; c = next_cluster(v, c)) {
        pieces.push_back(Piece{v.data_start + std::uint64_t{c - 2} * v.cluster_sectors, v.cluster_sectors});
        if (ends_chain(v, next_cluster(v, c)))
            return pieces;
    }
}

// The one pass: live entries moved up over the deleted ones in front of them; the deleted ones
// behind the last live entry kept after it; the rest of the run up to the never-used slot that
// ended it given that slot's bytes, or zeros when the directory ends first.
void compact(std::vector<std::uint8_t>& image, std::size_t first_slot)
{
    std::size_t slots = image.size() / slot_size;
    std::size_t end = first_slot;
    // The first slot is taken as an ordinary one whatever it holds.
    while (end < slots && (end == first_slot || image[end * slot_size] != never_used))
        ++end;
    std::size_t write = first_slot;
    std::vector<std::size_t> trailing;  // deleted slots after the last live one so far
    for (std::size_t read = first_slot; read < end; ++read) {
        std::uint8_t* slot = &image[read * slot_size];
        if (slot[0] == deleted) {
            trailing.push_back(read);
            continue;
        }
        trailing.clear();
        if (write != read)
            std::memmove(&image[write * slot_size], slot, slot_size);
        ++write;
    }
    // The deleted slots behind the last live one stand next, in their order.
    for (std::size_t from : trailing) {
        if (write != from)
            std::memmove(&image[write * slot_size], &image[from * slot_size], slot_size);
        ++write;
    }
    std::uint8_t filler[slot_size] = {};
    if (end < slots)
        std::memcpy(filler, &image[end * slot_size], slot_size);
    for (; write < end; ++write)
        std::memcpy(&image[write * slot_size], filler, slot_size);
}

struct Counts {
    std::size_t directories = 0;
    std::size_t sectors_read = 0;
    std::size_t sectors_written = 0;
    std::size_t writes = 0;
};

// Writes the sectors of image that differ from before, each run of them in one write.
void write_changed(const Volume& v, const std::vector<Piece>& pieces, const std::vector<std::uint8_t>& before,
                   const std::vector<std::uint8_t>& image, Counts& counts)
{
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        std::uint32_t s = 0;
        while (s < piece.sectors) {
            auto same = [&](std::uint32_t k) {
                std::size_t off = at + std::size_t{k} * v.sector_bytes;
                return std::memcmp(&before[off], &image[off], v.sector_bytes) == 0;
            };
            if (same(s)) {
                ++s;
                continue;
            }
            std::uint32_t first = s;
            while (s < piece.sectors && !same(s))
                ++s;
            write_at(v, piece.sector + first, &image[at + std::size_t{first} * v.sector_bytes],
                     std::size_t{s - first} * v.sector_bytes);
            counts.sectors_written += s - first;
            ++counts.writes;
        }
        at += std::size_t{piece.sectors} * v.sector_bytes;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        fail("usage: floor_repack IMAGE");
    Volume v = open_volume(argv[1]);
    Counts counts;
    // Depth first, in directory order, without recursion: each directory's subdirectories
    // pushed in reverse so that the first is taken next.
    std::vector<std::uint32_t> pending{v.fat_bits == 32 ? v.root_cluster : 0};
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> image;
    while (!pending.empty()) {
        std::uint32_t first = pending.back();
        pending.pop_back();
        bool root = first == 0 || first == v.root_cluster;
        std::vector<Piece> pieces = pieces_of(v, first);
        std::size_t bytes = 0;
        for (const Piece& piece : pieces)
            bytes += std::size_t{piece.sectors} * v.sector_bytes;
        image.resize(bytes);
        std::size_t at = 0;
        for (const Piece& piece : pieces) {
            read_at(v, piece.sector, &image[at], std::size_t{piece.sectors} * v.sector_bytes);
            at += std::size_t{piece.sectors} * v.sector_bytes;
            counts.sectors_read += piece.sectors;
        }
        before = image;
        compact(image, root ? 0 : 2);
        write_changed(v, pieces, before, image, counts);
        ++counts.directories;
        std::size_t children = pending.size();
        for (std::size_t k = root ? 0 : 2; k < image.size() / slot_size; ++k) {
            const std::uint8_t* slot = &image[k * slot_size];
            if (slot[0] == never_used)
                break;
            if (slot[0] == deleted || slot[11] != attr_directory)
                continue;
            std::uint32_t cluster = le16(slot + 26) | (v.fat_bits == 32 ? le16(slot + 20) << 16 : 0);
            if (cluster >= 2)
                pending.push_back(cluster);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(children), pending.end());
    }
    if (fsync(v.fd) != 0 || close(v.fd) != 0)
        fail("the image could not be flushed");
    std::fprintf(stderr, "floor_repack: %zu directories, %zu sectors read, %zu written in %zu writes\n",
                 counts.directories, counts.sectors_read, counts.sectors_written, counts.writes);
    return 0;
}
