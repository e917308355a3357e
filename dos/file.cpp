// Files by handle.
#include "dos/file.h"

#include "dos/internal/terminal.h"
#include "dos/internal/write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

// Retries while a signal interrupts the open. O_CLOEXEC keeps the descriptor out of programs
// started by exec, and O_NOCTTY stops a terminal device named by path from becoming the
// controlling terminal.
int file_open_read(const char* path)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return no_handle;
    file_opened_for_reading(fd);
    return fd;
}

// One successful read(2) per call, so a pipe or terminal may give fewer bytes than asked before
// its end; only 0 means the end.
long file_read(int handle, std::span<char> bytes)
{
    ssize_t n;
    do {
        n = ::read(handle, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

long file_read_at(int handle, std::span<char> bytes, std::int64_t offset)
{
    ssize_t n;
    do {
        // pread(2) needs a seekable file: on a pipe it fails, giving -1.
        n = ::pread(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

std::int64_t file_position(int handle)
{
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t file_length(int handle)
{
    struct stat status {};
    // Only a regular file's st_size is taken as its length.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

void file_close(int handle)
{
    if (handle != no_handle)
        ::close(handle);
}

namespace {

int sync_handle(int handle)
{
    int result;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The part of path before its last slash: "a/b" gives "a", "b" gives "." and "/b" gives "/", where
// the plain substring would be empty.
std::string directory_of(const char* path)
{
    std::string name(path);
    std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

bool file_exists(const char* path)
{
    struct stat info{};
    // lstat, not stat, so that a link counts by itself, even when its target is gone.
    return ::lstat(path, &info) == 0;
}

int file_create_new(const char* path, int& system_error)
{
    int fd;
    do {
        // Mode 0600 lets only the owner read or write the new file.
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    system_error = fd < 0 ? errno : 0;
    return fd < 0 ? no_handle : fd;
}

int file_write(int handle, std::span<const std::uint8_t> bytes)
{
    // A successful call need not reset errno, so an older error could otherwise be returned in
    // place of ENOSPC.
    errno = 0;
    if (write_all(handle, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return 0;
    // A write of no bytes sets no error: the file takes no more.
    return errno != 0 ? errno : ENOSPC;
}

// By a seek and write(2), not pwrite(2): a volume's sectors are the only pwrite(2) calls the
// programs make, which tests that trace them rely on.
int file_write_at(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset)
{
    // A handle that cannot seek fails here, before anything is written.
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    if (position < 0 || ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0)
        return errno;
    int error = file_write(handle, bytes);
    // The position is put back even after a failed write, whose error takes precedence over this
    // seek's.
    if (::lseek(handle, position, SEEK_SET) < 0 && error == 0)
        error = errno;
    return error;
}

int file_sync_with_directory(int handle, const char* path)
{
    // The contents go first, then the directory, since fsync(2) on a file does not ensure that its
    // directory entry is on disk.
    if (sync_handle(handle) != 0)
        return errno;
    int directory = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return errno;
    // errno is saved before close, which could overwrite it.
    int error = sync_handle(directory) == 0 ? 0 : errno;
    ::close(directory);
    return error;
}

bool file_remove(const char* path)
{
    return ::unlink(path) == 0;
}

}  // namespace dos
