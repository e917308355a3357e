// Matching DIR words against a directory's short or long names, or its exFAT name, without
// regard to case.
#include "tessel/plan/selection.h"

#include "tessel/directory/long_name_sets.h"
#include "tessel/directory/name_folding.h"

#include <algorithm>

namespace tessel {
namespace {

bool same_name(std::u32string_view typed, std::u32string_view name)
{
    return !typed.empty() && same_folded(typed, name);
}

// A word as UTF-16, the units exFAT names are made of; empty when it is not UTF-8, as no
// name is.
std::u16string utf16_of_word(const std::string& word)
{
    std::u16string units;
    for (char32_t c : decode_utf8(word)) {
        if (c > 0x10FFFF)
            return {};
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return units;
}

// On exFAT (upcase given) through the volume's table, else as FAT's names are compared.
bool word_matches(const std::string& word, const DirectoryName& name, const UpcaseTable* upcase)
{
    if (upcase != nullptr) {
        std::u16string typed = utf16_of_word(word);
        return !typed.empty() && same_name_ignoring_case(*upcase, typed, name.exfat_name);
    }
    std::u32string typed = decode_utf8(word);
    return same_name(typed, decode_short_name(name.short_name)) || same_name(typed, decode_utf8(name.long_name));
}

// Whether the first dir.size() directories of path are the ones dir names.
bool starts_with(const DirectoryWords& dir, std::span<const DirectoryName> path, const UpcaseTable* upcase)
{
    if (dir.size() > path.size())
        return false;
    for (std::size_t i = 0; i < dir.size(); ++i) {
        if (!word_matches(dir[i], path[i], upcase))
            return false;
    }
    return true;
}

bool names_exactly(const DirectoryWords& dir, std::span<const DirectoryName> path, const UpcaseTable* upcase)
{
    return dir.size() == path.size() && starts_with(dir, path, upcase);
}

bool any_names(const std::vector<DirectoryWords>& dirs, std::span<const DirectoryName> path, const UpcaseTable* upcase)
{
    return std::ranges::any_of(dirs, [&](const DirectoryWords& dir) { return names_exactly(dir, path, upcase); });
}

bool any_above(const std::vector<DirectoryWords>& dirs, std::span<const DirectoryName> path, const UpcaseTable* upcase)
{
    return std::ranges::any_of(dirs, [&](const DirectoryWords& dir) { return starts_with(dir, path, upcase); });
}

bool selected(const Selection& selection, std::span<const DirectoryName> path, const UpcaseTable* upcase)
{
    bool chosen = (selection.only.empty() && selection.below.empty()) || any_names(selection.only, path, upcase) ||
                  any_above(selection.below, path, upcase);
    return chosen && !any_names(selection.skip, path, upcase) && !any_above(selection.skip_below, path, upcase);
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
    return names_exactly(dir, path, nullptr);
}

bool is_selected(const Selection& selection, std::span<const DirectoryName> path)
{
    return selected(selection, path, nullptr);
}

bool names_directory(const DirectoryWords& dir, std::span<const DirectoryName> path, const UpcaseTable& upcase)
{
    return names_exactly(dir, path, &upcase);
}

bool is_selected(const Selection& selection, std::span<const DirectoryName> path, const UpcaseTable& upcase)
{
    return selected(selection, path, &upcase);
}

std::string long_name_before(std::span<const std::uint8_t> image, std::uint32_t k, std::uint32_t first_slot)
{
    LongNameSet set = long_name_set_before(image, k, first_slot);
    if (!set.whole || !set.checksum_matches)
        return {};
    std::u16string units = long_name_units(image, k, set);
    // The name ends at a 0 or an 0xFFFF in its last slot, or fills it; an end in an earlier slot
    // is no name.
    std::size_t end = std::min(units.find(u'\0'), units.find(u'\xFFFF'));
    if (end != std::u16string::npos && end + long_name_slot_units < units.size())
        return {};
    return utf8_from_utf16(units.substr(0, end));
}

}  // namespace tessel
