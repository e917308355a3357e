// The listed file as a DOS text stream, or as raw bytes.
#include "hueloom/listed_file.h"

#include <cstring>

namespace hueloom {
namespace {

constexpr char ctrl_z = 0x1A;

// Turns the reader's bytes from `from` on into text: the text ends at a Ctrl-Z, and CR LF
// becomes LF. A CR at the end waits, after limit, for the next read, unless nothing follows.
void translate(ListedFile& file, std::size_t from)
{
    dos::FileReader& reader = file.reader;
    char* bytes = reader.data;
    if (void* z = std::memchr(bytes + from, ctrl_z, reader.filled - from)) {
        reader.filled = static_cast<std::size_t>(static_cast<char*>(z) - bytes);
        file.text_ended = true;
    }
    file.limit = reader.filled;
    void* first_cr = std::memchr(bytes + from, '\r', reader.filled - from);
    if (first_cr == nullptr)
        return;
    const bool more_follows = !file.text_ended && !reader.ended;
    std::size_t out = static_cast<std::size_t>(static_cast<char*>(first_cr) - bytes);
    for (std::size_t in = out; in < reader.filled; ++in) {
        if (bytes[in] == '\r') {
            if (in + 1 < reader.filled && bytes[in + 1] == '\n')
                continue;
            if (in + 1 == reader.filled && more_follows) {
                file.limit = out;
                bytes[out] = '\r';
                reader.filled = out + 1;
                return;
            }
        }
        bytes[out++] = bytes[in];
    }
    file.limit = out;
    reader.filled = out;
}

// Reads the next chunk after the unfinished piece and translates it. After a failed read, what
// was read before it is translated as the file's last bytes.
void refill(ListedFile& file)
{
    dos::FileReader& reader = file.reader;
    const std::size_t from = file.limit - reader.next;
    dos::reader_read_on(reader);
    translate(file, from);
}

}  // namespace

bool listed_open(ListedFile& file, const char* path, bool in_parts)
{
    return dos::reader_open(file.reader, path, reader_shape(in_parts));
}

std::span<const char> listed_raw(ListedFile& file)
{
    dos::FileReader& reader = file.reader;
    if (reader.filled - reader.next < 3 && !reader.ended)
        dos::reader_read_on(reader);
    return dos::reader_bytes(reader);
}

void listed_consume(ListedFile& file, std::size_t n)
{
    dos::reader_consume(file.reader, n);
}

bool read_piece(ListedFile& file, std::string_view& piece)
{
    dos::FileReader& reader = file.reader;
    if (!file.in_pieces) {
        file.in_pieces = true;
        translate(file, reader.next);
    }
    for (;;) {
        const bool at_end = file.text_ended || reader.ended;
        const char* start = reader.data + reader.next;
        std::size_t available = file.limit - reader.next;
        std::size_t limit = available < max_piece ? available : max_piece;
        const void* lf = limit == 0 ? nullptr : std::memchr(start, '\n', limit);
        std::size_t length = 0;
        if (lf != nullptr)
            length = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
        else if (available >= max_piece || (at_end && available > 0))
            length = limit;
        if (length > 0) {
            piece = std::string_view(start, length);
            reader.next += length;
            return true;
        }
        if (at_end)
            return false;
        refill(file);
    }
}

}  // namespace hueloom
