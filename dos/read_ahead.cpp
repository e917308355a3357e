// The reader: the ring of chunks, and the thread that fills it.
#include "dos/read_ahead.h"

#include "dos/threads.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace dos {

// A few chunks ahead of the one the program has. The thread, once the ring is full, waits until
// two chunks are free, so it is woken once for every few chunks rather than for each.
constexpr std::size_t chunks_ahead = 3;
constexpr std::size_t wake_when_free = 2;
static_assert(wake_when_free <= chunks_ahead);

struct ReadAheadRing {
    int handle = no_handle;
    std::size_t chunk_size = 0;
    std::size_t head = 0;
    std::size_t slack = 0;
    std::size_t size = 0;  // chunks in the ring
    std::vector<std::vector<char>> chunks;
    // The bytes carried to the next chunk wait here while it is asked for: the chunk they are in
    // is given back then, and may be read into at once.
    std::vector<char> carried;
    std::vector<long> counts;  // what file_read gave for each filled chunk
    std::thread reader;
    bool ahead = false;  // the thread reads; otherwise each read is made when asked for
    // Without the thread: the first chunk, read at the opening, waits in chunk 0 to be handed out.
    bool first_waiting = false;

    std::mutex lock;
    std::condition_variable changed;
    std::size_t filled = 0;  // chunks read and not yet handed out
    std::size_t next_to_fill = 0;
    std::size_t first_handed = 0;  // the oldest chunk out with the program
    std::size_t handed = 0;        // chunks out with the program
    bool reader_waits = false;
    bool program_waits = false;
    bool stop = false;
};

namespace {

char* chunk_bytes(ReadAheadRing& ring, std::size_t index)
{
    return ring.chunks[index].data() + ring.head;
}

std::size_t free_chunks(const ReadAheadRing& ring)
{
    return ring.size - ring.filled - ring.handed;
}

bool worth_waking(const ReadAheadRing& ring)
{
    return free_chunks(ring) >= wake_when_free;
}

void fill(ReadAheadRing& ring)
{
    std::unique_lock held(ring.lock);
    while (!ring.stop) {
        if (free_chunks(ring) == 0) {
            ring.reader_waits = true;
            ring.changed.wait(held, [&] { return ring.stop || worth_waking(ring); });
            ring.reader_waits = false;
            continue;
        }
        const std::size_t index = ring.next_to_fill;
        held.unlock();
        const long n = file_read(ring.handle, std::span<char>(chunk_bytes(ring, index), ring.chunk_size));
        held.lock();
        ring.counts[index] = n;
        ring.next_to_fill = (index + 1) % ring.size;
        ++ring.filled;
        if (ring.program_waits)
            ring.changed.notify_all();
        if (n <= 0)
            return;  // the end, or an error: handed out from now on
    }
}

bool regular_file(int handle)
{
    struct stat info{};
    return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

// The chunks after the first, made only when the thread is to start: a file that ends in its
// first chunk never needs them. False when the memory cannot be had.
bool make_other_chunks(ReadAheadRing& ring)
{
    try {
        for (std::size_t index = 1; index < ring.size; ++index)
            ring.chunks[index].resize(ring.head + ring.chunk_size + ring.slack);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// False when no thread can be had; the reads are then made when asked for.
bool start_reader(ReadAheadRing& ring)
{
    return make_other_chunks(ring) && start_thread(ring.reader, fill, std::ref(ring));
}

// The first chunk is read at once, and the thread, which goes on from there, only started when
// that chunk is whole: a file that ends in it (most files) needs no thread, and the program's
// first chunk never waits for the thread to start.
void start_reading_ahead(ReadAheadRing& ring)
{
    const long n = file_read(ring.handle, std::span<char>(chunk_bytes(ring, 0), ring.chunk_size));
    ring.counts[0] = n;
    if (n == static_cast<long>(ring.chunk_size)) {
        ring.filled = 1;
        ring.next_to_fill = 1;
        ring.ahead = start_reader(ring);
        if (ring.ahead)
            return;
        ring.filled = 0;
        ring.next_to_fill = 0;
    }
    ring.first_waiting = true;
}

struct ReadChunk {
    std::span<char> bytes;  // empty at the end of the file or after an error
    bool failed = false;
};

ReadChunk chunk_of(ReadAheadRing& ring, std::size_t index, long n)
{
    ReadChunk chunk;
    chunk.failed = n < 0;
    chunk.bytes = std::span<char>(chunk_bytes(ring, index), n > 0 ? static_cast<std::size_t>(n) : 0);
    return chunk;
}

ReadAheadRing* open_ring(int handle, ReaderShape shape)
{
    auto* ring = new ReadAheadRing;
    ring->handle = handle;
    ring->chunk_size = shape.chunk_size;
    ring->head = shape.carry;
    ring->slack = shape.slack;
    ring->size = 1 + chunks_ahead;
    try {
        ring->chunks.resize(ring->size);
        ring->counts.resize(ring->size);
        ring->chunks[0].resize(shape.carry + shape.chunk_size + shape.slack);
        ring->carried.resize(shape.carry);
    } catch (const std::bad_alloc&) {
        delete ring;
        throw;
    }
    // A second thread only pays where it can run beside the program's own: on one processor the
    // two would take turns, and cost more than they save.
    if (regular_file(handle) && processors_allowed() >= 2 && !shape.in_parts)
        start_reading_ahead(*ring);
    return ring;
}

// The oldest chunk out with the program is given back, and may be read into again.
void give_back_oldest(ReadAheadRing& ring, std::unique_lock<std::mutex>&)
{
    if (ring.handed == 0)
        return;
    --ring.handed;
    ring.first_handed = (ring.first_handed + 1) % ring.size;
    if (ring.reader_waits && worth_waking(ring))
        ring.changed.notify_all();
}

// The next chunk from the thread, waited for, which stays with the program until the next is asked for.
// The end, or a failure, is handed out again if asked for again.
ReadChunk hand_out(ReadAheadRing& ring, std::unique_lock<std::mutex>& held)
{
    if (ring.filled == 0) {
        ring.program_waits = true;
        ring.changed.wait(held, [&] { return ring.filled > 0; });
        ring.program_waits = false;
    }
    const std::size_t index = (ring.first_handed + ring.handed) % ring.size;
    const long n = ring.counts[index];
    if (n > 0) {
        --ring.filled;
        ++ring.handed;
    }
    return chunk_of(ring, index, n);
}

// The next chunk, waited for; the one handed out before is given back.
ReadChunk next_chunk(ReadAheadRing& ring)
{
    if (!ring.ahead) {
        if (ring.first_waiting) {
            ring.first_waiting = false;
            return chunk_of(ring, 0, ring.counts[0]);
        }
        return chunk_of(ring, 0, file_read(ring.handle, std::span<char>(chunk_bytes(ring, 0), ring.chunk_size)));
    }
    std::unique_lock held(ring.lock);
    give_back_oldest(ring, held);
    return hand_out(ring, held);
}

// Stops the thread (waits for a read under way) and gives back the memory.
void close_ring(ReadAheadRing* ring)
{
    if (ring == nullptr)
        return;
    if (ring->ahead) {
        {
            std::lock_guard held(ring->lock);
            ring->stop = true;
        }
        ring->changed.notify_all();
        ring->reader.join();
    }
    delete ring;
}

}  // namespace

FileReader::~FileReader()
{
    // The thread first: it may be reading the handle.
    close_ring(ring);
    file_close(handle);
}

bool reader_open_handle(FileReader& reader, int handle, ReaderShape shape)
{
    reader.handle = handle;
    reader.shape = shape;
    reader.ring = open_ring(handle, shape);
    reader.data = reader.ring->chunks[0].data() + shape.carry;
    return reader_read_on(reader) || !reader.failed;
}

bool reader_open(FileReader& reader, const char* path, ReaderShape shape)
{
    const int handle = file_open_read(path);
    return handle != no_handle && reader_open_handle(reader, handle, shape);
}

bool reader_read_on(FileReader& reader)
{
    if (reader.ended)
        return false;
    ReadAheadRing& ring = *reader.ring;
    const std::size_t kept = reader.filled - reader.next;
    if (kept > 0)
        std::memcpy(ring.carried.data(), reader.data + reader.next, kept);
    const ReadChunk chunk = next_chunk(ring);
    reader.data = chunk.bytes.data() - kept;
    if (kept > 0)
        std::memcpy(reader.data, ring.carried.data(), kept);
    reader.next = 0;
    reader.filled = kept + chunk.bytes.size();
    reader.room = kept + ring.chunk_size + ring.slack;
    if (!chunk.bytes.empty())
        return true;
    reader.ended = true;
    reader.failed = chunk.failed;
    return false;
}

}  // namespace dos
