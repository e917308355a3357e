// The undo file played back. It is checked whole before anything of it is written back, so a
// damaged file is never half applied, and the volume is checked to be the one recorded.
#include "tessel/undo/undo_replay.h"

#include "tessel/run/command_line.h"
#include "tessel/run/volume_choice.h"
#include "tessel/texts.h"
#include "tessel/undo/checksum.h"
#include "tessel/undo/volume_sectors.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/file.h"
#include "dos/program.h"

#include <algorithm>
#include <array>

namespace tessel {
namespace {

[[noreturn]] void refuse(const char* format, const std::string& name)
{
    dos::console_printf(format, name.c_str());
    dos::exit_program(1);
}

enum class UndoRead { read, unreadable, damaged };

// The undo file taken in as it is read, never further than its sound parts reach: a file
// without end, or one that goes on past its closing mark, is damaged as soon as that shows, and
// a regular file longer than its header allows from its length once the header is read.
UndoRead read_undo_file(int handle, UndoScan& scan)
{
    std::vector<std::uint8_t> bytes;
    std::array<char, 65536> chunk;
    bool length_checked = false;
    for (;;) {
        std::optional<std::size_t> wanted = undo_scan_wanted(scan, bytes);
        if (!wanted || (scan.complete && bytes.size() > scan.taken))
            return UndoRead::damaged;
        if (scan.header_taken && !length_checked) {
            length_checked = true;
            std::int64_t length = dos::file_length(handle);
            if (length >= 0 && static_cast<std::uint64_t>(length) > longest_undo_file(scan))
                return UndoRead::damaged;
        }
        long n = dos::file_read(handle, chunk);
        if (n < 0)
            return UndoRead::unreadable;
        if (n == 0)
            return scan.complete ? UndoRead::read : UndoRead::damaged;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
}

bool holds_a_recorded_contents(const UndoRecord& record, std::span<const std::uint8_t> now)
{
    if (!record.old_contents.empty() && std::ranges::equal(now, record.old_contents))
        return true;
    std::uint32_t checksum = crc32(now);
    return std::ranges::find(record.new_checksums, checksum) != record.new_checksums.end();
}

// The first recorded sector that holds neither its old contents nor one the run wrote.
const UndoRecord* changed_sector(TesselRun& run, const UndoFile& undo)
{
    std::size_t size = undo.volume.sector_size;
    for (const UndoRecord& record : undo.records) {
        std::vector<std::uint8_t> now = read_region(run, record.sector, 1, size);
        if (!holds_a_recorded_contents(record, now))
            return &record;
    }
    return nullptr;
}

// Whether the volume is the file and offset the run recorded: one whose first sectors differ
// there has changed since, where elsewhere it is another volume.
bool at_recorded_place(TesselRun& run, const UndoVolume& recorded)
{
    std::optional<dos::VolumeIdentity> volume = dos::volume_identity(run.request.drive);
    return volume && volume->offset == recorded.offset && dos::is_volume_file(run.request.drive, recorded.file);
}

}  // namespace

void apply_undo(TesselRun& run, const UndoFile& undo, bool force)
{
    std::size_t size = undo.volume.sector_size;
    bool same_volume =
        identity_checksum(run, undo.volume.identity_sectors, size) == undo.volume.identity_checksum;
    if (!same_volume && !force)
        dos::exit_with_message(at_recorded_place(run, undo.volume) ? undo_volume_changed : undo_other_volume, 1);
    if (const UndoRecord* changed = force ? nullptr : changed_sector(run, undo)) {
        dos::console_printf(undo_sector_changed_format, static_cast<unsigned>(changed->sector));
        dos::exit_program(1);
    }
    unsigned written = 0;
    for (const UndoRecord& record : undo.records) {
        if (record.old_contents.empty())
            continue;  // the run wrote it back as it was
        std::vector<std::uint8_t> old = record.old_contents;
        transfer_sectors(run, Direction::write, old, record.sector, 1);
        ++written;
    }
    // Complete only once what was written back is on the disk.
    if (!dos::reset_disks())
        end_with_disk_error(run, dos::disk_write_fault);
    dos::console_printf(written == 1 ? undo_complete_one_format : undo_complete_format, written);
    dos::exit_program(0);
}

void replay_undo_file(TesselRun& run, const std::string& path,
                      std::optional<std::string_view> volume_word, bool force)
{
    int handle = dos::file_open_read(path.c_str());
    if (handle == dos::no_handle)
        refuse(undo_cannot_read_format, path);
    UndoScan scan;
    UndoRead read = read_undo_file(handle, scan);
    dos::file_close(handle);
    if (read == UndoRead::unreadable)
        refuse(undo_cannot_read_format, path);
    if (read == UndoRead::damaged)
        refuse(undo_damaged_format, path);
    // An image named in place of the recorded one holds the volume where the run found it; a
    // drive letter's offset is the drive table's.
    const UndoFile& undo = scan.undo;
    if (!volume_word)
        use_volume_path(run, undo.volume.file, undo.volume.offset);
    else if (is_drive_word(*volume_word))
        choose_drive_from_word(run, *volume_word, count_drives());
    else
        use_volume_path(run, std::string(*volume_word), undo.volume.offset);
    apply_undo(run, undo, force);
}

}  // namespace tessel
