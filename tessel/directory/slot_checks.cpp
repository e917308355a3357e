// The slot and size checks of the tree: the same rules fsck.fat holds a volume to.
#include "tessel/directory/slot_checks.h"

#include "tessel/directory/long_name_sets.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tessel {
namespace {

// Checks one directory's image, or one file's size against its chain, without writing to either or
// keeping anything between calls. The name checks number slots from 1, stop before the slot
// end_of_slots gives, and pass over slots that are not live or that hold long-name parts. Repeated
// names are sought from slot 1, while the checksum and bad-name checks begin at the place's
// first_slot.
constexpr std::string_view dot_name = ".          ";
constexpr std::string_view dot_dot_name = "..         ";

bool slot_names(DirEntry entry, std::string_view name, std::uint32_t cluster, std::uint8_t fat_bits)
{
    // The padding blanks are compared too, so a name that merely begins with a dot does not match.
    return std::equal(name.begin(), name.end(), entry.bytes.begin()) && slot_first_cluster(entry, fat_bits) == cluster;
}

}  // namespace

std::uint32_t end_of_slots(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    // Starting one past first_slot keeps a never-used first slot from ending the walk. With
    // first_slot 1, 112 slots and none never-used, the result is 113, which suits the callers' k <
    // end.
    for (std::uint32_t k = std::uint32_t{place.first_slot} + 1; k <= place.slot_count; ++k) {
        if (slot_status(dir_slot(image, k)) == slot_never_used)
            return k;
    }
    return std::uint32_t{place.slot_count} + 1;
}

bool begins_with_dot_entries(std::span<std::uint8_t> image, std::uint32_t own_cluster,
                             std::uint32_t parent_cluster, std::uint8_t fat_bits)
{
    return slot_names(dir_slot(image, 1), dot_name, own_cluster, fat_bits) &&
           slot_names(dir_slot(image, 2), dot_dot_name, parent_cluster, fat_bits);
}

std::optional<StoredName> repeated_name(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<StoredName> names;
    std::uint32_t end = end_of_slots(image, place);
    for (std::uint32_t k = 1; k < end; ++k) {
        DirEntry entry = dir_slot(image, k);
        if (!slot_is_live(entry) || slot_attr(entry) == attr_long_name)
            continue;
        StoredName& name = names.emplace_back();
        std::ranges::copy(entry.bytes.first<entry_name_length>(), name.begin());
    }
    // Sorting brings equal names side by side, so one pass finds a repeat; of several, the lowest
    // in byte order is returned.
    std::ranges::sort(names);
    auto twice = std::ranges::adjacent_find(names);
    if (twice == names.end())
        return std::nullopt;
    return *twice;
}

std::vector<StoredName> mismatched_long_names(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<StoredName> names;
    std::uint32_t end = end_of_slots(image, place);
    for (std::uint32_t k = place.first_slot; k < end; ++k) {
        DirEntry entry = dir_slot(image, k);
        if (!slot_is_live(entry) || slot_attr(entry) == attr_long_name ||
            long_name_set_before(image, k, place.first_slot).checksum_matches)
            continue;
        StoredName& name = names.emplace_back();
        std::ranges::copy(entry.bytes.first<entry_name_length>(), name.begin());
    }
    return names;
}

namespace {

// Besides control bytes and 0x7F, the characters fsck.fat takes no short name to hold.
constexpr std::string_view not_in_short_names = "\"*./:<>?\\|";
// In byte 0, 0x05 stands for a name's first byte 0xE5, which marks a deleted slot.
constexpr std::uint8_t escaped_deleted = 0x05;

bool is_bad_name_byte(std::uint8_t c, std::size_t at)
{
    // 0x05 passes at position 0 but is bad at position 3; every other control byte is bad
    // anywhere.
    if (c < 0x20)
        return !(at == 0 && c == escaped_deleted);
    return c == 0x7F || not_in_short_names.find(static_cast<char>(c)) != std::string_view::npos;
}

// A name fsck.fat renames: a bad byte anywhere in it, or a blank first.
bool short_name_is_bad(DirEntry entry)
{
    // Only a leading blank is bad: later ones pass, as padding must.
    if (entry.bytes[entry_name] == ' ')
        return true;
    for (std::size_t at = 0; at < entry_name_length; ++at) {
        if (is_bad_name_byte(entry.bytes[at], at))
            return true;
    }
    return false;
}

}  // namespace

std::uint32_t first_bad_name_slot(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::uint32_t end = end_of_slots(image, place);
    for (std::uint32_t k = place.first_slot; k < end; ++k) {
        DirEntry entry = dir_slot(image, k);
        if (slot_is_live(entry) && slot_attr(entry) != attr_long_name && short_name_is_bad(entry))
            return k;
    }
    // Slots count from 1, so 0 cannot be mistaken for one.
    return 0;
}

bool size_fills_chain(std::uint32_t size, std::uint32_t clusters, std::uint32_t cluster_bytes)
{
    // Rounds up: 1025 bytes in 512-byte clusters need 1536 / 512 = 3, and an empty file needs 0.
    // The sum is 64-bit because a size near 4 GiB would wrap in 32; cluster_bytes must not be 0.
    std::uint64_t needed = (std::uint64_t{size} + cluster_bytes - 1) / cluster_bytes;
    return needed == clusters;
}

}  // namespace tessel
