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
#include <utility>
#include <vector>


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

// Held chunks: a program that holds several at once gets every byte in order, each chunk's
// bytes unchanged while it is held though the others' room in front and slack after are
// written, and the end or a failure once the bytes are all held.
constexpr std::size_t most_held = 4;
constexpr dos::ReaderShape holding_shape{chunk, 7, 5, most_held};

// The bytes of every chunk, holding up to most_held at once and giving back the oldest when
// that many are held; the first is the one the opening read.
std::string hold_all(dos::FileReader& reader)
{
    std::vector<std::pair<std::span<char>, std::string>> held;  // each chunk, and its bytes when handed out
    held.emplace_back(dos::reader_bytes(reader), std::string(dos::reader_bytes(reader).data(), reader.filled));
    std::string bytes;
    for (;;) {
        if (held.size() == most_held || (reader.ended && !held.empty())) {
            EXPECT_EQ(std::string(held.front().first.data(), held.front().first.size()), held.front().second);
            bytes += held.front().second;
            held.erase(held.begin());
            dos::reader_give_back(reader);
            continue;
        }
        if (reader.ended)
            return bytes;
        const std::span<char> chunk_held = dos::reader_hold_next(reader);
        if (chunk_held.empty())
            continue;
        EXPECT_LE(chunk_held.size(), chunk);
        held.emplace_back(chunk_held, std::string(chunk_held.data(), chunk_held.size()));
        std::fill(chunk_held.data() - holding_shape.carry, chunk_held.data(), '#');
        std::fill(chunk_held.data() + chunk_held.size(), chunk_held.data() + chunk_held.size() + holding_shape.slack, '#');
    }
}

TEST(HeldChunks, GiveTheWholeFileInOrder)
{
    for (std::size_t size : {chunk + 1, 3 * chunk, 40 * chunk + 999}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        testing_support::Workspace workspace;
        const std::string contents = pattern(size);
        workspace.write("file", contents);
        dos::FileReader reader;
        ASSERT_TRUE(dos::reader_open(reader, workspace.path("file").c_str(), holding_shape));
        if (!dos::reader_reads_ahead(reader))
            GTEST_SKIP() << "one processor: the file is not read ahead";
        EXPECT_EQ(hold_all(reader), contents);
        EXPECT_TRUE(reader.ended);
        EXPECT_FALSE(reader.failed);
        EXPECT_TRUE(dos::reader_hold_next(reader).empty());
    }
}

TEST(HeldChunks, EndAsAFailureWhenALaterReadFails)
{
    testing_support::FailingFile file(pattern(3 * 4096));
    ASSERT_GE(file.handle, 0) << "no /proc/self/mem to read";
    dos::FileReader reader;
    ASSERT_TRUE(dos::reader_open_handle(reader, file.handle, holding_shape));
    if (!dos::reader_reads_ahead(reader))
        GTEST_SKIP() << "one processor: the file is not read ahead";
    EXPECT_EQ(hold_all(reader), file.contents);
    EXPECT_TRUE(reader.failed);
    EXPECT_TRUE(dos::reader_hold_next(reader).empty());
    EXPECT_TRUE(reader.failed);
}

TEST(HeldChunks, AreNotHadFromAPipe)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "first", 5), 5);
    ::close(ends[1]);
    dos::FileReader reader;
    ASSERT_TRUE(dos::reader_open_handle(reader, ends[0], holding_shape));
    EXPECT_FALSE(dos::reader_reads_ahead(reader));
    EXPECT_TRUE(dos::reader_hold_next(reader).empty());
    EXPECT_FALSE(reader.ended);  // still to be read the usual way
    EXPECT_EQ(std::string(reader.data, reader.filled), "first");
}

}  // namespace
