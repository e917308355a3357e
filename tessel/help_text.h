// What `tessel --help` prints.
#pragma once

#include <string_view>

namespace tessel {

inline constexpr std::string_view help_text =
    R"(Usage: tessel [options] [drive | image]
Compacts the directories of a FAT12 volume in place: the deleted slots before
live entries are closed up, and the live entries keep their order.

  drive             a drive letter (b, b: or B:\) from the drive table
  image             the path of an image file or block device, a whole volume
  --any-fat         take FAT12, FAT16 and FAT32 volumes (the type by the count
                    of clusters), sectors of 512 to 4096 bytes, and directories
                    of up to 65536 entries (without it: FAT12, below 32 KB)
  --check           dry run: list the directories with gaps, write nothing
                    (status 0 when all are compact, 2 when some are not);
                    long names whose checksum does not match are listed too
  --undo-file FILE  keep the old contents of every sector written in FILE
  --undo FILE       write back the old contents that FILE holds
  --force           with --undo: write back even if the volume has changed
  --only DIR        write only the directory DIR (\A\B or /A/B; root: /)
  --below DIR       write DIR and every directory under it
  --skip DIR        leave DIR as it is
  --skip-below DIR  leave DIR and every directory under it as they are
                    (each may be repeated; a name matches the short or the long
                    name, without regard to case; a missing DIR is refused)
  --help            show this help and end
  --version         show the version and end

With neither drive nor image, tessel offers the drive letters and reads one
key: a letter offered picks that drive, any other key ends the run.

Settings read:
  the drive table, as mtools reads it: /etc/mtools.conf, then ~/.mtoolsrc,
  then the file named by MTOOLSRC; a later definition of a letter wins
  TESSEL_UNDO_DIR   a directory where each run writes an undo file

See man tessel.
)";

}  // namespace tessel
