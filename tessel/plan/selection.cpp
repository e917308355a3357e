// Matching DIR words against a directory's short or long names, without regard to case.
#include "tessel/plan/selection.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/name_folding.h"
#include "tessel/volume/little_endian.h"

#include <algorithm>

namespace tessel {
namespace {

// Where a long-name slot keeps its 13 UTF-16 characters.
constexpr std::size_t long_char_offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

bool same_name(std::u32string_view typed, std::u32string_view name)
{
    return !typed.empty() && same_folded(typed, name);
}

bool word_matches(const std::string& word, const DirectoryName& name)
{
    std::u32string typed = decode_utf8(word);
    return same_name(typed, decode_short_name(name.short_name)) || same_name(typed, decode_utf8(name.long_name));
}

// Whether the first dir.size() directories of path are the ones dir names.
bool starts_with(const DirectoryWords& dir, std::span<const DirectoryName> path)
{
    if (dir.size() > path.size())
        return false;
    for (std::size_t i = 0; i < dir.size(); ++i) {
        if (!word_matches(dir[i], path[i]))
            return false;
    }
    return true;
}

bool any_names(const std::vector<DirectoryWords>& dirs, std::span<const DirectoryName> path)
{
    return std::ranges::any_of(dirs, [&](const DirectoryWords& dir) { return names_directory(dir, path); });
}

bool any_above(const std::vector<DirectoryWords>& dirs, std::span<const DirectoryName> path)
{
    return std::ranges::any_of(dirs, [&](const DirectoryWords& dir) { return starts_with(dir, path); });
}

void append_utf8(std::string& text, std::uint32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_high_surrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 as UTF-8; a surrogate without its other half is kept as it is, in three bytes.
std::string utf8_from_utf16(const std::u16string& units)
{
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(text, c);
    }
    return text;
}

// Appends one slot's characters up to the name's end; false at the end.
bool append_long_slot(std::u16string& units, std::span<const std::uint8_t> slot)
{
    for (std::size_t offset : long_char_offsets) {
        auto unit = static_cast<char16_t>(get_le16(slot, offset));
        if (unit == 0 || unit == 0xFFFF)
            return false;
        units += unit;
    }
    return true;
}

}  // namespace

DirectoryWords split_directory(std::string_view dir)
{
    DirectoryWords words;
    std::string word;
    for (char c : dir) {
        if (c != '\\' && c != '/') {
            word += c;
            continue;
        }
        if (!word.empty())
            words.push_back(word);
        word.clear();
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool names_directory(const DirectoryWords& dir, std::span<const DirectoryName> path)
{
    return dir.size() == path.size() && starts_with(dir, path);
}

bool is_selected(const Selection& selection, std::span<const DirectoryName> path)
{
    bool chosen = (selection.only.empty() && selection.below.empty()) || any_names(selection.only, path) ||
                  any_above(selection.below, path);
    return chosen && !any_names(selection.skip, path) && !any_above(selection.skip_below, path);
}

std::string long_name_before(std::span<const std::uint8_t> image, std::uint32_t k, std::uint32_t first_slot)
{
    auto slot = [&](std::uint32_t n) { return image.subspan((std::size_t{n} - 1) * dir_entry_size, dir_entry_size); };
    std::uint8_t sum = short_name_checksum(slot(k).first(entry_name_length));
    std::u16string units;
    // The slot just before the short entry holds the name's first characters, numbered 1.
    for (std::uint8_t sequence = 1; k >= std::uint64_t{first_slot} + sequence; ++sequence) {
        std::span<const std::uint8_t> long_slot = slot(k - sequence);
        if (long_slot[entry_attr] != attr_long_name || long_slot[entry_long_checksum] != sum ||
            (long_slot[0] & long_sequence_mask) != sequence)
            return {};
        bool more = append_long_slot(units, long_slot);
        if ((long_slot[0] & last_long_slot) != 0)
            return utf8_from_utf16(units);
        if (!more)
            return {};
    }
    return {};
}

}  // namespace tessel
