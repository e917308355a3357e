// The reader: the ring of chunks, and the thread that fills it.
#include "dos/read_ahead.h"

#include <array>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace dos {

// A few chunks ahead. The thread, once the ring is full, waits until half of it is free, so it
// is woken once for every few chunks rather than for each.
constexpr std::size_t ring_size = 4;
constexpr std::size_t wake_when_free = ring_size / 2;

struct ReadAheadRing {
    int handle = no_handle;
    std::size_t chunk_size = 0;
    std::size_t head = 0;
    std::size_t slack = 0;
    std::array<std::vector<char>, ring_size> chunks;
    // The bytes carried to the next chunk wait here while it is asked for: the chunk they are in
    // is given back then, and may be read into at once.
    std::vector<char> carried;
    std::array<long, ring_size> counts{};  // what file_read gave for each filled chunk
    std::thread reader;
    bool ahead = false;  // the thread reads; otherwise each read is made when asked for
    // Without the thread: the first chunk, read at the opening, waits in chunk 0 to be handed out.
    bool first_waiting = false;

    std::mutex lock;
    std::condition_variable changed;
    std::size_t filled = 0;  // chunks read and not yet handed out
    std::size_t next_to_fill = 0;
    std::size_t next_to_hand = 0;
    bool handed = false;  // a chunk is out with the program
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
    return ring_size - ring.filled - (ring.handed ? 1 : 0);
}

void fill(ReadAheadRing& ring)
{
    std::unique_lock held(ring.lock);
    while (!ring.stop) {
        if (free_chunks(ring) == 0) {
            ring.reader_waits = true;
            ring.changed.wait(held, [&] { return ring.stop || free_chunks(ring) >= wake_when_free; });
            ring.reader_waits = false;
            continue;
        }
        const std::size_t index = ring.next_to_fill;
        held.unlock();
        const long n = file_read(ring.handle, std::span<char>(chunk_bytes(ring, index), ring.chunk_size));
        held.lock();
        ring.counts[index] = n;
        ring.next_to_fill = (index + 1) % ring_size;
        ++ring.filled;
        if (ring.program_waits)
            ring.changed.notify_all();
        if (n <= 0)
            return;  // the end, or an error: handed out from now on
    }
}

// A second thread only pays where it can run beside the program's own: on one processor the
// two would take turns, and cost more than they save.
bool processors_to_spare()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
}

bool regular_file(int handle)
{
    struct stat info{};
    return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

// False when no thread can be had; the reads are then made when asked for.
bool start_reader(ReadAheadRing& ring)
{
    // Every signal stays with the program's own thread, whose handlers expect them there.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        ring.reader = std::thread(fill, std::ref(ring));
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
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
    auto* ring = new (std::nothrow) ReadAheadRing;
    if (ring == nullptr)
        return nullptr;
    ring->handle = handle;
    ring->chunk_size = shape.chunk_size;
    ring->head = shape.carry;
    ring->slack = shape.slack;
    try {
        for (std::vector<char>& chunk : ring->chunks)
            chunk.resize(shape.carry + shape.chunk_size + shape.slack);
        ring->carried.resize(shape.carry);
    } catch (const std::bad_alloc&) {
        delete ring;
        return nullptr;
    }
    if (regular_file(handle) && processors_to_spare())
        start_reading_ahead(*ring);
    return ring;
}

// The next chunk, waited for; the one handed out before is given back, and may be read into
// again. The end, or a failure, is handed out again if asked for again.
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
    if (ring.handed) {
        ring.handed = false;
        ring.next_to_hand = (ring.next_to_hand + 1) % ring_size;
        if (ring.reader_waits && free_chunks(ring) >= wake_when_free)
            ring.changed.notify_all();
    }
    if (ring.filled == 0) {
        ring.program_waits = true;
        ring.changed.wait(held, [&] { return ring.filled > 0; });
        ring.program_waits = false;
    }
    --ring.filled;
    ring.handed = true;
    const std::size_t index = ring.next_to_hand;
    const long n = ring.counts[index];
    if (n <= 0) {
        ++ring.filled;
        ring.handed = false;
    }
    return chunk_of(ring, index, n);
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
    reader.ring = open_ring(handle, shape);
    if (reader.ring == nullptr)
        return false;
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
