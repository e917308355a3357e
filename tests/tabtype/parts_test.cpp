// The listing in parts on threads gives the bytes of the listing in order: on texts that put
// tabs, line ends, NULs, CRs and Ctrl-Z runs where a chunk begins and ends and before a chunk's
// first LF, on every scan path and for several tab widths.
#include "dos/scan_path.h"
#include "tabtype/tabtype.h"

#include "support/console_capture.h"
#include "support/failing_file.h"
#include "support/process.h"
#include "support/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::first_difference;
using testing_support::visible;

// Threads a listing in parts is given here: more than one, fewer than the most.
constexpr std::size_t part_threads = 3;
constexpr std::size_t chunk = tabtype::chunk_size;

struct Listing {
    std::string out;
    std::size_t parts_shown = 0;
};

class InParts : public ::testing::Test {
protected:
    // No key may pause the listing: standard input has ended.
    static void SetUpTestSuite()
    {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }

    Listing listed(const std::string& text, dos::ScanPath path, std::int16_t width, std::size_t threads)
    {
        workspace.write("t.txt", text);
        tabtype::TabtypeRun run;
        run.line.path = path;
        run.line.tab_width = width;
        run.part_threads = threads;
        tabtype::ListedFile file;
        EXPECT_TRUE(tabtype::listed_open(file, workspace.path("t.txt").c_str(), threads > 0));
        Listing listing;
        listing.out = testing_support::console_output_of([&] { tabtype::list_file(run, file); });
        listing.parts_shown = run.parts_shown;
        return listing;
    }

    testing_support::Workspace workspace;
};

std::vector<dos::ScanPath> every_path()
{
    std::vector<dos::ScanPath> paths{dos::ScanPath::portable};
    for (dos::ScanPath path : {dos::ScanPath::sse2, dos::ScanPath::avx2})
        if (path <= dos::fastest_scan_path() && dos::fastest_scan_path() != dos::ScanPath::portable)
            paths.push_back(path);
    return paths;
}


TEST_F(InParts, ListsAsInOrderWhereChunksBeginAndEnd)
{
    std::string lines;
    for (int i = 0; lines.size() < 3 * chunk + 5000; ++i)
        lines += "word\t" + std::to_string(i) + "\tx\t\tlonger words\tend\n";
    // The text with `what` in place of its bytes from `at` on.
    const auto with = [&](std::size_t at, const std::string& what) {
        return lines.substr(0, at) + what + lines.substr(at + what.size());
    };
    const std::string ctrl_z_run(300, '\x1a');
    struct Case {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"lines of tabs", lines},
        {"a chunk with no LF", with(chunk - 100, std::string(chunk + 300, 'x'))},
        {"a chunk of tabs, wider than a part's room", with(chunk - 10, std::string(chunk + 20, '\t'))},
        {"a NUL before a chunk's first LF", with(2 * chunk + 3, std::string("\0\tgone", 6))},
        {"a NUL at a chunk's end", with(chunk - 1, std::string("\0", 1))},
        {"a NUL after a chunk's first LF", with(chunk + 50, std::string("\n\0\thidden\n", 10))},
        {"a CR LF across a chunk's edge", with(chunk - 1, "\r\n")},
        {"an LF as a chunk's last byte", with(chunk - 1, "\n")},
        {"an LF as a chunk's first byte", with(chunk, "\n")},
        {"a tab across a chunk's edge", with(chunk - 2, "a\tb")},
        {"Ctrl-Z at a chunk's end, then text", with(2 * chunk - 150, ctrl_z_run)},
        {"a chunk all Ctrl-Z, then text", with(chunk, std::string(chunk, '\x1a'))},
        {"a text that is whole chunks", lines.substr(0, 3 * chunk)},
        {"a text that ends without LF", lines.substr(0, 2 * chunk + 77)},
        // The run at the end is filler only where the length is a multiple of 128.
        {"Ctrl-Z filler across a chunk's edge", lines.substr(0, 2 * chunk - 100) + std::string(228, '\x1a')},
        {"Ctrl-Z text across a chunk's edge", lines.substr(0, 2 * chunk - 100) + std::string(229, '\x1a')},
    };
    for (const Case& c : cases) {
        for (std::int16_t width : {1, 8, 20}) {
            const std::string expected = listed(c.text, dos::ScanPath::portable, width, 0).out;
            for (dos::ScanPath path : every_path()) {
                const Listing got = listed(c.text, path, width, part_threads);
                const std::string how = c.name + ", width " + std::to_string(width) + ", path " +
                                        std::to_string(static_cast<int>(path));
                ASSERT_TRUE(got.out == expected) << how << ", " << first_difference(got.out, expected);
                // Every text passes its first chunk, so at least one part comes from a thread.
                EXPECT_GT(got.parts_shown, 0u) << how;
            }
        }
    }
}

// A read that fails in the middle of a line, in parts as in order, shows the bytes before it as
// the listing of a whole file of them would, and leaves the line open for the message's line end.
TEST_F(InParts, ListsAFailedReadAsTheBytesBeforeIt)
{
    std::string text;
    for (int i = 0; text.size() < 3 * chunk; ++i)
        text += "word\t" + std::to_string(i) + "\tx\t\tlonger words\tend\n";
    // Whole pages, so that the failure comes right after the bytes, in the middle of a line.
    text.resize(2 * chunk + 8192);
    text.back() = 'z';
    const std::string expected = listed(text, dos::ScanPath::portable, 8, 0).out;
    for (std::size_t threads : {std::size_t{0}, part_threads}) {
        for (dos::ScanPath path : every_path()) {
            SCOPED_TRACE(std::to_string(threads) + " threads, path " + std::to_string(static_cast<int>(path)));
            testing_support::FailingFile failing(text);
            ASSERT_GE(failing.handle, 0) << "no /proc/self/mem to read";
            ASSERT_EQ(failing.contents, text);
            tabtype::TabtypeRun run;
            run.line.path = path;
            run.part_threads = threads;
            tabtype::ListedFile file;
            ASSERT_TRUE(tabtype::listed_open_handle(file, failing.handle, threads > 0));
            const std::string out = testing_support::console_output_of([&] { tabtype::list_file(run, file); });
            EXPECT_TRUE(tabtype::listed_failed(file));
            EXPECT_FALSE(run.at_line_start);
            EXPECT_EQ(run.parts_shown > 0, threads > 0);
            EXPECT_TRUE(out == expected) << first_difference(out, expected);
        }
    }
}

}  // namespace
