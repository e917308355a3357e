// The parts of a listing: handed out to the threads in the file's order, read and rendered
// there, collected in the file's order.
#include "dos/listing_parts.h"

#include "dos/file.h"

#include <cstring>
#include <new>

namespace dos {
namespace {

// A thread that finds nothing to do waits this long (some tens of microseconds) before it sleeps:
// the next part is mostly ready sooner than a sleep and a wake-up take, which cost the thread
// that wakes it as well.
constexpr int spin_rounds = 2000;

inline void pause()
{
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// A whole chunk from offset on, as far as the file goes, or as far as the reads went before one
// failed (failed says so): the count.
std::size_t read_chunk_at(int handle, std::span<char> bytes, std::int64_t offset, bool& failed)
{
    std::size_t got = 0;
    failed = false;
    while (got < bytes.size()) {
        const long n = file_read_at(handle, bytes.subspan(got), offset + static_cast<std::int64_t>(got));
        failed = n < 0;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void read_part(const ListingParts& parts, ListingPart& part, char* bytes)
{
    const std::size_t n = read_chunk_at(parts.handle, std::span<char>(bytes, parts.shape.chunk_size), part.offset,
                                         part.read_failed);
    part.chunk = std::span<char>(bytes, n);
    const void* line_end = std::memchr(part.chunk.data(), '\n', part.chunk.size());
    part.start = line_end == nullptr ? part.chunk.size()
                                     : static_cast<std::size_t>(static_cast<const char*>(line_end) - bytes) + 1;
}

// On the part's thread, into the slot's buffer, made when the slot is first used.
void read_on_thread(const ListingParts& parts, ListingPart& part)
{
    const ReaderShape& shape = parts.shape;
    if (!part.buffer)
        part.buffer.reset(new (std::nothrow) char[shape.carry + shape.chunk_size + shape.slack]);
    part.read_on_thread = part.buffer != nullptr;
    char* const bytes = part.read_on_thread ? part.buffer.get() + shape.carry : parts.own_chunk.data();
    part.chunk = std::span<char>(bytes, 0);
    part.start = 0;
    if (part.read_on_thread)
        read_part(parts, part, bytes);
}

void hand_out(ListingParts& parts, std::uint32_t mode)
{
    ListingPart& part = parts.slots[parts_slot(parts, parts.queued)];
    part.offset = parts.next_offset;
    parts.next_offset += static_cast<std::int64_t>(parts.shape.chunk_size);
    part.mode = mode;
    part.rendered = false;
    part.usable = false;
    std::lock_guard held(parts.lock);
    ++parts.queued;
    if (parts.threads_waiting > 0)
        parts.handed_out.notify_one();
}

}  // namespace

ListingParts::~ListingParts()
{
    {
        std::lock_guard held(lock);
        stop = true;
    }
    handed_out.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

std::size_t part_threads_for(std::size_t processors)
{
    if (processors < 4)
        return 0;
    return processors - 2 < most_part_threads ? processors - 2 : most_part_threads;
}

bool parts_begin(ListingParts& parts, FileReader& reader)
{
    const ReaderShape& shape = reader.shape;
    if (!shape.in_parts || reader.ended || reader.next != 0 || reader.filled != shape.chunk_size ||
        file_length(reader.handle) < 0)
        return false;
    const std::int64_t position = file_position(reader.handle);
    if (position < 0)
        return false;
    try {
        parts.threads.reserve(most_part_threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
    parts.handle = reader.handle;
    parts.shape = shape;
    parts.next_offset = position;
    parts.own_chunk = std::span<char>(reader.data, shape.chunk_size);
    return true;
}

bool parts_take(ListingParts& parts, std::size_t& slot)
{
    for (int round = 0; round < spin_rounds && parts.begun.load() >= parts.queued.load(); ++round)
        pause();
    std::unique_lock held(parts.lock);
    ++parts.threads_waiting;
    parts.handed_out.wait(held, [&] { return parts.stop || parts.begun < parts.queued; });
    --parts.threads_waiting;
    if (parts.stop)
        return false;
    slot = parts_slot(parts, parts.begun.fetch_add(1));
    held.unlock();
    read_on_thread(parts, parts.slots[slot]);
    return true;
}

void parts_rendered(ListingParts& parts, std::size_t slot, bool usable)
{
    std::lock_guard held(parts.lock);
    ListingPart& part = parts.slots[slot];
    part.usable = usable && part.read_on_thread;
    part.rendered = true;
    if (parts.program_waits)
        parts.rendered.notify_one();
}

void parts_hand_out_ahead(ListingParts& parts, std::size_t listed, std::uint32_t mode)
{
    while (!parts.ended && parts.queued < listed + parts.slots.size())
        hand_out(parts, mode);
}

ListingPart& parts_wait(ListingParts& parts, std::size_t n, FileReader& reader)
{
    ListingPart& part = parts.slots[parts_slot(parts, n)];
    for (int round = 0; round < spin_rounds && !part.rendered.load(); ++round)
        pause();
    {
        std::unique_lock held(parts.lock);
        parts.program_waits = true;
        parts.rendered.wait(held, [&] { return part.rendered.load(); });
        parts.program_waits = false;
    }
    if (!part.read_on_thread)
        read_part(parts, part, parts.own_chunk.data());
    if (part.read_failed || part.chunk.size() < parts.shape.chunk_size) {
        parts.ended = true;
        parts.read_failed = part.read_failed;
        reader.ended = true;
    }
    return part;
}

void parts_listed_all(const ListingParts& parts, FileReader& reader)
{
    reader.failed = parts.read_failed;
}

}  // namespace dos
