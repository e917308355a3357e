// Absolute disk access on the drive table, or on a path put in a drive's place. A volume is
// opened on its first transfer and kept for the run: a block device with O_EXCL, an image file
// only when no loop device or mount uses it, and either locked with a non-blocking exclusive
// flock (shared, and opened read-only, for a run that writes nothing). Writes are flushed with
// fsync at a disk reset and when the run ends.
#include "dos/disk.h"

#include "dos/internal/disk_in_use.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {
namespace {

// Master boot record: the partition table and its signature.
constexpr std::size_t mbr_size = 512;
constexpr std::size_t mbr_partition_table = 446;
constexpr std::size_t mbr_entry_size = 16;
constexpr std::size_t mbr_entry_type = 4;
constexpr std::size_t mbr_entry_first_lba = 8;
constexpr std::size_t mbr_entry_sector_count = 12;
constexpr std::size_t mbr_signature = 510;
constexpr std::uint64_t mbr_sector_size = 512;

// The boot sector's bytes-per-sector field gives the volume's own sector size; exFAT, whose
// boot sector names itself at offset 3 and keeps zeros where FAT keeps that field, gives it as
// a power of two at offset 108.
constexpr std::uint64_t boot_bytes_per_sector = 11;
constexpr std::size_t exfat_name_offset = 3;
constexpr char exfat_name[] = "EXFAT   ";
constexpr std::size_t exfat_name_length = sizeof exfat_name - 1;
constexpr std::size_t exfat_bytes_per_sector_shift = 108;
constexpr unsigned default_sector_size = 512;
constexpr unsigned smallest_sector_size = 128;
constexpr unsigned largest_sector_size = 4096;

constexpr int dos_default_last_drive = 5;  // E:

struct Volume {
    int fd = -1;
    bool read_only = false;
    std::string file;          // absolute path of the image or device
    dev_t device = 0;          // the file's identity, to tell it from another name for it
    ino_t inode = 0;
    bool written = false;      // since the last flush
    std::uint64_t start = 0;   // byte offset of sector 0 in the file or device
    std::uint64_t size = 0;    // bytes of the volume
    unsigned sector_size = default_sector_size;
};

struct DiskState {
    std::optional<DriveTable> table;
    std::array<Volume, drive_letters> volumes;
    bool read_only = false;  // every volume is opened read-only
};

DiskState& disks()
{
    static DiskState state;
    return state;
}

// The table in use: the one given, or else the configuration files' as they were at first use.
DriveTable& drive_table()
{
    DiskState& state = disks();
    if (!state.table)
        state.table = load_drive_table();
    return *state.table;
}

// The layer reads the few fields it needs itself: no program's code is linked into it.
std::uint16_t get_le16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t get_le32(const std::uint8_t* bytes)
{
    return get_le16(bytes) | std::uint32_t{get_le16(bytes + 2)} << 16;
}

// Reads exactly size bytes at offset; false on an error or when the file ends first.
bool read_exact(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset, int& error)
{
    while (size > 0) {
        ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Writes size bytes at offset, a short write continued; written tells how many landed. A write
// of no bytes is a failure, as a full disk gives it.
bool write_exact(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset, int& error,
                 std::size_t& written)
{
    written = 0;
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens read-write, or read-only when this user may only read or the run writes nothing.
int open_device_or_image(const std::string& path, int extra_flags, bool& read_only)
{
    if (disks().read_only) {
        read_only = true;
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | extra_flags);
    read_only = false;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
        read_only = true;
    }
    return fd;
}

// Where the volume lies: the whole file from offset, or an MBR primary partition there.
// OpenError::outside when it is not there, unreadable when the partition table cannot be read.
OpenError locate_volume(Volume& volume, const DriveDefinition& definition, std::uint64_t file_size,
                        int& error)
{
    if (definition.offset > file_size)
        return OpenError::outside;
    volume.start = definition.offset;
    volume.size = file_size - definition.offset;
    if (definition.partition == 0)
        return OpenError::none;
    std::array<std::uint8_t, mbr_size> mbr{};
    if (!read_exact(volume.fd, mbr.data(), mbr.size(), definition.offset, error))
        return error == 0 ? OpenError::outside : OpenError::unreadable;
    if (mbr[mbr_signature] != 0x55 || mbr[mbr_signature + 1] != 0xAA)
        return OpenError::outside;
    const std::uint8_t* entry =
        &mbr[mbr_partition_table + mbr_entry_size * static_cast<std::size_t>(definition.partition - 1)];
    std::uint64_t first = get_le32(entry + mbr_entry_first_lba) * mbr_sector_size;
    std::uint64_t length = get_le32(entry + mbr_entry_sector_count) * mbr_sector_size;
    if (entry[mbr_entry_type] == 0 || length == 0 || first > volume.size)
        return OpenError::outside;
    volume.start = definition.offset + first;
    volume.size = std::min(length, volume.size - first);
    return OpenError::none;
}

// The sector size the boot sector gives.
unsigned boot_sector_size(const std::uint8_t* boot, std::size_t length)
{
    bool exfat = length > exfat_bytes_per_sector_shift &&
                 std::equal(exfat_name, exfat_name + exfat_name_length, boot + exfat_name_offset);
    if (!exfat)
        return get_le16(boot + boot_bytes_per_sector);
    unsigned shift = boot[exfat_bytes_per_sector_shift];
    return shift < 16 ? 1u << shift : 0;
}

// The sector size from the boot sector's field; 512 where the field holds no sound size (the
// media checks then judge the boot sector). False when the field could not be read.
bool read_sector_size(Volume& volume, int& error)
{
    std::array<std::uint8_t, exfat_bytes_per_sector_shift + 1> head{};
    volume.sector_size = default_sector_size;
    if (volume.size < boot_bytes_per_sector + 2)
        return true;
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(volume.size, head.size()));
    if (!read_exact(volume.fd, head.data(), length, volume.start, error))
        return error == 0;  // the file ended first: the boot sector's own read says so
    unsigned size = boot_sector_size(head.data(), length);
    bool power_of_two = (size & (size - 1)) == 0;
    if (power_of_two && size >= smallest_sector_size && size <= largest_sector_size)
        volume.sector_size = size;
    return true;
}

void close_volume(Volume& volume)
{
    if (volume.fd >= 0)
        ::close(volume.fd);  // releases the lock
    volume = Volume{};
}

OpenOutcome open_failure(OpenError error, int system_error = 0)
{
    return OpenOutcome{error, system_error};
}

std::string taken_string(char* allocated)
{
    std::string text(allocated);
    std::free(allocated);
    return text;
}

// realpath fails past PATH_MAX, where getcwd still answers: a relative path is then put after it.
std::string absolute_path(const std::string& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr))
        return taken_string(resolved);
    if (path.starts_with('/'))
        return path;
    char* directory = ::getcwd(nullptr, 0);
    if (directory == nullptr)
        return path;
    return taken_string(directory) + "/" + path;
}

// Opens the drive's volume on first use, and says why when it cannot be used.
OpenOutcome open_volume(unsigned drive)
{
    const DriveDefinition* definition = find_drive(drive_table(), drive);
    if (definition == nullptr)
        return open_failure(OpenError::unknown_unit);
    Volume& volume = disks().volumes[drive];
    if (volume.fd >= 0)
        return {};
    struct stat info{};
    if (::stat(definition->file.c_str(), &info) != 0)
        return open_failure(OpenError::missing, errno);
    std::uint64_t file_size = 0;
    if (S_ISBLK(info.st_mode)) {
        // O_EXCL on a block device fails while it is mounted or otherwise in use.
        volume.fd = open_device_or_image(definition->file, O_EXCL, volume.read_only);
        if (volume.fd < 0) {
            int error = errno;
            volume = Volume{};
            return open_failure(error == EBUSY ? OpenError::in_use : OpenError::cannot_open, error);
        }
        std::uint64_t bytes = 0;
        if (::ioctl(volume.fd, BLKGETSIZE64, &bytes) == 0)
            file_size = bytes;
        // A write-protected device opens for writing all the same; only its writes fail.
        int device_read_only = 0;
        if (::ioctl(volume.fd, BLKROGET, &device_read_only) == 0 && device_read_only != 0)
            volume.read_only = true;
    } else if (S_ISREG(info.st_mode)) {
        int read_error = 0;
        if (image_in_use_elsewhere(info, read_error))
            return open_failure(read_error != 0 ? OpenError::cannot_open : OpenError::in_use, read_error);
        volume.fd = open_device_or_image(definition->file, 0, volume.read_only);
        if (volume.fd < 0) {
            int error = errno;
            volume = Volume{};
            return open_failure(OpenError::cannot_open, error);
        }
        file_size = static_cast<std::uint64_t>(info.st_size);
    } else {
        return open_failure(OpenError::not_a_volume);
    }
    // A run that only reads shares the volume with other readers, never with a writer.
    int lock = disks().read_only ? LOCK_SH : LOCK_EX;
    if (::flock(volume.fd, lock | LOCK_NB) != 0) {
        int error = errno;
        close_volume(volume);
        return open_failure(OpenError::locked, error);
    }
    int error = 0;
    OpenError located = locate_volume(volume, *definition, file_size, error);
    if (located == OpenError::none && !read_sector_size(volume, error))
        located = OpenError::unreadable;
    if (located != OpenError::none) {
        close_volume(volume);
        return open_failure(located, error);
    }
    volume.file = absolute_path(definition->file);
    volume.device = info.st_dev;
    volume.inode = info.st_ino;
    return {};
}

DiskOutcome failure(std::uint8_t code)
{
    return DiskOutcome{true, code};
}

// The checks both transfers share: the DOS error code that refuses the transfer, or nothing
// when it may go ahead, with the byte offset and the length it takes in the volume's file.
std::optional<std::uint8_t> check_transfer(unsigned drive, std::uint32_t first_sector,
                                           std::uint32_t sector_count, std::size_t buffer_size,
                                           std::uint64_t& offset, std::size_t& bytes)
{
    OpenOutcome opened = open_volume(drive);
    if (opened.error == OpenError::unknown_unit)
        return disk_unknown_unit;
    if (opened.error == OpenError::unreadable)
        return disk_read_fault;
    if (opened.error != OpenError::none)
        return disk_not_ready;
    const Volume& volume = disks().volumes[drive];
    std::uint64_t length = std::uint64_t{sector_count} * volume.sector_size;
    if (length > buffer_size)
        return disk_bad_request_length;
    std::uint64_t begin = std::uint64_t{first_sector} * volume.sector_size;
    if (begin + length > volume.size)
        return disk_sector_not_found;
    offset = volume.start + begin;
    bytes = static_cast<std::size_t>(length);
    return std::nullopt;
}

bool flush_volume(Volume& volume)
{
    if (volume.fd < 0 || !volume.written)
        return true;
    int result;
    do {
        result = ::fsync(volume.fd);
    } while (result != 0 && errno == EINTR);
    volume.written = false;
    return result == 0;
}

}  // namespace

bool reset_disks()
{
    bool all_flushed = true;
    for (Volume& volume : disks().volumes)
        all_flushed = flush_volume(volume) && all_flushed;
    return all_flushed;
}

int count_drives()
{
    return std::max(dos_default_last_drive, highest_drive_letter(drive_table()));
}

std::optional<DriveTableFault> drive_table_fault()
{
    return drive_table().fault;
}

DiskOutcome absolute_read(unsigned drive, std::uint32_t first_sector, std::uint32_t sector_count,
                          std::span<std::uint8_t> buffer)
{
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
    if (std::optional<std::uint8_t> error =
            check_transfer(drive, first_sector, sector_count, buffer.size(), offset, bytes))
        return failure(*error);
    int error = 0;
    if (!read_exact(disks().volumes[drive].fd, buffer.data(), bytes, offset, error))
        return failure(error == 0 ? disk_sector_not_found : disk_read_fault);
    return {};
}

DiskOutcome absolute_write(unsigned drive, std::uint32_t first_sector, std::uint32_t sector_count,
                           std::span<const std::uint8_t> buffer)
{
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
    if (std::optional<std::uint8_t> error =
            check_transfer(drive, first_sector, sector_count, buffer.size(), offset, bytes))
        return failure(*error);
    Volume& volume = disks().volumes[drive];
    if (volume.read_only)
        return failure(disk_write_protected);
    int error = 0;
    std::size_t written = 0;
    bool complete = write_exact(volume.fd, buffer.data(), bytes, offset, error, written);
    volume.written = true;
    if (complete)
        return DiskOutcome{false, 0, sector_count};
    DiskOutcome failed = failure(error == EROFS || error == EPERM || error == EACCES ? disk_write_protected
                                                                                       : disk_write_fault);
    failed.sectors_reached = static_cast<std::uint32_t>((written + volume.sector_size - 1) / volume.sector_size);
    return failed;
}

bool use_drive_table(const DriveTable& table)
{
    bool all_flushed = close_disks();
    disks().table = table;
    return all_flushed;
}

void assign_drive_path(unsigned drive, const std::string& path, std::uint64_t offset)
{
    DriveTable& table = drive_table();
    if (drive >= table.drives.size())
        return;
    DriveDefinition definition;
    definition.state = DriveDefinition::State::defined;
    definition.file = path;
    definition.offset = offset;
    table.drives[drive] = definition;
    close_volume(disks().volumes[drive]);
}

void open_disks_read_only()
{
    disks().read_only = true;
}

OpenOutcome open_disk(unsigned drive)
{
    if (drive >= drive_letters)
        return open_failure(OpenError::unknown_unit);
    return open_volume(drive);
}

std::string system_error_text(int system_error)
{
    return std::strerror(system_error);
}

std::optional<VolumeIdentity> volume_identity(unsigned drive)
{
    if (drive >= drive_letters || disks().volumes[drive].fd < 0)
        return std::nullopt;
    const Volume& volume = disks().volumes[drive];
    return VolumeIdentity{volume.file, volume.start, volume.read_only};
}

bool is_volume_file(unsigned drive, const std::string& path)
{
    if (drive >= drive_letters || disks().volumes[drive].fd < 0)
        return false;
    const Volume& volume = disks().volumes[drive];
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == volume.device &&
           info.st_ino == volume.inode;
}

std::uint64_t volume_size(unsigned drive)
{
    if (open_volume(drive).error != OpenError::none)
        return 0;
    return disks().volumes[drive].size;
}

bool close_disks()
{
    bool all_flushed = true;
    for (Volume& volume : disks().volumes) {
        all_flushed = flush_volume(volume) && all_flushed;
        close_volume(volume);
    }
    return all_flushed;
}

}  // namespace dos
