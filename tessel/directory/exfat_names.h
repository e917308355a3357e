// exFAT names (UTF-16) as the screens show them, and a directory's path for the messages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessel {

// At a UTF-8 console the name in UTF-8, what cannot be shown (a surrogate without its other
// half, a control character) as U+FFFD; at any other, the name in ASCII, every character
// beyond it or a control one as '?'. No name can move the cursor or change the screen.
std::string exfat_name_for_screen(std::u16string_view name, bool utf8);

// The path of a directory whose names from the root down are given: "\\" for the root,
// "\\A\\B" below it, each name as exfat_name_for_screen shows it.
std::string exfat_path(std::span<const std::u16string> names, bool utf8);

}  // namespace tessel
