// The undo file in a run. It is whole on disk before the first write, so a run stopped at any
// instant, even by SIGKILL or a power loss, can be put back; and it is checked whole before
// anything of it is written back, so a damaged file is never half applied.
#include "tessel/undo/undo.h"

#include "tessel/run/command_line.h"
#include "tessel/run/volume_choice.h"
#include "tessel/texts.h"
#include "tessel/undo/checksum.h"
#include "tessel/write/rehearsal.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"
#include "dos/file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>

namespace tessel {
namespace {

constexpr const char* undo_suffix = ".tessel-undo";
constexpr unsigned max_name_attempts = 100;

[[noreturn]] void refuse(const char* format, const std::string& name)
{
    dos::console_printf(format, name.c_str());
    dos::exit_program(1);
}

[[noreturn]] void refuse_undo_file(const std::string& path, int system_error)
{
    dos::console_printf(undo_cannot_write_format, path.c_str(), dos::system_error_text(system_error).c_str());
    dos::exit_program(1);
}

// A name in directory that nothing has yet. The time to the microsecond tells two runs in one
// second apart, so that the names sort in the order the runs were made.
std::string free_undo_file_name(const std::string& directory, const std::string& volume_file)
{
    for (unsigned attempt = 0; attempt < max_name_attempts; ++attempt) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        std::string name = undo_file_name(directory, volume_file,
                                          std::chrono::duration_cast<std::chrono::microseconds>(now).count());
        if (!dos::file_exists(name.c_str()))
            return name;
    }
    refuse(undo_no_free_name_format, directory);
}

// Sectors first up to count, not included, read into a buffer of their own; the request is kept.
std::vector<std::uint8_t> read_region(TesselRun& run, std::uint32_t first, std::uint32_t count,
                                      std::size_t sector_size)
{
    SectorRequest kept = run.request;
    std::vector<std::uint8_t> bytes(std::size_t{count} * sector_size);
    if (count > 0)
        transfer_sectors(run, Direction::read, bytes, first, count);
    run.request = kept;
    return bytes;
}

// The checksum of sectors 0 up to `sectors`, read a part at a time: the FATs of a large volume
// need not be in memory twice.
std::uint32_t identity_checksum(TesselRun& run, std::uint32_t sectors, std::size_t sector_size)
{
    constexpr std::uint32_t sectors_a_read = 128;
    std::uint32_t crc = crc32({});
    for (std::uint32_t first = 0; first < sectors; first += sectors_a_read)
        crc = crc32(read_region(run, first, std::min(sectors_a_read, sectors - first), sector_size), crc);
    return crc;
}

std::string base_name(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "volume" : name;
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

UndoFile prepare_undo(TesselRun& run, const std::string& file, std::uint64_t offset,
                      std::span<const std::uint32_t> planned_sectors)
{
    UndoFile undo;
    std::size_t size = run.layout.bytes_per_sector;
    undo.volume.file = file;
    undo.volume.offset = offset;
    undo.volume.sector_size = static_cast<std::uint32_t>(size);
    undo.volume.identity_sectors = run.layout.dir_start;
    undo.volume.identity_checksum = identity_checksum(run, run.layout.dir_start, size);
    undo.records = rehearse_repack(run);
    std::set<std::uint32_t> recorded;
    for (UndoRecord& record : undo.records) {
        recorded.insert(record.sector);
        std::uint32_t old = crc32(record.old_contents);
        if (record.new_checksums.size() == 1 && record.new_checksums[0] == old)
            record.old_contents.clear();
    }
    // Sectors the pass planned for that the rehearsal did not write are recorded as kept.
    for (std::uint32_t sector : planned_sectors) {
        if (recorded.insert(sector).second)
            undo.records.push_back(UndoRecord{sector, {}, {crc32(read_region(run, sector, 1, size))}});
    }
    return undo;
}

void save_undo_file(const std::string& path, std::span<const std::uint8_t> bytes, unsigned drive)
{
    if (dos::is_volume_file(drive, path))
        refuse(undo_is_volume_format, path);
    if (dos::file_exists(path.c_str()))
        refuse(undo_exists_format, path);
    int error = 0;
    int handle = dos::file_create_new(path.c_str(), error);
    if (handle == dos::no_handle)
        refuse_undo_file(path, error);
    error = dos::file_write(handle, bytes);
    if (error == 0)
        error = dos::file_sync_with_directory(handle, path.c_str());
    dos::file_close(handle);
    if (error != 0) {
        // --undo would refuse the file as incomplete; none is left behind.
        dos::file_remove(path.c_str());
        refuse_undo_file(path, error);
    }
}

std::string undo_file_name(const std::string& directory, const std::string& volume_file,
                           std::int64_t unix_microseconds)
{
    constexpr std::int64_t per_second = 1000000;
    std::time_t when = static_cast<std::time_t>(unix_microseconds / per_second);
    char stamp[32] = "";
    if (const std::tm* utc = std::gmtime(&when))
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", utc);
    char fraction[16] = "";
    std::snprintf(fraction, sizeof fraction, ".%06lldZ", static_cast<long long>(unix_microseconds % per_second));
    return directory + "/" + base_name(volume_file) + "-" + stamp + fraction + undo_suffix;
}

void record_undo(TesselRun& run, const std::string& path, const std::string& directory,
                 std::span<const std::uint32_t> planned_sectors)
{
    // The reads so far opened the volume. One opened for reading only gets no undo file: the run
    // ends as its first write would.
    std::optional<dos::VolumeIdentity> volume = dos::volume_identity(run.request.drive);
    if (!volume)
        end_with_disk_error(run, dos::disk_not_ready);
    if (volume->read_only)
        end_with_disk_error(run, dos::disk_write_protected);
    UndoFile undo = prepare_undo(run, volume->file, volume->offset, planned_sectors);
    std::string name = path.empty() ? free_undo_file_name(directory, volume->file) : path;
    save_undo_file(name, encode_undo_file(undo), run.request.drive);
    run.undo_path = name;
}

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
