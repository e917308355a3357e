// The mapping behind a failing file, and the pinning to one processor.
#include "support/failing_file.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace testing_support {

FailingFile::FailingFile(const std::string& bytes)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    mapped_size = (bytes.size() + page - 1) / page * page;
    // One page more, which then maps an empty file: it cannot be read, and holds its place, so
    // that nothing the test maps later lands after the bytes.
    void* at = ::mmap(nullptr, mapped_size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return;
    mapped = static_cast<char*>(at);
    const int empty = ::memfd_create("past-the-bytes", MFD_CLOEXEC);
    const bool guarded = empty >= 0 && ::mmap(mapped + mapped_size, page, PROT_READ, MAP_SHARED | MAP_FIXED, empty, 0) != MAP_FAILED;
    if (empty >= 0)
        ::close(empty);
    if (!guarded) {
        ::munmap(mapped, mapped_size + page);
        mapped = nullptr;
        return;
    }
    mapped_size += page;
    contents = bytes;
    contents.resize(mapped_size - page, '\n');
    std::memcpy(mapped, contents.data(), contents.size());
    handle = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (handle >= 0 && ::lseek(handle, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(mapped)), SEEK_SET) < 0) {
        ::close(handle);
        handle = -1;
    }
}

FailingFile::~FailingFile()
{
    if (mapped != nullptr)
        ::munmap(mapped, mapped_size);
}

OneProcessor::OneProcessor()
{
    ::sched_getaffinity(0, sizeof before, &before);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ::sched_setaffinity(0, sizeof one, &one);
}

OneProcessor::~OneProcessor()
{
    ::sched_setaffinity(0, sizeof before, &before);
}

}  // namespace testing_support
