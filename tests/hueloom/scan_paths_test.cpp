// The listing rendered a read at a time on each vector path, in order and in parts on threads,
// gives the bytes that rendering the file piece by piece gives, on the screen and on the printer
// copy, with and without mono mode: on texts that put markup, CRs, NULs and piece ends where a
// piece, a block or a read ends, and on the fuzz seeds.
#include "dos/printer.h"
#include "dos/scan_path.h"
#include "hueloom/hueloom.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"

#include "support/console_capture.h"
#include "support/failing_file.h"
#include "support/process.h"
#include "support/workspace.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::first_difference;
using testing_support::visible;

std::vector<dos::ScanPath> vector_paths()
{
    std::vector<dos::ScanPath> paths;
    for (dos::ScanPath path : {dos::ScanPath::sse2, dos::ScanPath::avx2, dos::ScanPath::avx512})
        if (path <= dos::fastest_scan_path() && dos::fastest_scan_path() != dos::ScanPath::portable)
            paths.push_back(path);
    return paths;
}


struct Listed {
    std::string screen;
    std::string printer;
};

// Threads a listing in parts is given here: more than one, fewer than the most.
constexpr std::size_t part_threads = 3;

class ScanPaths : public ::testing::Test {
protected:
    // The listing of text on one path, in parts on threads or in order; the printer copy goes to
    // a file.
    Listed listed(const std::string& text, dos::ScanPath path, bool printer_copy, bool mono, std::size_t threads = 0)
    {
        workspace.write("t.txt", text);
        hueloom::HueloomRun run;
        run.scan_path = path;
        run.mono_mode = mono;
        run.part_threads = threads;
        const std::string printer_file = workspace.path("prn.out");
        ::unlink(printer_file.c_str());
        if (printer_copy) {
            ::setenv("LPT1", printer_file.c_str(), 1);
            EXPECT_TRUE(dos::printer_open(run.printer_stream, "lpt1:"));
            run.printer_copy = true;
        }
        hueloom::ListedFile input;
        EXPECT_TRUE(hueloom::listed_open(input, workspace.path("t.txt").c_str(), threads > 0));
        std::string screen = testing_support::console_output_of([&] {
            hueloom::list_file(run, input);
            hueloom::screen_flush(run);
        });
        EXPECT_TRUE(hueloom::finish_printer(run));
        return Listed{screen, printer_copy ? testing_support::read_file(printer_file) : std::string()};
    }

    // Each listing of text on a vector path, in order (0 threads) or in parts, as `threads`
    // lists, against the listing on `reference` in order, in every mode.
    void expect_same_as(const std::string& text, const std::string& what, dos::ScanPath reference,
                        std::initializer_list<std::size_t> threads)
    {
        for (bool printer_copy : {false, true})
            for (bool mono : {false, true}) {
                Listed expected = listed(text, reference, printer_copy, mono);
                for (dos::ScanPath path : vector_paths())
                    for (std::size_t count : threads) {
                        if (count > 0 && text.size() <= hueloom::ListedFile::chunk_size)
                            continue;  // a text of one chunk is never listed in parts
                        Listed got = listed(text, path, printer_copy, mono, count);
                        std::string how = what + ", path " + std::to_string(static_cast<int>(path)) +
                                          (count > 0 ? ", in parts" : "") + (printer_copy ? ", printer copy" : "") +
                                          (mono ? ", mono" : "");
                        ASSERT_TRUE(got.screen == expected.screen) << how << ", " << first_difference(got.screen, expected.screen);
                        ASSERT_TRUE(got.printer == expected.printer) << how << ", printer copy " << first_difference(got.printer, expected.printer);
                    }
            }
    }

    // Every vector path, in order and in parts, against the listing by pieces.
    void expect_paths_equal(const std::string& text, const std::string& what)
    {
        expect_same_as(text, what, dos::ScanPath::portable, {0, part_threads});
    }

    // The listing in parts on each vector path, against the listing in order on the fastest
    // (which the texts above show to be the listing by pieces).
    void expect_parts_equal(const std::string& text, const std::string& what)
    {
        expect_same_as(text, what, vector_paths().back(), {part_threads});
    }

    testing_support::Workspace workspace;
};

std::string xs(std::size_t n)
{
    return std::string(n, 'x');
}

TEST_F(ScanPaths, AgreeWherePiecesAndBlocksEnd)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    const std::vector<std::string> endings = {
        "\\r", "\\", "\\\\", "\\\n", "\\\r\n", "\\\r", "\\\ry", "\\\x1a", std::string("\\\0", 2), "\r\n",
        "\r", "\ry", std::string("\0", 1), std::string("\0z", 2), "\x8d", "\\m\\r", "\n", "\x1b[7m",
    };
    for (std::size_t before : {0, 1, 15, 16, 31, 32, 157, 158, 159, 160, 317, 318}) {
        for (const std::string& ending : endings) {
            for (const std::string& after : {std::string("after\n"), std::string(), std::string("\x1a" "hidden")})
                expect_paths_equal(xs(before) + ending + after, std::to_string(before) + " x, then " + visible(ending));
        }
    }
}

TEST_F(ScanPaths, AgreeWherePiecesEndBetweenMarkups)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    // Lines of many pieces with a markup every `gap` bytes, so that pieces end at every place
    // beside a markup and in a block, in plain text longer than a block, over many blocks.
    for (std::size_t gap : {2, 3, 4, 7, 9, 31, 63, 64, 65, 66, 130, 200}) {
        for (const std::string line_end : {"\n", "\r\n"}) {
            std::string text;
            for (std::size_t line = 0; line < 40; ++line) {
                for (std::size_t i = 0; i < 100 + 23 * line; ++i)
                    text += i % gap == 0 ? std::string("\\b") : std::string(1, static_cast<char>('a' + i % 26));
                text += line_end;
            }
            expect_paths_equal(text, "a markup every " + std::to_string(gap) + " bytes, lines ending " + visible(line_end));
        }
    }
}

TEST_F(ScanPaths, AgreeOnEveryByteValue)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    // Each byte on its own and after a backslash, at each place in a block, so that a byte
    // taken for one that matters, or one missed, shows as a difference. Ctrl-Z ends the text.
    std::string values;
    for (int b = 1; b < 256; ++b)
        if (b != 0x1A)
            values += std::string(1, static_cast<char>(b)) + "\\" + static_cast<char>(b) + "y";
    for (std::size_t before : {0, 1, 2, 3, 17, 31, 63})
        expect_paths_equal(xs(before) + values + std::string(1, '\0') + "z\x1a",
                           "every byte value after " + std::to_string(before) + " x");
}

TEST_F(ScanPaths, AgreeAcrossReads)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    // The file is read 64 KiB at a time; these put the ending's bytes across that edge, after
    // 158 characters of a piece, where a CR LF taken for two characters would end the piece.
    const std::size_t read = hueloom::ListedFile::chunk_size;
    for (const std::string& ending : {std::string("\\\r\n"), std::string("\r\n"), std::string("\\r"), std::string("\\\r")})
        for (std::size_t back = 0; back <= ending.size(); ++back)
            expect_paths_equal(std::string(read - back - 158, '\n') + xs(158) + ending + "y\\gz\n",
                               "across a read, " + visible(ending) + " " + std::to_string(back) + " bytes before its end");
    std::string markup;
    for (int i = 0; markup.size() < 3 * read; ++i)
        markup += "w\\" + std::string(1, "rgbponqm\\"[i % 9]) + (i % 37 == 0 ? "\r\n" : " ");
    expect_paths_equal(markup, "markup over several reads");
}

// Texts of several chunks, which a listing in parts takes a chunk at a time from the byte after
// its first LF: what lies at a chunk's edges and before its first LF, a chunk with no LF, the
// mode turned to mono after later parts were handed out, the text's end in any part.
TEST_F(ScanPaths, AgreeWhereTheListingIsInParts)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    const std::size_t read = hueloom::ListedFile::chunk_size;
    std::string lines;
    for (int i = 0; lines.size() < 3 * read + 5000; ++i)
        lines += "\\rred \\b" + std::to_string(i) + " plain text\\g and\\o more\n";
    // The text with `what` in place of its bytes from `at` on.
    const auto with = [&](std::size_t at, const std::string& what) { return lines.substr(0, at) + what + lines.substr(at + what.size()); };
    struct Case {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"lines of markup", lines},
        {"a chunk with no LF", with(read - 100, std::string(read + 300, 'x'))},
        {"mono from the fourth chunk", with(3 * read + 10, "\\m")},
        {"mono at the first chunk's end", with(read - 1, "\\m")},
        {"Ctrl-Z before a chunk's first LF", with(2 * read + 1, "\x1a")},
        {"Ctrl-Z after a chunk's first LF", with(2 * read + 100, "\x1a")},
        {"a NUL after a chunk's first LF", with(read + 20, std::string("\n\0 hidden\\r\n", 13))},
        {"a text that is whole chunks", lines.substr(0, 3 * read)},
        {"a text that ends in a backslash", lines.substr(0, 3 * read - 1) + "\\"},
        {"a text that ends in a CR", lines.substr(0, 2 * read + 7) + "\r"},
    };
    // Each split by the edge of the second chunk.
    for (const auto& [edge, back] : std::vector<std::pair<std::string, std::size_t>>{
             {"\\r", 1}, {"\r\n", 1}, {"\\\r\n", 1}, {"\\\r\n", 2}, {"\n\n", 1}})
        cases.push_back({"chunk edge " + std::to_string(back) + " bytes into " + visible(edge), with(2 * read - back, edge)});
    for (const Case& c : cases)
        expect_parts_equal(c.text, c.name);
}

TEST_F(ScanPaths, AgreeOnTheFuzzSeeds)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    auto seeds = testing_support::fuzz_seeds();
    for (const auto& [name, bytes] : seeds)
        expect_paths_equal(bytes, name);
    EXPECT_FALSE(seeds.empty());
}

// A read that fails ends the listing on every path, with the failure known, after exactly what
// the bytes before it give as a whole file: the line it cuts is shown, and ended, up to the cut;
// on two processors (the second thread reading from the second chunk on), in parts, and on one.
TEST(FailedRead, EndsEveryPathAsTheBytesBeforeItWould)
{
    std::string text;
    for (int i = 0; text.size() < 2 * hueloom::ListedFile::chunk_size + 9000; ++i)
        text += "\\rline\\b " + std::to_string(i) + " \\gof\r\nwords\\n and more\n";
    // Whole pages, so that the failure comes right after the bytes, in the middle of a line.
    text.resize(2 * hueloom::ListedFile::chunk_size + 8192);
    text.back() = 'z';
    testing_support::Workspace workspace;
    struct Way {
        const char* name;
        bool one_processor;
        std::size_t threads;
    };
    for (const Way& way : {Way{"two processors", false, 0}, Way{"in parts", false, part_threads}, Way{"one processor", true, 0}}) {
        const bool one_processor = way.one_processor;
        for (dos::ScanPath path : [] {
                 std::vector<dos::ScanPath> paths = vector_paths();
                 paths.push_back(dos::ScanPath::portable);
                 return paths;
             }()) {
            SCOPED_TRACE(std::string(way.name) + ", path " + std::to_string(static_cast<int>(path)));
            testing_support::FailingFile failing(text);
            ASSERT_GE(failing.handle, 0) << "no /proc/self/mem to read";
            workspace.write("whole.txt", failing.contents);
            hueloom::HueloomRun whole_run;
            whole_run.scan_path = path;
            hueloom::ListedFile whole;
            ASSERT_TRUE(hueloom::listed_open(whole, workspace.path("whole.txt").c_str()));
            const std::string expected = testing_support::console_output_of([&] {
                hueloom::list_file(whole_run, whole);
                hueloom::screen_flush(whole_run);
            });
            ASSERT_FALSE(hueloom::listed_failed(whole));

            std::optional<testing_support::OneProcessor> pinned;
            if (one_processor)
                pinned.emplace();
            hueloom::HueloomRun run;
            run.scan_path = path;
            run.part_threads = way.threads;
            hueloom::ListedFile file;
            ASSERT_TRUE(dos::reader_open_handle(file.reader, failing.handle, hueloom::reader_shape(way.threads > 0)));
            const std::string listed = testing_support::console_output_of([&] {
                hueloom::list_file(run, file);
                hueloom::screen_flush(run);
            });
            EXPECT_TRUE(hueloom::listed_failed(file));
            EXPECT_TRUE(listed == expected) << listed.size() << " bytes listed, " << expected.size() << " expected";
        }
    }
}

}  // namespace
