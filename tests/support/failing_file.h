// A file whose reading fails part of the way, for the readers' tests: bytes held in this
// process's memory and read through /proc/self/mem, which the reader takes for a regular file;
// the read after them fails with EIO, at the page that follows them, which maps an empty file
// and so can neither be read nor taken by a later mapping.
#pragma once

#include <sched.h>
#include <string>

namespace testing_support {

struct FailingFile {
    std::string contents;  // whole pages of the bytes given, padded with LFs
    int handle = -1;  // read from the first byte, for a reader to take over; -1 when not made

    explicit FailingFile(const std::string& bytes);
    ~FailingFile();
    FailingFile(const FailingFile&) = delete;
    FailingFile& operator=(const FailingFile&) = delete;

private:
    char* mapped = nullptr;
    std::size_t mapped_size = 0;
};

// While it lives, this thread may use the first processor it could use before, and no other:
// the reader then reads when asked, without its thread.
struct OneProcessor {
    cpu_set_t before;
    OneProcessor();
    ~OneProcessor();
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
};

}  // namespace testing_support
