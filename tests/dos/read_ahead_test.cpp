// The reader: a regular file arrives whole and in order however its length falls against the
// chunks and the ring, the bytes not taken carried in front of the next chunk, with the room
// before and after each chunk the program's own; a pipe is read only when a chunk is asked for;
// a read that fails, at the first chunk or at a later one, on the second thread or without it,
// ends the reading as a failure and not as the file's end.
#include "dos/read_ahead.h"

#include "support/failing_file.h"
#include "support/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>


namespace {

constexpr std::size_t chunk = 1000;
constexpr dos::ReaderShape shape{chunk, 7, 5};

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return bytes;
}

struct Read {
    std::string bytes;
    std::size_t chunks = 0;  // reads that gave bytes, the first included
};

// Every byte until the reading ends, taking all but `keep` of each chunk's bytes, so that the
// rest is carried to the next. What is taken and the slack after the chunk are scribbled over
// before the next read, as a program may.
Read read_all(dos::FileReader& reader, std::size_t keep = 0)
{
    Read read;
    read.chunks = reader.filled > 0 ? 1 : 0;
    for (;;) {
        std::span<char> bytes = dos::reader_bytes(reader);
        const std::size_t taken = bytes.size() > keep ? bytes.size() - keep : 0;
        read.bytes.append(bytes.data(), taken);
        const std::string carried(bytes.data() + taken, bytes.size() - taken);
        dos::reader_consume(reader, taken);
        std::fill(reader.data, bytes.data() + taken, '#');
        std::fill(bytes.data() + bytes.size(), bytes.data() + bytes.size() + shape.slack, '#');
        if (!dos::reader_read_on(reader)) {
            read.bytes.append(reader.data + reader.next, reader.filled - reader.next);
            return read;
        }
        ++read.chunks;
        EXPECT_EQ(std::string(reader.data, carried.size()), carried);
        EXPECT_LE(reader.filled - carried.size(), chunk);
        EXPECT_GE(reader.room, reader.filled + shape.slack);
    }
}

struct FileLength {
    const char* name;
    std::size_t size;
    std::size_t keep;  // bytes of each chunk left for the next
};

class ReaderOfAFile : public testing::TestWithParam<FileLength> {};

TEST_P(ReaderOfAFile, GivesTheWholeFileInOrder)
{
    testing_support::Workspace workspace;
    const std::string contents = pattern(GetParam().size);
    workspace.write("file", contents);
    dos::FileReader reader;
    ASSERT_TRUE(dos::reader_open(reader, workspace.path("file").c_str(), shape));
    const Read read = read_all(reader, GetParam().keep);
    EXPECT_EQ(read.bytes, contents);
    if (GetParam().keep == 0) {
        EXPECT_EQ(read.chunks, (contents.size() + chunk - 1) / chunk);
    }
    EXPECT_TRUE(reader.ended);
    EXPECT_FALSE(reader.failed);
    // The end stays the end.
    EXPECT_FALSE(dos::reader_read_on(reader));
    EXPECT_FALSE(reader.failed);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReaderOfAFile,
                         testing::Values(FileLength{"Empty", 0, 0}, FileLength{"OneByte", 1, 0},
                                         FileLength{"OneShortOfAChunk", chunk - 1, 0},
                                         FileLength{"OneChunk", chunk, 0},
                                         FileLength{"MoreThanTheRing", 4 * chunk + 17, 0},
                                         FileLength{"ManyTimesTheRing", 37 * chunk + 1, 0},
                                         FileLength{"CarryingABytePerChunk", 9 * chunk + 3, 1},
                                         FileLength{"CarryingAllTheRoom", 9 * chunk + 3, shape.carry}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, EndsWithChunksStillAhead)
{
    testing_support::Workspace workspace;
    workspace.write("file", pattern(50 * chunk));
    dos::FileReader reader;
    ASSERT_TRUE(dos::reader_open(reader, workspace.path("file").c_str(), shape));
    dos::reader_consume(reader, reader.filled);
    ASSERT_TRUE(dos::reader_read_on(reader));
    EXPECT_EQ(reader.filled, chunk);
    // The end of the reader waits for the thread and gives back the ring; the sanitizers tell if
    // it does not.
}

TEST(Reader, TakesNothingFromAPipeBeforeItIsAsked)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "first", 5), 5);
    {
        // The opening reads the first chunk, and nothing after it.
        dos::FileReader reader;
        ASSERT_TRUE(dos::reader_open_handle(reader, ::dup(ends[0]), shape));
        EXPECT_EQ(std::string(reader.data, reader.filled), "first");
        ASSERT_EQ(::write(ends[1], "second", 6), 6);
        ::usleep(20000);
    }
    // Not waited for: what was taken is simply not there.
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    char left[8] = {};
    EXPECT_EQ(::read(ends[0], left, sizeof left), 6);
    EXPECT_STREQ(left, "second");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(Reader, RefusesAFileWhoseFirstReadFails)
{
    testing_support::Workspace workspace;
    dos::FileReader reader;
    // A directory opens, and cannot be read.
    EXPECT_FALSE(dos::reader_open(reader, workspace.dir.c_str(), shape));
    EXPECT_TRUE(reader.failed);
}

void expect_failure_after_the_bytes(dos::FileReader& reader, const std::string& contents)
{
    const Read read = read_all(reader);
    EXPECT_EQ(read.bytes, contents);
    EXPECT_TRUE(reader.ended);
    EXPECT_TRUE(reader.failed);
    // A failure stays one, and nothing more is read.
    EXPECT_FALSE(dos::reader_read_on(reader));
    EXPECT_TRUE(reader.failed);
}

TEST(Reader, EndsAsAFailureWhenALaterReadFails)
{
    testing_support::FailingFile file(pattern(3 * 4096));
    ASSERT_GE(file.handle, 0) << "no /proc/self/mem to read";
    dos::FileReader reader;
    ASSERT_TRUE(dos::reader_open_handle(reader, file.handle, shape));
    EXPECT_EQ(reader.filled, chunk);
    expect_failure_after_the_bytes(reader, file.contents);
}

TEST(Reader, EndsAsAFailureWhenALaterReadFailsOnOneProcessor)
{
    testing_support::FailingFile file(pattern(3 * 4096));
    ASSERT_GE(file.handle, 0) << "no /proc/self/mem to read";
    testing_support::OneProcessor pinned;
    dos::FileReader reader;
    ASSERT_TRUE(dos::reader_open_handle(reader, file.handle, shape));
    expect_failure_after_the_bytes(reader, file.contents);
}

}  // namespace
