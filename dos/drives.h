// The drive table: which image file or device stands behind each drive letter, read from the
// mtools configuration files (/etc/mtools.conf, then ~/.mtoolsrc, then the file $MTOOLSRC names).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

inline constexpr int drive_letters = 26;

struct DriveDefinition {
    enum class State { undefined, defined, broken };
    State state = State::undefined;
    std::string file;
    std::uint64_t offset = 0;   // bytes from the start of the file to the volume (or its MBR)
    int partition = 0;          // MBR primary partition 1-4, 0 for none
    int source = -1;            // which configuration file defined it, in reading order
};

struct DriveTable {
    std::array<DriveDefinition, drive_letters> drives;  // [0] is A:
};

// Applies one configuration file's text over the table: a letter it defines replaces the
// definition of an earlier file. A letter whose description cannot be parsed is left broken
// ("not there"). source numbers the file in reading order. Pure: no files are touched.
void parse_drive_config(DriveTable& table, std::string_view text, int source);

// The table from the configuration files of this user, read in mtools' order.
DriveTable load_drive_table();

// The definition behind drive (0 = A:), or nullptr when the letter is undefined or broken.
const DriveDefinition* find_drive(const DriveTable& table, unsigned drive);

// The highest letter defined (1 for A:, 26 for Z:), 0 when none is.
int highest_drive_letter(const DriveTable& table);

}  // namespace dos
