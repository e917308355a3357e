// The listed file as a DOS text stream.
#include "hueloom/text_input.h"

#include "dos/file.h"

#include <cstring>

namespace hueloom {
namespace {

constexpr char ctrl_z = 0x1A;

// Turns the raw bytes from `from` to the end of the filled part into text: the file ends at a
// Ctrl-Z, and CR LF becomes LF. A CR at the end waits for the next read, unless the file ended.
void translate(InputStream& input, std::size_t from)
{
    char* bytes = input.data;
    if (void* z = std::memchr(bytes + from, ctrl_z, input.filled - from)) {
        input.filled = static_cast<std::size_t>(static_cast<char*>(z) - bytes);
        input.ended = true;
    }
    void* first_cr = std::memchr(bytes + from, '\r', input.filled - from);
    if (first_cr == nullptr)
        return;
    std::size_t out = static_cast<std::size_t>(static_cast<char*>(first_cr) - bytes);
    for (std::size_t in = out; in < input.filled; ++in) {
        if (bytes[in] == '\r') {
            if (in + 1 < input.filled && bytes[in + 1] == '\n')
                continue;
            if (in + 1 == input.filled && !input.ended) {
                input.held_cr = true;
                break;
            }
        }
        bytes[out++] = bytes[in];
    }
    input.filled = out;
}

// Takes the next chunk, with the bytes not taken from the last carried in front of it. False
// when the read failed.
bool read_more(InputStream& input)
{
    // At most a piece short of its end and a CR: more would have been a piece.
    char carried[InputStream::carried_room];
    std::size_t kept = input.filled - input.next;
    if (kept > 0)
        std::memcpy(carried, input.data + input.next, kept);
    if (input.held_cr) {
        carried[kept++] = '\r';
        input.held_cr = false;
    }
    const dos::ReadChunk read = dos::read_ahead_next(input.reading);
    input.data = read.bytes.data() - kept;
    if (kept > 0)
        std::memcpy(input.data, carried, kept);
    input.room = kept + InputStream::chunk_size + InputStream::scan_slack;
    input.next = 0;
    input.filled = kept + read.bytes.size();
    if (read.bytes.empty())
        input.ended = true;
    return !read.failed;
}

// Reads the next chunk after the unfinished piece and translates it.
void refill(InputStream& input)
{
    std::size_t from = input.filled - input.next;
    read_more(input);
    translate(input, from);
}

}  // namespace

bool input_open(InputStream& input, const char* path)
{
    input.fd = dos::file_open_read(path);
    if (input.fd == dos::no_handle)
        return false;
    if (!dos::read_ahead_open(input.reading, input.fd, InputStream::chunk_size, InputStream::carried_room,
                              InputStream::scan_slack) ||
        !read_more(input)) {
        input_close(input);
        return false;
    }
    input.untranslated = true;
    return true;
}

std::span<const char> input_raw(InputStream& input)
{
    if (input.filled - input.next < 3 && !input.ended)
        read_more(input);
    return std::span<const char>(input.data + input.next, input.filled - input.next);
}

void input_consume(InputStream& input, std::size_t n)
{
    input.next += n;
}

bool read_piece(InputStream& input, std::string_view& piece)
{
    if (input.untranslated) {
        translate(input, 0);
        input.untranslated = false;
    }
    for (;;) {
        const char* start = input.data + input.next;
        std::size_t available = input.filled - input.next;
        std::size_t limit = available < max_piece ? available : max_piece;
        const void* lf = limit == 0 ? nullptr : std::memchr(start, '\n', limit);
        std::size_t length = 0;
        if (lf != nullptr)
            length = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
        else if (available >= max_piece || (input.ended && available > 0))
            length = limit;
        if (length > 0) {
            piece = std::string_view(start, length);
            input.next += length;
            return true;
        }
        if (input.ended)
            return false;
        refill(input);
    }
}

void input_close(InputStream& input)
{
    dos::read_ahead_close(input.reading);
    dos::file_close(input.fd);
    input.fd = dos::no_handle;
}

}  // namespace hueloom
