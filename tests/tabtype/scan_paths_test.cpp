// Every scan path of the tab expansion gives the bytes of the byte-by-byte one: on texts that put
// tabs, CRs, NULs and line ends at the edges of the vector blocks, and on the fuzz seeds, for
// several tab widths, in steps of several sizes and with the stop after each line.
#include "dos/scan_path.h"
#include "tabtype/expand.h"

#include "support/process.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::visible;

std::vector<dos::ScanPath> vector_paths()
{
    std::vector<dos::ScanPath> paths;
    for (dos::ScanPath path : {dos::ScanPath::sse2, dos::ScanPath::avx2})
        if (path <= dos::fastest_scan_path() && dos::fastest_scan_path() != dos::ScanPath::portable)
            paths.push_back(path);
    return paths;
}

// The whole text through expand_text, handed over in parts of part_size bytes with room for
// room_bytes of text each time, as the lister hands it over.
std::string expanded(const std::string& text, dos::ScanPath path, std::int16_t width, std::size_t part_size,
                     std::size_t room_bytes, bool stop)
{
    tabtype::LineState state;
    state.path = path;
    state.tab_width = width;
    const volatile std::sig_atomic_t stop_after_line = stop ? 1 : 0;
    std::string shown;
    for (std::size_t at = 0; at < text.size(); at += part_size) {
        std::vector<char> part(text.begin() + static_cast<std::ptrdiff_t>(at),
                               text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), at + part_size)));
        std::size_t size = part.size();
        // Past the part, bytes that would show if they were taken for text.
        part.resize(size + tabtype::read_past_text, '\t');
        std::span<const char> left = std::span(part).first(size);
        while (!left.empty()) {
            std::vector<char> out(tabtype::write_past_text + tabtype::widest_byte * room_bytes);
            tabtype::Expansion done = tabtype::expand_text(state, left, out, stop_after_line);
            shown.append(out.data(), done.written);
            left = left.subspan(done.read);
        }
    }
    return shown;
}

void expect_paths_equal(const std::string& text, const std::string& what)
{
    for (std::int16_t width : {1, 3, 8, 20})
        for (auto [part, room] : {std::pair<std::size_t, std::size_t>{1 << 20, 1 << 20}, {7, 5}, {100, 33}})
            for (bool stop : {false, true}) {
                std::string portable = expanded(text, dos::ScanPath::portable, width, part, room, stop);
                for (dos::ScanPath path : vector_paths())
                    ASSERT_EQ(visible(expanded(text, path, width, part, room, stop)), visible(portable))
                        << what << ", path " << static_cast<int>(path) << ", width " << width << ", parts of "
                        << part << ", room " << room << (stop ? ", stopping after lines" : "");
            }
}

std::string at_offset(std::size_t offset, const std::string& bytes)
{
    return std::string(offset, 'a') + bytes + "bc\n";
}

TEST(ScanPaths, AgreeOnBlockEdges)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    std::string text;
    for (std::size_t offset : {0, 1, 14, 15, 16, 17, 30, 31, 32, 33, 63, 64})
        for (const std::string& bytes : {std::string("\t"), std::string("\r"), std::string("\n"), std::string(1, '\0'),
                                         std::string("\t\t"), std::string("\r\n"), std::string("\0\t", 2)})
            text += at_offset(offset, bytes);
    text += std::string(5000, 'x') + "\t" + std::string(3000, '\t') + "\n";
    // Runs of short words between long stretches, which pass from blocks dense in tabs to sparse
    // ones and back inside one stretch, with a CR or NUL block among them.
    for (const std::string& between : {std::string(150, 'z'), std::string(90, 'z') + "\r" + std::string(40, 'z'),
                                       std::string(20, 'z') + "\n" + std::string(100, 'z')})
        text += "a\tb\tc\td\te\t" + between + "\tf\tg\th\ti\n";
    text += std::string("\0", 1) + std::string(200, 'y') + "\r\n\ttail";
    expect_paths_equal(text, "block edges");
}

TEST(ScanPaths, AgreeOnTheFuzzSeeds)
{
    if (vector_paths().empty())
        GTEST_SKIP() << "no vector path on this processor";
    auto seeds = testing_support::fuzz_seeds();
    for (const auto& [name, bytes] : seeds)
        expect_paths_equal(bytes, name);
    EXPECT_FALSE(seeds.empty());
}

}  // namespace
