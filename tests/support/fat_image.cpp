// The FAT image builder: fields written by byte offset, little-endian, as a formatter would.
#include "support/fat_image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {
namespace {

// Boot sector field offsets.
constexpr std::size_t boot_jump = 0;
constexpr std::size_t boot_oem = 3;
constexpr std::size_t boot_bytes_per_sector = 11;
constexpr std::size_t boot_sectors_per_cluster = 13;
constexpr std::size_t boot_reserved_sectors = 14;
constexpr std::size_t boot_fat_count = 16;
constexpr std::size_t boot_root_entries = 17;
constexpr std::size_t boot_total_sectors = 19;
constexpr std::size_t boot_media = 21;
constexpr std::size_t boot_sectors_per_fat = 22;
constexpr std::size_t boot_sectors_per_track = 24;
constexpr std::size_t boot_heads = 26;
constexpr std::size_t boot_hidden_sectors = 28;
constexpr std::size_t boot_total_sectors_32 = 32;
// The extended fields after the common ones: at 36 on FAT12 and FAT16, at 64 on FAT32.
constexpr std::size_t boot_drive_number = 0;
constexpr std::size_t boot_extended_signature = 2;
constexpr std::size_t boot_serial = 3;
constexpr std::size_t boot_label = 7;
constexpr std::size_t boot_fs_type = 18;
constexpr std::size_t boot_signature = 510;
// FAT32's own fields.
constexpr std::size_t boot_sectors_per_fat_32 = 36;
// From here to offset 51 the fields overlap the FAT12 and FAT16 extended ones, which start at 36,
// so put_boot_sector writes them for FAT32 alone.
constexpr std::size_t boot_ext_flags = 40;
constexpr std::size_t boot_root_cluster = 44;
constexpr std::size_t boot_fsinfo_sector = 48;
constexpr std::size_t boot_backup_boot_sector = 50;
// The FSInfo sector: its signatures, and free count and next free, both "unknown" here.
constexpr std::size_t fsinfo_lead = 0;
constexpr std::size_t fsinfo_struct = 484;
constexpr std::size_t fsinfo_free_count = 488;
constexpr std::size_t fsinfo_next_free = 492;
constexpr std::size_t fsinfo_trail = 508;

// Directory slot field offsets.
constexpr std::size_t slot_attr = 11;
constexpr std::size_t slot_first_cluster_high = 20;
constexpr std::size_t slot_first_cluster = 26;
constexpr std::size_t slot_size = 28;
constexpr std::uint8_t attr_long_name = 0x0F;
constexpr std::uint8_t long_name_last = 0x40;
constexpr std::uint8_t deleted_mark = 0xE5;

// Stores byte by byte, low byte first, so the image comes out the same whatever the host's byte
// order and the alignment of at.
void put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value)
{
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Where a copy of the FAT starts, in bytes. A copy equal to fat_count is allowed and gives the end
// of the last FAT: root_offset relies on that, and fat_entry takes copy + 1 as the end of a copy.
std::size_t fat_offset(const FatImage& image, unsigned copy)
{
    const FatGeometry& g = image.geometry;
    return (std::size_t{g.reserved_sectors} + std::size_t{copy} * g.sectors_per_fat) * g.bytes_per_sector;
}

// The base that the offsets boot_drive_number to boot_fs_type are added to: the label is at 36 + 7
// = 43 on FAT12 and FAT16, and at 64 + 7 = 71 on FAT32.
std::size_t extended_fields(const FatGeometry& g)
{
    return g.fat_bits == 32 ? 64 : 36;
}

// The copy that fat_entry reads. The low four bits of ext_flags name it only on FAT32 with
// mirroring off; otherwise the copies are meant to agree and the first one serves.
unsigned active_fat(const FatImage& image)
{
    const FatGeometry& g = image.geometry;
    return g.fat_bits == 32 && (g.ext_flags & mirroring_off) != 0 ? g.ext_flags & 0x0Fu : 0u;
}

// A FAT32 entry has 28 bits for the cluster; the top four are reserved and must be masked off
// before an entry is compared or followed.
std::uint32_t entry_mask(const FatImage& image)
{
    return image.geometry.fat_bits == 32 ? 0x0FFFFFFF : image.geometry.fat_bits == 16 ? 0xFFFF : 0xFFF;
}

// With no root entries, as FAT32 has, root_size is 0 and the clusters start right after the last
// FAT.
std::size_t data_offset(const FatImage& image)
{
    return root_offset(image) + root_size(image);
}

// Fills only the 11 name bytes, without changing case: "README.TXT" becomes "README", two spaces,
// "TXT". The split is at the first dot.
void put_name(Slot& slot, std::string_view name)
{
    std::fill(slot.begin(), slot.begin() + 11, std::uint8_t{' '});
    std::string_view base = name;
    std::string_view ext;
    // "." and ".." are names of their own, not a name and an extension.
    if (auto dot = name.find('.'); dot != std::string_view::npos && dot != 0) {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    if (base.size() > 8 || ext.size() > 3)
        throw std::invalid_argument("name too long for a slot: " + std::string(name));
    std::copy(base.begin(), base.end(), slot.begin());
    std::copy(ext.begin(), ext.end(), slot.begin() + 8);
}

// Neither get16 nor get32 checks the range: the caller makes sure that the two or four bytes are
// there.
std::uint16_t get16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t get32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return get16(bytes, at) | std::uint32_t{get16(bytes, at + 2)} << 16;
}

// The high half is read on FAT32 alone; on FAT12 and FAT16 those two bytes of a slot are no part
// of the cluster number.
std::uint32_t slot_cluster(const FatImage& image, const std::vector<std::uint8_t>& region, std::size_t at)
{
    std::uint32_t high = image.geometry.fat_bits == 32 ? get16(region, at + slot_first_cluster_high) : 0;
    return get16(region, at + slot_first_cluster) | high << 16;
}

// The count of clusters alone decides the type, as the FAT rules have it; the type string in the
// boot sector has no say.
unsigned fat_bits_for(std::uint32_t clusters)
{
    return clusters < fat16_least_clusters ? 12 : clusters < fat32_least_clusters ? 16 : 32;
}

// Writes every field from the geometry, so it can run again after a change to it, as
// make_root_chain does. That also puts back the default label and type string, so set_boot_label
// and set_type_label belong after such a call. The backup is not touched here.
void put_boot_sector(FatImage& image)
{
    const FatGeometry& g = image.geometry;
    std::uint8_t* boot = image.bytes.data();
    boot[boot_jump] = 0xEB;
    boot[boot_jump + 1] = g.fat_bits == 32 ? 0x58 : 0x3C;
    boot[boot_jump + 2] = 0x90;
    std::copy_n("TESTIMG ", 8, boot + boot_oem);
    put16(boot + boot_bytes_per_sector, g.bytes_per_sector);
    boot[boot_sectors_per_cluster] = g.sectors_per_cluster;
    put16(boot + boot_reserved_sectors, g.reserved_sectors);
    boot[boot_fat_count] = g.fat_count;
    put16(boot + boot_root_entries, g.root_entries);
    // At most one of the two total fields is filled: 65535 sectors still go into the 16-bit one,
    // 65536 go into the 32-bit one, and FAT32 uses the 32-bit one at any size. read_fat_image
    // looks at the second only when the first is 0.
    bool small = g.fat_bits != 32 && g.total_sectors <= 0xFFFF;
    put16(boot + boot_total_sectors, small ? static_cast<std::uint16_t>(g.total_sectors) : 0);
    put32(boot + boot_total_sectors_32, small ? 0 : g.total_sectors);
    boot[boot_media] = g.media_byte;
    // The 0 here on FAT32 sends a reader to the 32-bit field, and is part of how read_fat_image
    // knows FAT32.
    put16(boot + boot_sectors_per_fat, g.fat_bits == 32 ? 0 : static_cast<std::uint16_t>(g.sectors_per_fat));
    put16(boot + boot_sectors_per_track, g.sectors_per_track);
    put16(boot + boot_heads, g.heads);
    put32(boot + boot_hidden_sectors, g.hidden_sectors);
    if (g.fat_bits == 32) {
        put32(boot + boot_sectors_per_fat_32, g.sectors_per_fat);
        put16(boot + boot_ext_flags, g.ext_flags);
        put32(boot + boot_root_cluster, g.root_cluster);
        put16(boot + boot_fsinfo_sector, g.fsinfo_sector);
        put16(boot + boot_backup_boot_sector, g.backup_boot_sector);
    }
    std::uint8_t* ext = boot + extended_fields(g);
    // 0x80 is the BIOS number of the first hard disk, 0 that of the first floppy drive.
    ext[boot_drive_number] = g.media_byte == 0xF8 ? 0x80 : 0x00;
    ext[boot_extended_signature] = 0x29;
    put32(ext + boot_serial, 0x19860123);
    std::copy_n("NO NAME    ", 11, ext + boot_label);
    std::copy_n(g.fat_bits == 32 ? "FAT32   " : g.fat_bits == 16 ? "FAT16   " : "FAT12   ", 8, ext + boot_fs_type);
    // In smaller sectors offset 510 is outside the boot sector: with 128-byte sectors it falls
    // into sector 3, which may belong to a FAT.
    if (g.bytes_per_sector >= 512) {
        boot[boot_signature] = 0x55;
        boot[boot_signature + 1] = 0xAA;
    }
}

// With both counts unknown, the sector stays true however the FAT is changed later. The sector
// must have at least 512 bytes, as the last field ends there.
void put_fsinfo(FatImage& image)
{
    const FatGeometry& g = image.geometry;
    std::uint8_t* info = image.bytes.data() + std::size_t{g.fsinfo_sector} * g.bytes_per_sector;
    put32(info + fsinfo_lead, 0x41615252);
    put32(info + fsinfo_struct, 0x61417272);
    put32(info + fsinfo_free_count, 0xFFFFFFFF);
    put32(info + fsinfo_next_free, 0xFFFFFFFF);
    // Stored low byte first, this puts 0x55 and 0xAA at offsets 510 and 511, as in the boot
    // sector.
    put32(info + fsinfo_trail, 0xAA550000);
}

// FAT32's backup: the sectors up to and with the FSInfo sector, copied at the backup's place.
void put_backup_boot(FatImage& image)
{
    const FatGeometry& g = image.geometry;
    if (g.fat_bits != 32 || g.backup_boot_sector == 0)
        return;
    // With FSInfo in sector 1 and the backup at 6, sectors 0 and 1 are copied to 6 and 7. The copy
    // is of the bytes as they are now, so it has to be made again after each change to the boot
    // sector.
    std::size_t size = (std::size_t{g.fsinfo_sector} + 1) * g.bytes_per_sector;
    std::size_t at = std::size_t{g.backup_boot_sector} * g.bytes_per_sector;
    // Past the reserved sectors the copy would overwrite the first FAT.
    if (at + size > std::size_t{g.reserved_sectors} * g.bytes_per_sector)
        throw std::invalid_argument("the backup boot sectors lie past the reserved ones");
    std::copy_n(image.bytes.begin(), size, image.bytes.begin() + static_cast<long>(at));
}

// Called before a write, so that a cluster past the end throws and does not write outside the
// vector.
void region_check(const FatImage& image, std::size_t offset, std::size_t size)
{
    if (offset + size > image.bytes.size())
        throw std::out_of_range("past the end of the image");
}

// Zeroed clusters read as slots never used, so nothing left from earlier use shows up in a new
// directory.
void clear_clusters(FatImage& image, const Chain& chain)
{
    for (std::uint32_t cluster : chain) {
        region_check(image, cluster_offset(image, cluster), cluster_size(image));
        std::fill_n(image.bytes.begin() + static_cast<long>(cluster_offset(image, cluster)), cluster_size(image),
                    std::uint8_t{0});
    }
}

}  // namespace

// The defaults of FatGeometry describe this floppy; the other geometries start from them and
// change what differs.
FatGeometry floppy_360k()
{
    return FatGeometry{};
}

// A hard disk's geometry with just the given number of clusters. The FAT type is taken as given
// and not checked against the count, so a FAT16 volume with too few clusters is read back by
// read_fat_image as FAT12.
FatGeometry sized_geometry(unsigned fat_bits, std::uint32_t clusters, std::uint16_t bytes_per_sector,
                           std::uint8_t sectors_per_cluster)
{
    FatGeometry g;
    g.fat_bits = fat_bits;
    g.bytes_per_sector = bytes_per_sector;
    g.sectors_per_cluster = sectors_per_cluster;
    g.reserved_sectors = fat_bits == 32 ? 32 : 1;
    g.root_entries = fat_bits == 32 ? 0 : 512;
    g.media_byte = 0xF8;
    g.sectors_per_track = 32;
    g.heads = 64;
    // Two entries more than clusters, as entries 0 and 1 stand for none, rounded up to whole bytes
    // and then to sectors. FAT16 with 5000 clusters: 5002 entries are 10004 bytes, 20 sectors of
    // 512.
    std::uint64_t fat_bytes = ((std::uint64_t{clusters} + 2) * fat_bits + 7) / 8;
    g.sectors_per_fat = static_cast<std::uint32_t>((fat_bytes + bytes_per_sector - 1) / bytes_per_sector);
    // 512 entries of 32 bytes take 32 sectors of 512 bytes; FAT32 has none, which gives 0.
    std::uint32_t root_sectors = (std::uint32_t{g.root_entries} * 32 + bytes_per_sector - 1) / bytes_per_sector;
    g.total_sectors = g.reserved_sectors + g.fat_count * g.sectors_per_fat + root_sectors + clusters * sectors_per_cluster;
    return g;
}

FatGeometry floppy_1440k()
{
    FatGeometry g;
    g.sectors_per_cluster = 1;
    g.root_entries = 224;
    g.total_sectors = 2880;
    // The media byte is also what gives this image drive number 0 in put_boot_sector.
    g.media_byte = 0xF0;
    g.sectors_per_fat = 9;
    g.sectors_per_track = 18;
    return g;
}

// The bytes start as zeros, so every cluster is free and the root empty. The backup is copied
// after the boot sector and FSInfo are written, since it takes both.
FatImage make_fat_image(const FatGeometry& geometry)
{
    FatImage image{geometry, std::vector<std::uint8_t>(std::size_t{geometry.total_sectors} * geometry.bytes_per_sector)};
    put_boot_sector(image);
    if (geometry.fat_bits == 32)
        put_fsinfo(image);
    put_backup_boot(image);
    // Entry 0 repeats the media byte with all the bits above it set: for 0xF8 it is 0xFF8, 0xFFF8
    // or 0x0FFFFFF8 by type.
    set_fat_entry(image, 0, fat_mark(image, 0xF00) | geometry.media_byte);
    set_fat_entry(image, 1, end_mark(image));
    // FAT32's root starts as a chain of one cluster; on the others it has its fixed region and no
    // entry.
    if (geometry.fat_bits == 32)
        set_fat_entry(image, geometry.root_cluster, end_mark(image));
    return image;
}

// Takes the geometry from the boot sector's fields, with no check of signatures. From 32 bytes on
// the common fields can be read; the later ones need 64, and stay at their defaults in anything
// shorter.
FatImage read_fat_image(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() < 32)
        throw std::invalid_argument("too short for a boot sector");
    FatGeometry g;
    g.bytes_per_sector = get16(bytes, boot_bytes_per_sector);
    g.sectors_per_cluster = bytes[boot_sectors_per_cluster];
    g.reserved_sectors = get16(bytes, boot_reserved_sectors);
    g.fat_count = bytes[boot_fat_count];
    g.root_entries = get16(bytes, boot_root_entries);
    g.total_sectors = get16(bytes, boot_total_sectors);
    g.media_byte = bytes[boot_media];
    g.sectors_per_fat = get16(bytes, boot_sectors_per_fat);
    g.sectors_per_track = get16(bytes, boot_sectors_per_track);
    g.heads = get16(bytes, boot_heads);
    // Either size as 0 would make cluster_count divide by zero.
    if (g.bytes_per_sector == 0 || g.sectors_per_cluster == 0)
        throw std::invalid_argument("no sector or cluster size in the boot sector");
    // FAT32's own FAT size field in use and no root region: FAT32 at any count of clusters, as
    // mkfs.fat -F 32 makes it on small volumes.
    bool fat32_fields = false;
    if (bytes.size() >= 64) {
        g.hidden_sectors = get32(bytes, boot_hidden_sectors);
        if (g.total_sectors == 0)
            g.total_sectors = get32(bytes, boot_total_sectors_32);
        if (g.sectors_per_fat == 0) {
            g.sectors_per_fat = get32(bytes, boot_sectors_per_fat_32);
            fat32_fields = g.sectors_per_fat != 0 && g.root_entries == 0;
        }
    }
    // cluster_count needs the sizes set above but not fat_bits, so it can be used to find the
    // type. The bytes have moved into the image here, hence the reads from image.bytes below.
    FatImage image{g, std::move(bytes)};
    image.geometry.fat_bits = fat32_fields ? 32 : fat_bits_for(cluster_count(image));
    if (image.geometry.fat_bits == 32) {
        image.geometry.ext_flags = get16(image.bytes, boot_ext_flags);
        image.geometry.root_cluster = get32(image.bytes, boot_root_cluster);
        image.geometry.fsinfo_sector = get16(image.bytes, boot_fsinfo_sector);
        image.geometry.backup_boot_sector = get16(image.bytes, boot_backup_boot_sector);
    }
    return image;
}

namespace {

// Cuts longer text to the field and pads shorter text with spaces, then renews the backup so that
// the two boot sectors stay alike.
void put_padded(FatImage& image, std::size_t field, std::size_t width, std::string_view text)
{
    std::string padded(text.substr(0, width));
    padded.resize(width, ' ');
    std::copy(padded.begin(), padded.end(),
              image.bytes.begin() + static_cast<long>(extended_fields(image.geometry) + field));
    put_backup_boot(image);
}

}  // namespace

// Changes the boot sector's field alone; a volume label kept as a slot in the root is left as it
// is.
void set_boot_label(FatImage& image, std::string_view label)
{
    put_padded(image, boot_label, 11, label);
}

void set_type_label(FatImage& image, std::string_view label)
{
    put_padded(image, boot_fs_type, 8, label);
}

std::size_t root_offset(const FatImage& image)
{
    return fat_offset(image, image.geometry.fat_count);
}

// Rounded up to whole sectors: 100 entries are 3200 bytes and take 7 sectors of 512, which is
// 3584.
std::size_t root_size(const FatImage& image)
{
    std::size_t sector = image.geometry.bytes_per_sector;
    return (std::size_t{image.geometry.root_entries} * 32 + sector - 1) / sector * sector;
}

std::size_t cluster_size(const FatImage& image)
{
    return std::size_t{image.geometry.sectors_per_cluster} * image.geometry.bytes_per_sector;
}

// Cluster numbers start at 2, which is the first one in the data area. The caller must not pass 0
// or 1.
std::size_t cluster_offset(const FatImage& image, std::uint32_t cluster)
{
    return data_offset(image) + (std::size_t{cluster} - 2) * cluster_size(image);
}

// Counts only whole clusters that are both declared and present in the bytes, so for a truncated
// image each cluster from 2 to count + 1 can still be read. It is 0 when the image ends before the
// data area.
std::uint32_t cluster_count(const FatImage& image)
{
    std::size_t end = std::min(std::size_t{image.geometry.total_sectors} * image.geometry.bytes_per_sector,
                               image.bytes.size());
    std::size_t start = data_offset(image);
    return end > start ? static_cast<std::uint32_t>((end - start) / cluster_size(image)) : 0;
}

Slot file_slot(std::string_view name, std::uint8_t attr, std::uint32_t first_cluster, std::uint32_t size)
{
    Slot slot{};
    put_name(slot, name);
    slot[slot_attr] = attr;
    // Cluster 0x12345 is split into 0x0001 here and 0x2345 in the low field; below 65536 this half
    // is 0.
    put16(slot.data() + slot_first_cluster_high, static_cast<std::uint16_t>(first_cluster >> 16));
    // The hour is in the top five bits: 12 << 11 is 0x6000.
    put16(slot.data() + 22, 0x6000);  // 12:00:00
    // Years count from 1980: 6 << 9, month 1 << 5 and day 23 add up to 0x0C37.
    put16(slot.data() + 24, 0x0C37);  // 1986-01-23
    put16(slot.data() + slot_first_cluster, static_cast<std::uint16_t>(first_cluster));
    put32(slot.data() + slot_size, size);
    return slot;
}

// The length is 0 because FAT records none for a directory; its chain tells how large it is.
Slot dir_slot(std::string_view name, std::uint32_t first_cluster, std::uint8_t attr)
{
    return file_slot(name, attr, first_cluster, 0);
}

// Only the first character is overwritten; the rest of the name and the other fields stay
// readable, as after a real deletion.
Slot deleted_slot(std::string_view name, std::uint8_t attr)
{
    Slot slot = file_slot(name, attr);
    slot[0] = deleted_mark;
    return slot;
}

// A first byte of 0 tells a FAT reader that no slot from here on has been used.
Slot never_used_slot()
{
    return Slot{};
}

// Each byte becomes one unit, so the text is taken as Latin-1 and UTF-8 is not decoded. The cast
// through unsigned char keeps bytes from 0x80 up from being sign-extended.
std::vector<Slot> long_name_slots(std::string_view long_name, const Slot& short_slot)
{
    std::u16string units;
    for (char c : long_name)
        units += static_cast<char16_t>(static_cast<unsigned char>(c));
    return long_name_slots(std::u16string_view(units), short_slot);
}

// Returns the long name's slots in the order they stand on disk, last part first, without the
// short slot, which the caller puts right after them. The short slot must still be live when
// passed: the deleted mark in its first byte would change the checksum. An empty name gives no
// slots.
std::vector<Slot> long_name_slots(std::u16string_view long_name, const Slot& short_slot)
{
    std::vector<std::uint16_t> units(long_name.begin(), long_name.end());
    std::size_t parts = (units.size() + 12) / 13;
    // A name that does not fill its last slot ends with a 0 and then 0xFFFF units: 20 units take
    // two slots, with one 0 and five fillers. A name of exactly 13 fills one slot and has no
    // terminator.
    if (units.size() % 13 != 0)
        units.push_back(0);
    units.resize(parts * 13, 0xFFFF);
    // The units lie in three runs, around the attribute, type and checksum bytes at 11 to 13 and
    // the cluster field at 26, which stays 0.
    static constexpr std::size_t places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::uint8_t checksum = short_name_checksum(short_slot);
    std::vector<Slot> slots;
    for (std::size_t part = parts; part >= 1; --part) {
        Slot slot{};
        // Parts count from 1, and the last carries the flag as well: a name of two parts gives
        // 0x42, then 0x01.
        slot[0] = static_cast<std::uint8_t>(part | (part == parts ? long_name_last : 0));
        slot[slot_attr] = attr_long_name;
        slot[13] = checksum;
        for (std::size_t i = 0; i < 13; ++i)
            put16(slot.data() + places[i], units[(part - 1) * 13 + i]);
        slots.push_back(slot);
    }
    return slots;
}

// The mark replaces each slot's part number, while the units and the checksum stay.
std::vector<Slot> deleted_slots(std::vector<Slot> slots)
{
    for (Slot& slot : slots)
        slot[0] = deleted_mark;
    return slots;
}

// Rotates the sum right by one bit and adds the next name byte, modulo 256. For "A" and a space
// the sum goes from 0x41 to 0x80 + 0x20 + 0x20 = 0xC0.
std::uint8_t short_name_checksum(const Slot& slot)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + slot[i]);
    return sum;
}

// Widens a FAT12 mark to the volume's type by setting the bits above it: 0xFF7 becomes 0xFFF7 on
// FAT16 and 0x0FFFFFF7 on FAT32. It suits marks, not ordinary cluster numbers.
std::uint32_t fat_mark(const FatImage& image, std::uint16_t fat12_mark)
{
    return (0x0FFFF000u | fat12_mark) & entry_mask(image);
}

std::uint32_t end_mark(const FatImage& image)
{
    return fat_mark(image, 0xFFF);
}

// Writes a single copy, so that the copies can be made to differ. On FAT32 all 32 bits are written
// as given, the reserved four included.
void set_fat_entry_in_copy(FatImage& image, unsigned copy, std::uint32_t cluster, std::uint32_t value)
{
    unsigned bits = image.geometry.fat_bits;
    // A FAT12 entry takes a byte and a half, so entry 2 starts at byte 3 and entry 3 in the middle
    // of byte 4.
    std::size_t at = bits == 12 ? std::size_t{cluster} + cluster / 2 : std::size_t{cluster} * bits / 8;
    std::size_t width = bits == 12 ? 2 : bits / 8;
    if (copy >= image.geometry.fat_count ||
        at + width > std::size_t{image.geometry.sectors_per_fat} * image.geometry.bytes_per_sector)
        throw std::out_of_range("past the end of the FAT");
    std::uint8_t* fat = image.bytes.data() + fat_offset(image, copy);
    if (bits == 32)
        put32(fat + at, value);
    else if (bits == 16)
        put16(fat + at, static_cast<std::uint16_t>(value));
    else if (cluster % 2 == 0) {
        // Neighbouring entries share a byte, and the half that belongs to the other one is kept.
        // 0xABC in entry 2 gives 0xBC in byte 3 and the low half 0xA in byte 4; 0xDEF in entry 3
        // then gives the high half 0xF there and 0xDE in byte 5.
        fat[at] = static_cast<std::uint8_t>(value);
        fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value & 0x0F) << 4));
        fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
    }
}

// Writes every copy, even where the flags turn mirroring off.
void set_fat_entry(FatImage& image, std::uint32_t cluster, std::uint32_t value)
{
    for (unsigned copy = 0; copy < image.geometry.fat_count; ++copy)
        set_fat_entry_in_copy(image, copy, cluster, value);
}

// Reads the two bytes the entry touches and takes the low 12 bits for an even n, the high 12 for
// an odd one. Past the end it gives 0, the value of a free entry, which ends a chain in
// chain_from.
std::uint16_t fat12_entry(std::span<const std::uint8_t> fat, std::uint32_t n)
{
    std::size_t at = std::size_t{n} + n / 2;
    if (at + 1 >= fat.size())
        return 0;
    unsigned pair = fat[at] | fat[at + 1] << 8;
    return static_cast<std::uint16_t>(n % 2 == 0 ? pair & 0xFFF : pair >> 4);
}

// The raw entry from the active copy. The FAT is clipped to the bytes present, and an entry
// outside it reads as 0. On FAT32 the reserved top bits are still in the value, so callers that
// follow it apply entry_mask.
std::uint32_t fat_entry(const FatImage& image, std::uint32_t cluster)
{
    unsigned copy = active_fat(image);
    std::size_t begin = std::min(fat_offset(image, copy), image.bytes.size());
    std::size_t end = std::min(fat_offset(image, copy + 1), image.bytes.size());
    std::span<const std::uint8_t> fat = std::span(image.bytes).subspan(begin, end - begin);
    unsigned bits = image.geometry.fat_bits;
    if (bits == 12)
        return fat12_entry(fat, cluster);
    std::size_t at = std::size_t{cluster} * bits / 8;
    if (at + bits / 8 > fat.size())
        return 0;
    std::uint32_t value = 0;
    // From the highest byte down, as the entry is stored low byte first.
    for (unsigned i = bits / 8; i-- > 0;)
        value = value << 8 | fat[at + i];
    return value;
}

// The clusters may come in any order: {5, 9, 7} links 5 to 9, 9 to 7 and ends at 7. An empty chain
// writes nothing, and entries of an earlier chain are not freed.
void set_chain(FatImage& image, const Chain& chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        set_fat_entry(image, chain[i], i + 1 < chain.size() ? chain[i + 1] : end_mark(image));
}

// Follows the FAT until a value that is no cluster: free, past the volume or a mark. At most count
// clusters are taken, so a chain that loops back on itself still ends.
Chain chain_from(const FatImage& image, std::uint32_t first, std::size_t limit)
{
    Chain chain;
    std::uint32_t count = cluster_count(image);
    std::uint32_t last = count + 1;
    // Needed besides last: a FAT12 volume of 4084 clusters has 4085 (0xFF5) as its last, already
    // above the first reserved value 0xFF0.
    std::uint32_t marks = fat_mark(image, 0xFF0);
    for (std::uint32_t c = first; c >= 2 && c <= last && c < marks && chain.size() < std::min<std::size_t>(limit, count);
         c = fat_entry(image, c) & entry_mask(image))
        chain.push_back(c);
    return chain;
}

// Has a meaning on FAT32 only; the callers here check the type first.
Chain root_chain(const FatImage& image)
{
    return chain_from(image, image.geometry.root_cluster);
}

// Walks the tree breadth first: found is both the result and the queue, and region holds the
// directory being scanned, the root at first. The root's own chain is not in the result. The limit
// holds for each chain, not for their number.
std::vector<Chain> directory_chains(const FatImage& image, std::size_t limit)
{
    std::vector<Chain> found;
    std::vector<std::uint8_t> region = root_bytes(image);
    for (std::size_t d = 0;; ++d) {
        // A slot never used is skipped and does not end the scan, so directories in slots after it
        // are found too.
        for (std::size_t at = 0; at + 32 <= region.size(); at += 32) {
            std::uint8_t status = region[at];
            std::uint8_t attr = region[at + slot_attr];
            if (status == 0 || status == deleted_mark || status == '.' || attr == attr_long_name ||
                (attr & attr_dir) == 0)
                continue;
            Chain chain = chain_from(image, slot_cluster(image, region, at), limit);
            if (!chain.empty())
                found.push_back(chain);
            // Each directory needs a cluster of its own, so more of them than clusters means that
            // one is reached again and again; without this the walk would not end.
            if (found.size() > cluster_count(image))
                throw std::invalid_argument("more directories than the volume has clusters: a loop in the tree");
        }
        // Every chain found has been scanned; otherwise the next one in the queue is loaded.
        if (d >= found.size())
            return found;
        region = directory_bytes(image, found[d]);
    }
}

// Slots count from 1, so first = 1 is the start of the root. In the fixed root the room is checked
// before anything is written.
void set_root_slots(FatImage& image, const std::vector<Slot>& slots, std::uint32_t first)
{
    if (image.geometry.fat_bits == 32)
        return set_directory_slots(image, root_chain(image), slots, first);
    std::size_t at = root_offset(image) + (std::size_t{first} - 1) * 32;
    if (at + slots.size() * 32 > root_offset(image) + root_size(image))
        throw std::out_of_range("more slots than the root holds");
    for (const Slot& slot : slots) {
        std::copy(slot.begin(), slot.end(), image.bytes.begin() + static_cast<long>(at));
        at += 32;
    }
}

// Goes by the order of the chain, not of the disk. With clusters of 1024 bytes, 32 slots each,
// slot 40 has k = 39 and lands in the chain's second cluster at 7 * 32 = 224. Slots before the one
// that does not fit are already written when it throws.
void set_directory_slots(FatImage& image, const Chain& chain, const std::vector<Slot>& slots, std::uint32_t first)
{
    std::size_t per_cluster = cluster_size(image) / 32;
    std::size_t k = first - 1u;
    for (const Slot& slot : slots) {
        if (k / per_cluster >= chain.size())
            throw std::out_of_range("more slots than the directory's clusters hold");
        std::size_t at = cluster_offset(image, chain[k / per_cluster]) + k % per_cluster * 32;
        region_check(image, at, 32);
        std::copy(slot.begin(), slot.end(), image.bytes.begin() + static_cast<long>(at));
        ++k;
    }
}

void make_root_chain(FatImage& image, const Chain& chain)
{
    if (image.geometry.fat_bits != 32 || chain.empty())
        throw std::invalid_argument("only FAT32 keeps its root on a chain");
    // Freed before set_chain runs, so that a new chain may include the old root cluster. Only this
    // one entry is freed, and the old root's slots are not carried over.
    set_fat_entry(image, image.geometry.root_cluster, 0);
    image.geometry.root_cluster = chain.front();
    // The root's first cluster is recorded in the boot sector, so that and its backup must follow
    // the geometry.
    put_boot_sector(image);
    put_backup_boot(image);
    set_chain(image, chain);
    clear_clusters(image, chain);
}

// The chain must have at least one cluster. The slots given start at the third place, after the
// two dot entries. The slot that names this directory in its parent is left to the caller, and for
// a parent that is the root, FAT expects 0 as parent_cluster.
void make_directory(FatImage& image, const Chain& chain, std::uint32_t parent_cluster, const std::vector<Slot>& slots)
{
    set_chain(image, chain);
    clear_clusters(image, chain);
    std::vector<Slot> all{dir_slot(".", chain.front()), dir_slot("..", parent_cluster)};
    all.insert(all.end(), slots.begin(), slots.end());
    set_directory_slots(image, chain, all, 1);
}

// Bytes of the last cluster after the data keep what they held, and data longer than the chain is
// cut off. The length in the file's slot is set separately.
void set_file_data(FatImage& image, const Chain& chain, std::string_view data)
{
    set_chain(image, chain);
    std::size_t size = cluster_size(image);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::size_t at = cluster_offset(image, chain[i]);
        region_check(image, at, size);
        // Clusters past the end of the data get an empty part; without the test, substr would
        // throw for a start beyond it.
        std::string_view part = i * size < data.size() ? data.substr(i * size, size) : std::string_view{};
        std::copy(part.begin(), part.end(), image.bytes.begin() + static_cast<long>(at));
    }
}

std::vector<std::uint8_t> root_bytes(const FatImage& image)
{
    if (image.geometry.fat_bits == 32)
        return directory_bytes(image, root_chain(image));
    auto begin = image.bytes.begin() + static_cast<long>(root_offset(image));
    return {begin, begin + static_cast<long>(root_size(image))};
}

// Joins the clusters in chain order, without a range check: chains from chain_from stay within the
// bytes present, and any other chain must too.
std::vector<std::uint8_t> directory_bytes(const FatImage& image, const Chain& chain)
{
    std::vector<std::uint8_t> region;
    for (std::uint32_t cluster : chain) {
        auto begin = image.bytes.begin() + static_cast<long>(cluster_offset(image, cluster));
        region.insert(region.end(), begin, begin + static_cast<long>(cluster_size(image)));
    }
    return region;
}

// Slot k of a region, counted from 1 as in set_root_slots; the region must hold k * 32 bytes.
Slot slot_of(const std::vector<std::uint8_t>& region, std::uint32_t k)
{
    Slot slot{};
    std::copy_n(region.begin() + static_cast<long>((k - 1u) * 32u), 32, slot.begin());
    return slot;
}

// When one is a prefix of the other, the answer is the shorter length: 2 for {1, 2} and {1, 2, 3}.
// Equal contents give -1.
long first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (in_a == a.end() && in_b == b.end())
        return -1;
    return static_cast<long>(in_a - a.begin());
}

void save_image(const FatImage& image, const std::string& path)
{
    constexpr std::size_t block = 4096;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t at = 0; at < image.bytes.size() && out; at += block) {
            std::size_t size = std::min(block, image.bytes.size() - at);
            auto begin = image.bytes.begin() + static_cast<long>(at);
            // Blocks of zeros are skipped, which leaves holes that read as zeros in the freshly
            // truncated file and saves writing most of a large empty image.
            if (std::all_of(begin, begin + static_cast<long>(size), [](std::uint8_t b) { return b == 0; }))
                continue;
            out.seekp(static_cast<std::streamoff>(at));
            out.write(reinterpret_cast<const char*>(image.bytes.data() + at), static_cast<std::streamsize>(size));
        }
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    // Zeros skipped at the end leave the file short, so its length is set here: three blocks with
    // data in the first alone go from 4096 to 12288 bytes. The inner block has closed the stream
    // by now, so its buffered bytes are in the file.
    std::filesystem::resize_file(path, image.bytes.size());
}

void patch_bytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    // Opened for both reading and writing, the file keeps its other bytes, and one that does not
    // exist is an error, not created.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot patch " + path);
}

void patch_le16(const std::string& path, std::uint64_t offset, std::uint16_t value)
{
    patch_bytes(path, offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

std::vector<std::uint8_t> load_file_bytes(const std::string& path)
{
    // In one read: byte by byte, an image of 100 MB takes seconds in the sanitizers' build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at its end, the stream's position is the file's size. If the open failed, the size is
    // 0 and the check after the read throws; an empty file passes it and gives no bytes.
    std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

}  // namespace testing_support
