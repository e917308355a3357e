// The 32-byte directory slot: field offsets, the slot classes the repack tells apart, and
// access to slot k (numbered from 1) of a directory image.
#pragma once

#include "tessel/volume/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

inline constexpr std::size_t dir_entry_size = 32;

// Field offsets within a slot.
inline constexpr std::size_t entry_name = 0;  // 8 bytes; byte 0 is the slot status
inline constexpr std::size_t entry_ext = 8;   // 3 bytes
inline constexpr std::size_t entry_attr = 11;
inline constexpr std::size_t entry_first_cluster_high = 20;  // FAT32: the top 16 bits
inline constexpr std::size_t entry_first_cluster = 26;  // 16-bit little-endian
inline constexpr std::size_t entry_file_size = 28;      // 32-bit little-endian
inline constexpr std::size_t entry_name_length = 11;    // name and extension together

// Slot status in byte 0 of the name.
inline constexpr std::uint8_t slot_never_used = 0x00;
inline constexpr std::uint8_t slot_deleted = 0xE5;

// Exactly this attribute makes an entry a subdirectory the walk enters; as one bit among
// others (hidden, system) it makes a directory the walk leaves as it is.
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_volume_label = 0x08;
// A slot of a long name: no short name of its own.
inline constexpr std::uint8_t attr_long_name = 0x0F;

// A long-name slot: its place in the set (from 1, counted back from the short entry), the
// flag of the set's last slot, and the checksum of the short name it belongs to.
inline constexpr std::uint8_t long_sequence_mask = 0x1F;
inline constexpr std::uint8_t last_long_slot = 0x40;
inline constexpr std::size_t entry_long_checksum = 13;

// The checksum a long-name set carries of the 11 stored characters of its short name.
inline std::uint8_t short_name_checksum(std::span<const std::uint8_t> stored)
{
    std::uint8_t sum = 0;
    for (std::uint8_t c : stored.first(entry_name_length))
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
    return sum;
}

// One slot of a directory image, as stored on disk.
struct DirEntry {
    std::span<std::uint8_t, dir_entry_size> bytes;
};

// Slot k (from 1) of an image; the caller keeps k within the image's slots.
inline DirEntry dir_slot(std::span<std::uint8_t> image, std::uint32_t k)
{
    return DirEntry{image.subspan((std::size_t{k} - 1) * dir_entry_size).first<dir_entry_size>()};
}

inline std::uint8_t slot_status(DirEntry entry)
{
    return entry.bytes[entry_name];
}

inline std::uint8_t slot_attr(DirEntry entry)
{
    return entry.bytes[entry_attr];
}

inline bool slot_is_live(DirEntry entry)
{
    return slot_status(entry) != slot_never_used && slot_status(entry) != slot_deleted;
}

// A long-name slot keeps name characters where a short entry keeps its first cluster, and a
// volume label names no data: neither holds a chain, whatever those bytes say.
inline bool slot_holds_chain(DirEntry entry)
{
    return (slot_attr(entry) & attr_volume_label) == 0;
}

// The first cluster a slot names: 16 bits, and on a 32-bit FAT 16 more above them.
inline std::uint32_t slot_first_cluster(DirEntry entry, std::uint8_t fat_bits)
{
    std::uint32_t high = fat_bits == 32 ? std::uint32_t{get_le16(entry.bytes, entry_first_cluster_high)} << 16 : 0;
    return high | get_le16(entry.bytes, entry_first_cluster);
}

inline std::uint32_t slot_file_size(DirEntry entry)
{
    return get_le32(entry.bytes, entry_file_size);
}

}  // namespace tessel
