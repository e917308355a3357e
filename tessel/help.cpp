// The short usage and the version line.
#include "tessel/help.h"

#include "dos/console.h"

namespace tessel {

// Prints fixed texts on the console: a usage summary, and a version line built from the
// TESSEL_VERSION macro. Both functions only write and return, so ending the program is left to the
// caller.
void show_help()
{
    // The text is itself the format string, with no arguments after it, so a literal percent sign
    // added here must be doubled.
    dos::console_printf(
        "Usage: tessel [--check] [--undo-file FILE] [drive | image]\n"
        "       tessel --undo FILE [--force] [drive | image]\n"
        "Compacts the directories of a FAT12 volume in place.\n"
        "  drive             a drive letter of the drive table: b, b: or B:\\\n"
        "  image             the path of an image file or a block device\n"
        "  --check           show what would be repacked and write nothing\n"
        "                    (status 0: all compact, 2: some would be repacked)\n"
        "  --undo-file FILE  before the first write, record in FILE how to undo the run\n"
        "  --undo FILE       put back what the run recorded in FILE changed\n"
        "  --force           undo even where the volume has changed since the run\n"
        "  --help, --version this text, the version\n"
        "With TESSEL_UNDO_DIR set, every run writes an undo file in that directory.\n");
}

void show_version()
{
    // The %s needs TESSEL_VERSION to expand to a C string, not a bare number.
    dos::console_printf("tessel %s\n", TESSEL_VERSION);
}

}  // namespace tessel
