// exFAT names made fit for the console.
#include "tessel/directory/exfat_names.h"

#include "tessel/directory/name_folding.h"

namespace tessel {
namespace {

// Turns UTF-16 names into console text and joins them into paths. exfat_name_for_screen first
// combines a surrogate pair into one character, then replaces what must not be shown; exfat_path
// passes each name through it, so paths follow the same rules.
constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_surrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string exfat_name_for_screen(std::u16string_view name, bool utf8)
{
    std::string shown;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (is_high_surrogate(c) && i + 1 < name.size() && is_surrogate(name[i + 1]) && !is_high_surrogate(name[i + 1])) {
            // Each half gives 10 bits: 0xD83D and 0xDE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The second half is then skipped, so a pair outside UTF-8 becomes one '?'.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        bool showable = !is_control(c) && !is_surrogate(c);
        if (!utf8)
            shown += showable && c < 0x80 ? static_cast<char>(c) : '?';
        else
            append_utf8(shown, showable ? c : replacement_character);
    }
    return shown;
}

std::string exfat_path(std::span<const std::u16string> names, bool utf8)
{
    if (names.empty())
        return "\\";
    std::string path;
    for (const std::u16string& name : names) {
        path += '\\';
        path += exfat_name_for_screen(name, utf8);
    }
    return path;
}

}  // namespace tessel
