// The parts of a listing: handed out to the threads in the file's order, collected in it.
#include "dos/listing_parts.h"

#include <cstring>
#include <new>

namespace dos {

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

bool parts_begin(ListingParts& parts)
{
    try {
        parts.slots.resize(parts_held);
        parts.threads.reserve(most_part_threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool parts_take(ListingParts& parts, std::size_t& slot)
{
    std::unique_lock held(parts.lock);
    ++parts.threads_waiting;
    parts.handed_out.wait(held, [&] { return parts.stop || parts.begun < parts.queued; });
    --parts.threads_waiting;
    if (parts.stop)
        return false;
    slot = parts_slot(parts, parts.begun++);
    return true;
}

void parts_rendered(ListingParts& parts, std::size_t slot, bool usable)
{
    std::lock_guard held(parts.lock);
    parts.slots[slot].usable = usable;
    parts.slots[slot].rendered = true;
    if (parts.program_waits)
        parts.rendered.notify_one();
}

bool parts_hand_out(ListingParts& parts, FileReader& reader, std::uint32_t mode)
{
    const std::span<char> chunk = reader_hold_next(reader);
    if (chunk.empty())
        return false;
    ListingPart& part = parts.slots[parts_slot(parts, parts.queued)];
    part.chunk = chunk;
    const void* line_end = std::memchr(chunk.data(), '\n', chunk.size());
    part.start = line_end == nullptr ? chunk.size()
                                     : static_cast<std::size_t>(static_cast<const char*>(line_end) - chunk.data()) + 1;
    part.mode = mode;
    part.rendered = false;
    part.usable = false;
    std::lock_guard held(parts.lock);
    ++parts.queued;
    if (parts.threads_waiting > 0)
        parts.handed_out.notify_one();
    return true;
}

void parts_hand_out_ahead(ListingParts& parts, FileReader& reader, std::size_t listed, std::uint32_t mode)
{
    while (parts.queued < listed + parts.slots.size() && parts_hand_out(parts, reader, mode)) {
    }
}

ListingPart& parts_wait(ListingParts& parts, std::size_t n)
{
    ListingPart& part = parts.slots[parts_slot(parts, n)];
    std::unique_lock held(parts.lock);
    parts.program_waits = true;
    parts.rendered.wait(held, [&] { return part.rendered; });
    parts.program_waits = false;
    return part;
}

}  // namespace dos
