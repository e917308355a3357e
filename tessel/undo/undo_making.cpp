// The undo file made in a run. It is whole on disk before the first write, so a run stopped at
// any instant, even by SIGKILL or a power loss, can be put back (undo_replay.cpp).
#include "tessel/undo/undo_making.h"

#include "tessel/texts.h"
#include "tessel/undo/volume_sectors.h"
#include "tessel/write/interruption.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"
#include "dos/file.h"
#include "dos/signal_hold.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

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

std::string base_name(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "volume" : name;
}

// A record's own checksum, which follows its old contents.
constexpr std::size_t seal_size = 4;

// A write of the file that failed: the file begun is removed (--undo would refuse it as
// incomplete) and the run refused with the system's reason.
void check_undo_write(UndoStream& undo, int error)
{
    if (error == 0)
        return;
    std::string path = undo.path;
    abandon_undo_file(undo);
    refuse_undo_file(path, error);
}

// Bytes at the file's end: through the handle's position while it stands there.
void put_at_end(UndoStream& undo, std::span<const std::uint8_t> bytes)
{
    int error = undo.positioned ? dos::file_write(undo.handle, bytes) : dos::file_write_at(undo.handle, bytes, undo.end);
    check_undo_write(undo, error);
    undo.end += static_cast<std::int64_t>(bytes.size());
}

// The file made new, at the path asked for or under a name of its own, its header's place held
// for when the count is known. A volume opened read-only gets none: the run ends as its first
// write would.
void begin_undo_file(TesselRun& run, UndoStream& undo)
{
    std::optional<dos::VolumeIdentity> volume = dos::volume_identity(run.request.drive);
    if (!volume)
        end_with_disk_error(run, dos::disk_not_ready);
    if (volume->read_only)
        end_with_disk_error(run, dos::disk_write_protected);
    undo.path = undo.path_asked.empty() ? free_undo_file_name(undo.directory, volume->file) : undo.path_asked;
    if (dos::is_volume_file(run.request.drive, undo.path))
        refuse(undo_is_volume_format, undo.path);
    if (dos::file_exists(undo.path.c_str()))
        refuse(undo_exists_format, undo.path);
    // From the file's making on, a signal waits for the next record, where the run ends with the
    // file removed: one acting at once would leave a file begun that --undo refuses.
    dos::hold_signals();
    int error = 0;
    undo.handle = dos::file_create_new(undo.path.c_str(), error);
    if (undo.handle == dos::no_handle)
        refuse_undo_file(undo.path, error);
    undo.begun = true;
    undo.volume.file = volume->file;
    undo.volume.offset = volume->offset;
    undo.volume.sector_size = run.layout.bytes_per_sector;
    undo.volume.identity_sectors = run.layout.dir_start;
    undo.wide = undo_volume_needs_wide(undo.volume);
    put_at_end(undo, encode_undo_header(undo.volume, 0, undo.wide));
}

// The records written so far in the narrow form written again in the wide one, from the last to
// the first: each moves no nearer the start, so none is overwritten before it is read. Only
// the old contents are read back; the rest of each record is kept in memory.
void widen_undo_file(UndoStream& undo)
{
    std::int64_t at = static_cast<std::int64_t>(encode_undo_header(undo.volume, 0, true).size());
    std::vector<std::int64_t> wide_at;
    for (const UndoStream::Kept& kept : undo.records) {
        wide_at.push_back(at);
        UndoRecord shape{kept.sector, std::vector<std::uint8_t>(kept.old_at < 0 ? 0 : undo.volume.sector_size), kept.checksums};
        at += static_cast<std::int64_t>(encode_undo_record(shape, true).size());
    }
    int reader = dos::file_open_read(undo.path.c_str());
    if (reader == dos::no_handle)
        check_undo_write(undo, EIO);
    for (std::size_t i = undo.records.size(); i > 0; --i) {
        UndoStream::Kept& kept = undo.records[i - 1];
        UndoRecord record{kept.sector, {}, kept.checksums};
        if (kept.old_at >= 0) {
            record.old_contents.resize(undo.volume.sector_size);
            std::span<char> old(reinterpret_cast<char*>(record.old_contents.data()), record.old_contents.size());
            if (dos::file_read_at(reader, old, kept.old_at) != static_cast<long>(old.size())) {
                dos::file_close(reader);
                check_undo_write(undo, EIO);
            }
        }
        std::vector<std::uint8_t> bytes = encode_undo_record(record, true);
        int error = dos::file_write_at(undo.handle, bytes, wide_at[i - 1]);
        if (error != 0)
            dos::file_close(reader);
        check_undo_write(undo, error);
        kept.at = wide_at[i - 1];
        if (kept.old_at >= 0)
            kept.old_at = kept.at + static_cast<std::int64_t>(bytes.size() - record.old_contents.size() - seal_size);
    }
    dos::file_close(reader);
    undo.wide = true;
    undo.end = at;
    undo.positioned = false;
}

}  // namespace

UndoFile prepare_undo(TesselRun& run, const std::string& file, std::uint64_t offset, std::vector<UndoRecord> records)
{
    UndoFile undo;
    std::size_t size = run.layout.bytes_per_sector;
    undo.volume.file = file;
    undo.volume.offset = offset;
    undo.volume.sector_size = static_cast<std::uint32_t>(size);
    undo.volume.identity_sectors = run.layout.dir_start;
    undo.volume.identity_checksum = identity_checksum(run, run.layout.dir_start, size);
    undo.records = std::move(records);
    return undo;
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

void append_undo_record(TesselRun& run, UndoStream& undo, const UndoRecord& record)
{
    if (!undo.begun)
        begin_undo_file(run, undo);
    end_if_signalled(run);
    if (!undo.wide && undo_record_needs_wide(record))
        widen_undo_file(undo);
    std::vector<std::uint8_t> bytes = encode_undo_record(record, undo.wide);
    UndoStream::Kept kept{record.sector, record.new_checksums, undo.end, -1};
    if (!record.old_contents.empty())
        kept.old_at = undo.end + static_cast<std::int64_t>(bytes.size() - record.old_contents.size() - seal_size);
    put_at_end(undo, bytes);
    undo.records.push_back(std::move(kept));
}

void finish_undo_file(TesselRun& run, UndoStream& undo)
{
    if (!undo.begun)
        begin_undo_file(run, undo);
    std::size_t size = run.layout.bytes_per_sector;
    undo.volume.identity_checksum = identity_checksum(run, run.layout.dir_start, size);
    end_if_signalled(run);
    auto count = static_cast<std::uint32_t>(undo.records.size());
    put_at_end(undo, encode_undo_closing(count));
    check_undo_write(undo, dos::file_write_at(undo.handle, encode_undo_header(undo.volume, count, undo.wide), 0));
    check_undo_write(undo, dos::file_sync_with_directory(undo.handle, undo.path.c_str()));
    dos::file_close(undo.handle);
    undo.handle = dos::no_handle;
    undo.records = {};
    run.undo_path = undo.path;
}

void abandon_undo_file(UndoStream& undo)
{
    if (undo.handle == dos::no_handle)
        return;
    dos::file_close(undo.handle);
    undo.handle = dos::no_handle;
    dos::file_remove(undo.path.c_str());
}

}  // namespace tessel
