// sparse_compare A B: whether two sparse files hold the same bytes, reading only where either
// holds data (a hole reads as zeros), so that two copies of a 256 GiB image of under a gigabyte
// of data compare in about a second where cmp reads the holes too. Status 0 when the same, 1
// when they differ (the first differing offset on standard output), 2 on an error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct File {
    const char* path;
    int fd;
    off_t size;
};

[[noreturn]] void fail(const char* what, const char* path)
{
    std::fprintf(stderr, "sparse_compare: %s %s: %s\n", what, path, std::strerror(errno));
    std::exit(2);
}

// The start of the next stretch of data at or after `from` in the file, or its size if none.
off_t next_data(const File& file, off_t from)
{
    if (from >= file.size)
        return file.size;
    off_t at = ::lseek(file.fd, from, SEEK_DATA);
    if (at < 0 && errno == ENXIO)
        return file.size;
    if (at < 0)
        fail("cannot seek in", file.path);
    return at;
}

// The end of the stretch of data that holds `from`.
off_t next_hole(const File& file, off_t from)
{
    off_t at = ::lseek(file.fd, from, SEEK_HOLE);
    if (at < 0)
        fail("cannot seek in", file.path);
    return at;
}

void read_at(const File& file, std::vector<char>& buffer, size_t length, off_t at)
{
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(file.fd, buffer.data() + done, length - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fail("cannot read", file.path);
        done += static_cast<size_t>(got);
    }
}

File open_file(const char* path)
{
    int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail("cannot stat", path);
    return {path, fd, st.st_size};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sparse_compare A B\n");
        return 2;
    }
    File a = open_file(argv[1]);
    File b = open_file(argv[2]);
    if (a.size != b.size) {
        std::printf("the sizes differ: %lld and %lld bytes\n", static_cast<long long>(a.size), static_cast<long long>(b.size));
        return 1;
    }
    constexpr size_t chunk = 1 << 20;
    std::vector<char> in_a(chunk), in_b(chunk);
    off_t at = 0;
    while (at < a.size) {
        // Where either file holds data next, to the end of that stretch in whichever holds it.
        off_t start = std::min(next_data(a, at), next_data(b, at));
        if (start >= a.size)
            break;
        off_t end = std::max(next_data(a, start) == start ? next_hole(a, start) : start,
                             next_data(b, start) == start ? next_hole(b, start) : start);
        for (at = start; at < end;) {
            size_t length = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(chunk), end - at));
            read_at(a, in_a, length, at);
            read_at(b, in_b, length, at);
            if (std::memcmp(in_a.data(), in_b.data(), length) != 0) {
                size_t i = 0;
                while (in_a[i] == in_b[i])
                    ++i;
                std::printf("they differ at byte %lld\n", static_cast<long long>(at + static_cast<off_t>(i)));
                return 1;
            }
            at += static_cast<off_t>(length);
        }
    }
    return 0;
}
