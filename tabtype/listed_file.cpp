// Reading the listed file: the reader's chunks, and the Ctrl-Z filler rule.
#include "tabtype/listed_file.h"

#include <algorithm>
#include <array>

namespace tabtype {
namespace {

constexpr char ctrl_z = 0x1A;
constexpr std::uint64_t record_size = 128;

// Released filler is delivered from here, so a long run of Ctrl-Z costs no memory.
constexpr std::size_t filler_block_size = 4096;
static_assert(filler_block_size <= chunk_size);
const std::array<char, filler_block_size + read_slack> filler_block = [] {
    std::array<char, filler_block_size + read_slack> block{};
    block.fill(ctrl_z);
    return block;
}();

std::size_t trailing_ctrl_z(const char* bytes, std::size_t size)
{
    std::size_t run = 0;
    while (run < size && bytes[size - 1 - run] == ctrl_z)
        ++run;
    return run;
}

// Takes in size bytes read (none: the file's end, or a failed read) and gives how many of them
// are text now. A Ctrl-Z run at the end of what was read is held back until the bytes after it,
// or the file's end, tell whether it is text; a failed read ends the text with nothing more
// released.
std::size_t take_bytes(ListedFile& file, const char* bytes, std::size_t size, bool failed)
{
    if (size == 0) {
        if (!failed && file.length % record_size != 0)
            file.released_filler = file.held_filler;
        file.held_filler = 0;
        return 0;
    }
    file.length += size;
    const std::size_t run = trailing_ctrl_z(bytes, size);
    if (run == size) {
        file.held_filler += size;
        return 0;
    }
    file.released_filler = file.held_filler;
    file.held_filler = run;
    return size - run;
}

// Takes in what the last read gave.
void take_chunk(ListedFile& file)
{
    dos::FileReader& reader = file.reader;
    file.limit = reader.next + take_bytes(file, reader.data + reader.next, reader.filled - reader.next, reader.failed);
}

// Reads the next chunk; only called once everything before the held run has been delivered.
void read_chunk(ListedFile& file)
{
    dos::reader_consume(file.reader, file.reader.filled - file.reader.next);
    dos::reader_read_on(file.reader);
    take_chunk(file);
}

}  // namespace

std::span<const char> listed_text(ListedFile& file)
{
    dos::FileReader& reader = file.reader;
    while (true) {
        if (file.released_filler > 0)
            return listed_filler(file);
        if (reader.next < file.limit)
            return {reader.data + reader.next, file.limit - reader.next};
        if (reader.ended)
            return {};
        read_chunk(file);
    }
}

void listed_consume(ListedFile& file, std::size_t n)
{
    if (file.released_filler > 0)
        file.released_filler -= n;
    else
        dos::reader_consume(file.reader, n);
}

bool listed_open(ListedFile& file, const char* path, bool in_parts)
{
    const int handle = dos::file_open_read(path);
    return handle != dos::no_handle && listed_open_handle(file, handle, in_parts);
}

bool listed_open_handle(ListedFile& file, int handle, bool in_parts)
{
    const dos::ReaderShape shape{chunk_size, 0, read_slack, in_parts};
    if (!dos::reader_open_handle(file.reader, handle, shape))
        return false;
    take_chunk(file);
    return true;
}

std::size_t text_in_chunk(std::span<const char> chunk)
{
    return chunk.size() - trailing_ctrl_z(chunk.data(), chunk.size());
}

std::size_t listed_take_part(ListedFile& file, std::span<const char> chunk)
{
    return take_bytes(file, chunk.data(), chunk.size(), false);
}

void listed_end_parts(ListedFile& file)
{
    take_bytes(file, nullptr, 0, file.reader.failed);
}

std::span<const char> listed_filler(ListedFile& file)
{
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.released_filler, filler_block_size));
    return {filler_block.data(), n};
}

}  // namespace tabtype
