// Reading ahead: a regular file arrives whole and in order however its length falls against the
// chunks and the ring, with the room before and after each chunk the program's own; a pipe is
// read only when a chunk is asked for.
#include "dos/file.h"
#include "dos/read_ahead.h"

#include "support/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr std::size_t chunk = 1000;
constexpr std::size_t head = 7;
constexpr std::size_t tail = 5;

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return bytes;
}

// Every chunk until the end, joined; each is scribbled over, head and tail included, before the
// next is asked for, as a program may.
std::string read_all(dos::ReadAhead& reading, std::size_t& chunks)
{
    std::string joined;
    chunks = 0;
    for (;;) {
        dos::ReadChunk read = dos::read_ahead_next(reading);
        EXPECT_FALSE(read.failed);
        if (read.bytes.empty())
            return joined;
        EXPECT_LE(read.bytes.size(), chunk);
        joined.append(read.bytes.data(), read.bytes.size());
        std::fill(read.bytes.data() - head, read.bytes.data() + read.bytes.size() + tail, '#');
        ++chunks;
    }
}

struct FileLength {
    const char* name;
    std::size_t size;
};

class ReadAheadOfAFile : public testing::TestWithParam<FileLength> {};

TEST_P(ReadAheadOfAFile, GivesTheWholeFileInOrder)
{
    testing_support::Workspace workspace;
    const std::string contents = pattern(GetParam().size);
    workspace.write("file", contents);
    int handle = dos::file_open_read(workspace.path("file").c_str());
    ASSERT_NE(handle, dos::no_handle);
    dos::ReadAhead reading;
    ASSERT_TRUE(dos::read_ahead_open(reading, handle, chunk, head, tail));
    std::size_t chunks = 0;
    EXPECT_EQ(read_all(reading, chunks), contents);
    EXPECT_EQ(chunks, (contents.size() + chunk - 1) / chunk);
    // The end stays the end.
    EXPECT_TRUE(dos::read_ahead_next(reading).bytes.empty());
    dos::read_ahead_close(reading);
    dos::file_close(handle);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReadAheadOfAFile,
                         testing::Values(FileLength{"Empty", 0}, FileLength{"OneByte", 1},
                                         FileLength{"OneShortOfAChunk", chunk - 1},
                                         FileLength{"OneChunk", chunk},
                                         FileLength{"MoreThanTheRing", 4 * chunk + 17},
                                         FileLength{"ManyTimesTheRing", 37 * chunk + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadAhead, StopsWithChunksStillAhead)
{
    testing_support::Workspace workspace;
    workspace.write("file", pattern(50 * chunk));
    int handle = dos::file_open_read(workspace.path("file").c_str());
    dos::ReadAhead reading;
    ASSERT_TRUE(dos::read_ahead_open(reading, handle, chunk, head, tail));
    EXPECT_EQ(dos::read_ahead_next(reading).bytes.size(), chunk);
    dos::read_ahead_close(reading);
    dos::read_ahead_close(reading);  // a second close does nothing
    dos::file_close(handle);
}

TEST(ReadAhead, TakesNothingFromAPipeBeforeItIsAsked)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "first", 5), 5);
    dos::ReadAhead reading;
    ASSERT_TRUE(dos::read_ahead_open(reading, ends[0], chunk, head, tail));
    ::usleep(20000);
    dos::read_ahead_close(reading);
    // Not waited for: what was taken is simply not there.
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    char left[8] = {};
    EXPECT_EQ(::read(ends[0], left, sizeof left), 5);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, 0), 0);
    EXPECT_STREQ(left, "first");

    ASSERT_EQ(::write(ends[1], "second", 6), 6);
    ::close(ends[1]);
    ASSERT_TRUE(dos::read_ahead_open(reading, ends[0], chunk, head, tail));
    std::size_t chunks = 0;
    EXPECT_EQ(read_all(reading, chunks), "second");
    dos::read_ahead_close(reading);
    ::close(ends[0]);
}

TEST(ReadAhead, ReportsAFailedRead)
{
    testing_support::Workspace workspace;
    int handle = dos::file_open_read(workspace.dir.c_str());  // a directory opens, and cannot be read
    ASSERT_NE(handle, dos::no_handle);
    dos::ReadAhead reading;
    ASSERT_TRUE(dos::read_ahead_open(reading, handle, chunk, head, tail));
    dos::ReadChunk read = dos::read_ahead_next(reading);
    EXPECT_TRUE(read.failed);
    EXPECT_TRUE(read.bytes.empty());
    dos::read_ahead_close(reading);
    dos::file_close(handle);
}

}  // namespace
