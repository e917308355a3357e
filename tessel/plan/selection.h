// The directories a run writes, chosen by --only, --below, --skip and --skip-below. Every
// directory is still read and walked; a directory not chosen keeps its slots where they are.
#pragma once

#include "tessel/volume/exfat_upcase.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// A DIR of the command line, its names from the root down; the root itself has none.
using DirectoryWords = std::vector<std::string>;

struct Selection {
    std::vector<DirectoryWords> only;
    std::vector<DirectoryWords> below;
    std::vector<DirectoryWords> skip;
    std::vector<DirectoryWords> skip_below;
};

// One directory on a path: the name of its short entry ("NAME.EXT", its bytes as stored, in code
// page 850) and its long name in UTF-8, if any. A DIR word, in UTF-8, names it when it is either
// one without regard to case.
// On exFAT a directory has one name, in UTF-16, and the short and long names are empty.
struct DirectoryName {
    std::string short_name;
    std::string long_name;
    std::u16string exfat_name{};
};

// "\A\B" or "/A/B" (either separator, repeated ones taken as one).
DirectoryWords split_directory(std::string_view dir);

// Whether the directory at path (the root: empty) is written.
bool is_selected(const Selection& selection, std::span<const DirectoryName> path);

// Whether DIR names the directory at path.
bool names_directory(const DirectoryWords& dir, std::span<const DirectoryName> path);

// The same on exFAT, where a DIR word names a directory whose exfat_name it is, case aside as
// the volume's up-case table says. A word that is not UTF-8 names none.
bool is_selected(const Selection& selection, std::span<const DirectoryName> path, const UpcaseTable& upcase);
bool names_directory(const DirectoryWords& dir, std::span<const DirectoryName> path, const UpcaseTable& upcase);

// The long name that the long-name slots just before slot k of image spell for that slot's
// short entry, in UTF-8; empty when there is none or its checksum does not match.
std::string long_name_before(std::span<const std::uint8_t> image, std::uint32_t k, std::uint32_t first_slot);

}  // namespace tessel
