// Reading the listed file: chunks of raw bytes and the Ctrl-Z filler rule.
#include "tabtype/source_file.h"

#include "dos/file.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// Reads the next chunk; only called once everything read before has been delivered. A Ctrl-Z
// run at the end of what was read is held back until the bytes after it, or the file's end,
// tell whether it is text. False on a read error, which ends the text.
bool read_chunk(SourceFile& file)
{
    const dos::ReadChunk read = dos::read_ahead_next(file.reading);
    const long n = read.failed ? -1 : static_cast<long>(read.bytes.size());
    file.chunk = read.bytes.data();
    file.next = 0;
    file.limit = 0;
    if (n < 0) {
        file.ended = true;
        file.held_filler = 0;
        return false;
    }
    if (n == 0) {
        file.ended = true;
        if (file.length % record_size != 0)
            file.released_filler = file.held_filler;
        file.held_filler = 0;
        return true;
    }
    std::size_t size = static_cast<std::size_t>(n);
    file.length += size;
    std::size_t run = trailing_ctrl_z(file.chunk, size);
    if (run == size) {
        file.held_filler += size;
        return true;
    }
    file.released_filler = file.held_filler;
    file.held_filler = run;
    file.limit = size - run;
    return true;
}

}  // namespace

std::span<const char> source_text(SourceFile& file)
{
    while (true) {
        if (file.released_filler > 0) {
            std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(file.released_filler, filler_block_size));
            return {filler_block.data(), n};
        }
        if (file.next < file.limit)
            return {file.chunk + file.next, file.limit - file.next};
        if (file.ended)
            return {};
        read_chunk(file);
    }
}

void source_consume(SourceFile& file, std::size_t n)
{
    if (file.released_filler > 0)
        file.released_filler -= n;
    else
        file.next += n;
}

bool source_open(SourceFile& file, const char* path)
{
    file = SourceFile{};
    file.fd = dos::file_open_read(path);
    if (file.fd == dos::no_handle)
        return false;
    if (!dos::read_ahead_open(file.reading, file.fd, chunk_size, 0, read_slack) || !read_chunk(file)) {
        source_close(file);
        return false;
    }
    return true;
}

void source_close(SourceFile& file)
{
    dos::read_ahead_close(file.reading);
    dos::file_close(file.fd);
    file.fd = dos::no_handle;
}

}  // namespace tabtype
