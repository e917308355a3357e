// A program run under strace with an I/O error (EIO) injected at one read of a file, for each of
// the file's reads in turn, on every processor the test may use or pinned to a few.
#pragma once

#include "support/process.h"

#include <string>
#include <vector>

namespace testing_support {

struct FailedRead {
    unsigned read;  // the read that failed, counted from 1 in each thread
    RunResult result;
};

// strace counts each thread's reads on its own, so the k-th read (read or pread) fails in every
// thread that makes k reads of the file: read 1 is the one made at the opening, and with a second
// thread reading ahead the later ones are that thread's; listed in parts, each part's thread reads
// the parts it takes. processors: the first so many the test may use, or 0 for all of them. Fails
// the test when the file is read fewer than twice in a thread, which would leave nothing past the
// first read to fail.
std::vector<FailedRead> runs_with_each_read_failing(const std::string& program, const RunOptions& options,
                                                    const std::string& file, unsigned processors);

}  // namespace testing_support
