// The undo file made in a run. It is whole on disk before the first write, so a run stopped at
// any instant, even by SIGKILL or a power loss, can be put back (undo_replay.cpp).
#include "tessel/undo/undo_making.h"

#include "tessel/texts.h"
#include "tessel/undo/volume_sectors.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"
#include "dos/file.h"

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
                 std::vector<UndoRecord> records)
{
    // The reads so far opened the volume. One opened for reading only gets no undo file: the run
    // ends as its first write would.
    std::optional<dos::VolumeIdentity> volume = dos::volume_identity(run.request.drive);
    if (!volume)
        end_with_disk_error(run, dos::disk_not_ready);
    if (volume->read_only)
        end_with_disk_error(run, dos::disk_write_protected);
    UndoFile undo = prepare_undo(run, volume->file, volume->offset, std::move(records));
    std::string name = path.empty() ? free_undo_file_name(directory, volume->file) : path;
    save_undo_file(name, encode_undo_file(undo), run.request.drive);
    run.undo_path = name;
}

}  // namespace tessel
