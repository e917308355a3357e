// A listing that a key stops before a read that failed: the failure was never reached, in parts
// as in order. The keys are standard input, which nothing in this process reads before (the
// layer's reader of it is read once, so this binary holds this test alone).
#include "tabtype/tabtype.h"

#include "support/console_capture.h"
#include "support/failing_file.h"
#include "support/workspace.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t chunk = tabtype::chunk_size;

struct Stopped {
    std::string out;
    bool failed = false;
};

void keys_are(const testing_support::Workspace& workspace, const std::string& keys)
{
    workspace.write("keys", keys);
    const int in = ::open(workspace.path("keys").c_str(), O_RDONLY);
    EXPECT_GE(in, 0);
    ::dup2(in, STDIN_FILENO);
    ::close(in);
}

Stopped listed(tabtype::ListedFile& file, std::size_t threads)
{
    tabtype::TabtypeRun run;
    run.part_threads = threads;
    Stopped stopped;
    stopped.out = testing_support::console_output_of([&] { tabtype::list_file(run, file); });
    stopped.failed = tabtype::listed_failed(file);
    return stopped;
}

// The text, whose reading fails after its bytes, listed with the keys as standard input.
Stopped listed_failing(const testing_support::Workspace& workspace, const std::string& keys, const std::string& text,
                       std::size_t threads)
{
    keys_are(workspace, keys);
    testing_support::FailingFile failing(text);
    EXPECT_GE(failing.handle, 0) << "no /proc/self/mem to read";
    EXPECT_EQ(failing.contents, text);
    tabtype::ListedFile file;
    EXPECT_TRUE(tabtype::listed_open_handle(file, failing.handle, threads > 0));
    return listed(file, threads);
}

TEST(StoppedListing, ByAKeyBeforeAFailedReadMeetsNoFailure)
{
    std::string text;
    for (int i = 0; text.size() < 3 * chunk; ++i)
        text += "word\t" + std::to_string(i) + "\tx\t\tlonger words\tend\n";
    // Whole pages: the read after them fails, in the chunk that begins at 2 * chunk, whose bytes
    // before the failure a part's thread has read.
    text.resize(2 * chunk + 8192);
    // Each line up to the stop is paused after and resumed by a pair of keys; after the next,
    // which lies in that last chunk, Escape stops the listing.
    const std::size_t stop_at = text.find('\n', 2 * chunk + 4096);
    const std::size_t lines_before = static_cast<std::size_t>(std::count(text.begin(), text.begin() + stop_at, '\n'));
    std::string keys;
    for (std::size_t line = 0; line < lines_before; ++line)
        keys += "ab";
    keys += '\x1b';
    testing_support::Workspace workspace;
    const Stopped in_order = listed_failing(workspace, keys, text, 0);
    const Stopped in_parts = listed_failing(workspace, keys, text, 3);
    // Last, as the keys then end: the lines up to the stop, a file of their own listed whole.
    keys_are(workspace, "");
    workspace.write("t.txt", text.substr(0, stop_at + 1));
    tabtype::ListedFile whole;
    ASSERT_TRUE(tabtype::listed_open(whole, workspace.path("t.txt").c_str()));
    const std::string expected = listed(whole, 0).out;
    EXPECT_FALSE(in_order.failed);
    EXPECT_TRUE(in_order.out == expected) << in_order.out.size() << " bytes, " << expected.size() << " expected";
    EXPECT_FALSE(in_parts.failed);
    EXPECT_TRUE(in_parts.out == expected) << in_parts.out.size() << " bytes, " << expected.size() << " expected";
}

}  // namespace
