// The drive table: which image file or device stands behind each drive letter, read from the
// mtools configuration files (/etc/mtools.conf, then ~/.mtoolsrc, then the file $MTOOLSRC names).
// The disk layer reads it when it first needs it; dos::use_drive_table (dos/disk.h) gives it
// another.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

// An option of a drive's description written with no value ("offset=" at the end of a line):
// where it stands, so that a table that would take the next line's word for it is refused. Or a
// file whose read failed, which would leave a letter as an earlier file or line defines it.
struct DriveTableFault {
    std::string file;    // the configuration file
    int line = 0;        // from 1
    std::string option;  // as written, without the '='
    int read_error = 0;  // the system's error where the file could not be read, else 0
};

struct DriveTable {
    std::array<DriveDefinition, drive_letters> drives;  // [0] is A:
    std::optional<DriveTableFault> fault;                // the first in reading order
};

// The table from this user's configuration files as they are now, read in mtools' order: a letter
// a later file defines replaces an earlier file's definition. Every call reads the files again.
DriveTable load_drive_table();

// The definition behind drive (0 = A:), or nullptr when the letter is undefined or broken.
const DriveDefinition* find_drive(const DriveTable& table, unsigned drive);

// The highest letter defined (1 for A:, 26 for Z:), 0 when none is.
int highest_drive_letter(const DriveTable& table);

}  // namespace dos
